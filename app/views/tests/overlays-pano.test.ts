import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import { stationAt } from '../curve';
import { extentAlong, type Navigation } from '../frames';
import { multiPanels, FIRST_SLICE_LINE, LAST_SLICE_LINE } from '../multi-slice';
import { VIEW_COLOURS } from '../navigation';
import type { Pixel } from '../reference-lines';
import { dot, sub } from '../vec3';
import { overlayPainter } from '../overlays';
import { axialDot, axialTrace } from '../overlays/pano-axial';
import { crossUpward, panoCrossLine, sliceLines } from '../overlays/pano-cross';
import { frontArc, NERVE_SHADE, nerveRange } from '../overlays/pano-nerve';
import { scaleTicks, SCALE_BAND_PX } from '../overlays/pano-scale';
import { rotationAbout } from '../overlays/reference-drag';
import { NORMAL, uArch, volume } from './arch-fixture';
import { archCurve, archFrames, archScene, navAt, PX_PER_MM, recordingContext, strokedSegments, TEXT_PX_PER_CHAR } from './overlays-scene';

const shifted = (p: Pixel, dx: number, dy: number): Pixel => [p[0] + dx, p[1] + dy];

describe('the panoramic scale', () => {
  it.each<[number, number, { x: number; length: number; label: string | null }[]]>([
    [0, 2.5, [{ x: 10, length: 9, label: '0' }, { x: 14, length: 5, label: null }, { x: 18, length: 5, label: null }]],
    [8.2, 11, [{ x: 46, length: 5, label: null }, { x: 50, length: 9, label: '10' }, { x: 54, length: 5, label: null }]],
    [19.5, 20, [{ x: 90, length: 9, label: '20' }]],
    [3.2, 3.9, []],
  ])('ticks every mm from %d to %d mm at 4 px/mm from x = 10', (from, to, ticks) => {
    expect(scaleTicks((s) => 10 + 4 * s, from, to)).toEqual(ticks);
  });

  it('draws the band, the ticks and the numbers at their pixels', () => {
    const scene = archScene('pano', navAt());
    const { ctx, calls } = recordingContext();
    overlayPainter.draw(ctx, scene);
    const top = scene.height - SCALE_BAND_PX;
    expect(calls.find((c) => c.op === 'fillRect')!.args).toEqual([0, top, scene.width, SCALE_BAND_PX]);
    const labels = calls.filter((c) => c.op === 'fillText').map((c) => c.args);
    const length = archCurve().sampled.length;
    expect(labels).toHaveLength(Math.floor(length / 10) + 1);
    expect(labels[3]).toEqual(['30', 30 * PX_PER_MM, top + 9]);
    expect(labels[0]).toEqual(['0', TEXT_PX_PER_CHAR / 2, top + 9]);
    const last = labels[labels.length - 1];
    expect(last[1]).toBe(Math.min(Number(last[0]) * PX_PER_MM, scene.width - (TEXT_PX_PER_CHAR * String(last[0]).length) / 2));
    const ticks = calls.filter((c) => c.op === 'lineTo' && c.args[1] !== undefined && (c.args[1] as number) > top).map((c) => c.args);
    expect(ticks).toHaveLength(Math.floor(length) + 1);
    expect(ticks[7]).toEqual([7 * PX_PER_MM, top + 5]);
  });
});

describe('the axial plane on the panoramic', () => {
  it('traces a level axial plane at the centre height, every 6 px, with its dot at the current position', () => {
    const scene = archScene('pano', navAt({ s: 30, axialOffset: -3 }));
    const axial = scene.others.find((f) => f.kind === 'axial')!.plane!;
    const [run] = axialTrace(scene, axial);
    expect(run[1][0] - run[0][0]).toBe(6);
    expect(run[run.length - 1][0]).toBeCloseTo(scene.width, 9);
    const centreY = (3 + 20) * PX_PER_MM;
    for (const p of run) expect(p[1]).toBeCloseTo(centreY, 6);
    expect(axialDot(scene, axial)).toEqual([30 * PX_PER_MM, expect.closeTo(centreY, 6)]);
  });

  it('traces a turned axial plane where it meets the panoramic surface', () => {
    const turned = rotationAbout([1, 0, 0], 15);
    const scene = archScene('pano', navAt({ s: 60, axialRot: turned }));
    const axial = scene.others.find((f) => f.kind === 'axial')!.plane!;
    const heights = axialTrace(scene, axial).flat().map(([x, y]) => {
      const [a, b] = scene.fromPixel(x, y);
      expect(dot(axial.n, sub(scene.frame.toWorld(a, b), axial.origin))).toBeCloseTo(0, 6);
      return b;
    });
    expect(Math.max(...heights) - Math.min(...heights)).toBeGreaterThan(5);
  });

  it('drags the axial offset with the dot: down the image is down the arch normal', () => {
    const scene = archScene('pano', navAt({ s: 30, axialOffset: 1 }));
    const dot = axialDot(scene, scene.others.find((f) => f.kind === 'axial')!.plane!)!;
    expect(overlayPainter.hit(scene, dot[0], dot[1] + 3)).toEqual({ kind: 'axialDot' });
    const change = overlayPainter.drag(scene, { kind: 'axialDot' }, dot, shifted(dot, 5, 2 * PX_PER_MM));
    expect(change.axialOffset).toBeCloseTo(-1, 9);
  });

  it('stops the axial offset at the volume when the dot is dragged past its top or bottom', () => {
    const scene = archScene('pano', navAt({ s: 30, axialOffset: 1 }));
    const dot = axialDot(scene, scene.others.find((f) => f.kind === 'axial')!.plane!)!;
    const [lowest, highest] = extentAlong(volume(), stationAt(archCurve().sampled, NORMAL, 30).point, NORMAL);
    const dragged = (dy: number) => overlayPainter.drag(scene, { kind: 'axialDot' }, dot, shifted(dot, 0, dy)).axialOffset;
    expect(dragged(1000 * PX_PER_MM)).toBeCloseTo(lowest, 9);
    expect(dragged(-1000 * PX_PER_MM)).toBeCloseTo(highest, 9);
  });
});

describe('the cross-section on the panoramic', () => {
  it.each([-30, 0, 25])('draws a tilt of %d° as the cross-section plane meets the panoramic', (tilt) => {
    const nav = navAt({ s: 10, crossTilt: tilt });
    const cross = archFrames(nav).cross.plane!;
    const pano = archFrames(nav).pano;
    const [da, db] = crossUpward(tilt);
    const step = sub(pano.toWorld(10 + da, db), pano.toWorld(10, 0));
    expect(dot(step, cross.n)).toBeCloseTo(0, 4);
  });

  it.each<[Partial<Navigation>, Pixel, boolean, number]>([
    [{}, [0, -40], true, 0],
    [{}, [-40, -40], true, 45],
    [{}, [40, -40], true, -45],
    [{}, [40, 40], false, 45],
    [{ crossTilt: 30 }, [0, 40], true, 90],
    [{}, [-40, 0], false, -90],
  ])('with %j, dragging a tilt handle to %j from the centre (upper %s) tilts by %d°', (over, offset, upper, tilt) => {
    const scene = archScene('pano', navAt({ s: 30, ...over }));
    const line = panoCrossLine(scene)!;
    const handle = upper ? line.upper : line.lower;
    expect(overlayPainter.hit(scene, handle[0], handle[1])).toEqual({ kind: 'tilt', upper });
    const change = overlayPainter.drag(scene, { kind: 'tilt', upper }, handle, shifted(line.centre, offset[0], offset[1]));
    expect(change.crossTilt).toBeCloseTo(tilt, 9);
  });

  it('keeps a tilt handle where it is when dragged onto itself, 38 px from the centre', () => {
    for (const crossTilt of [-60, -10, 0, 35]) {
      const scene = archScene('pano', navAt({ s: 30, crossTilt }));
      const line = panoCrossLine(scene)!;
      for (const [handle, upper] of [[line.upper, true], [line.lower, false]] as const) {
        expect(Math.hypot(handle[0] - line.centre[0], handle[1] - line.centre[1])).toBeCloseTo(38, 9);
        expect(overlayPainter.drag(scene, { kind: 'tilt', upper }, handle, handle).crossTilt).toBeCloseTo(crossTilt, 9);
      }
    }
  });

  it('puts the arc-position dots at the top edge and the scale band, and drags s with them', () => {
    const scene = archScene('pano', navAt({ s: 30 }));
    const line = panoCrossLine(scene)!;
    expect(line.ends).toEqual([[120, 0], [120, scene.height - SCALE_BAND_PX]]);
    expect(overlayPainter.hit(scene, 121, scene.height - SCALE_BAND_PX - 2)).toEqual({ kind: 'crossDot' });
    expect(overlayPainter.drag(scene, { kind: 'crossDot' }, line.ends[0], shifted(line.ends[0], 10, 30))).toEqual({ s: 32.5 });
    expect(overlayPainter.drag(scene, { kind: 'crossDot' }, line.ends[0], shifted(line.ends[0], -200, 0))).toEqual({ s: 0 });
    const length = archCurve().sampled.length;
    expect(overlayPainter.drag(scene, { kind: 'crossDot' }, line.ends[0], shifted(line.ends[0], 1000 * PX_PER_MM, 0))).toEqual({ s: length });
  });

  it('draws the first and last slices of a multi-slice cross-section at their arc positions', () => {
    const nav = navAt({ s: 10 });
    const crossPlane = archFrames(nav).cross.plane!;
    const tangent = stationAt(archCurve().sampled, NORMAL, 10).tangent;
    const crossPanels = multiPanels('cross', { layout: '5x1', spacing: 1 }, crossPlane.n, tangent);
    const scene = archScene('pano', nav, { crossPanels });
    const lines = sliceLines(scene, crossPlane);
    expect(lines.map((l) => l.colour)).toEqual([FIRST_SLICE_LINE, LAST_SLICE_LINE]);
    expect(lines.map((l) => l.ends[0][0])).toEqual([expect.closeTo(8 * PX_PER_MM, 6), expect.closeTo(12 * PX_PER_MM, 6)]);
    expect(sliceLines(archScene('pano', nav, { crossPanels: multiPanels('cross', undefined) }), crossPlane)).toEqual([]);
  });
});

describe('nerve shading on the panoramic', () => {
  it('finds the front of the arch where it bows most, and the middle of a straight curve', () => {
    const curve = archCurve();
    const front = stationAt(curve.sampled, NORMAL, frontArc(curve.sampled, NORMAL)).point;
    expect(Math.abs(front[0])).toBeLessThan(0.3);
    expect(front[1]).toBeLessThan(0.5);
    const straight = archCurve([[0, 0, 0], [40, 0, 0]]);
    expect(frontArc(straight.sampled, NORMAL)).toBeCloseTo(20, 6);
    const flatFront = archCurve([[-20, 30, 0], [-20, 10, 0], [-15, 0, 0], [-5, 0, 0], [5, 0, 0], [15, 0, 0], [20, 10, 0], [20, 30, 0]]);
    const flatMiddle = stationAt(flatFront.sampled, NORMAL, frontArc(flatFront.sampled, NORMAL)).point;
    expect(Math.abs(flatMiddle[0])).toBeLessThan(0.5);
  });

  it.each<[string, Vec3[], 'left' | 'right', 'front to end' | 'start to front']>([
    ['drawn left to right', uArch(), 'left', 'front to end'],
    ['drawn left to right', uArch(), 'right', 'start to front'],
    ['drawn right to left', uArch().reverse(), 'left', 'start to front'],
    ['drawn right to left', uArch().reverse(), 'right', 'front to end'],
  ])("on a curve %s shades the patient's %s side from the %s", (_, ctrl, side, range) => {
    const { sampled } = archCurve(ctrl);
    const front = frontArc(sampled, NORMAL);
    expect(nerveRange(sampled, NORMAL, side)).toEqual(range === 'front to end' ? [front, sampled.length] : [0, front]);
  });

  it('shades the image only while a nerve is drawn', () => {
    const shade = (nerveSide: 'left' | null) => {
      const { ctx, calls } = recordingContext();
      overlayPainter.draw(ctx, archScene('pano', navAt(), { nerveSide }));
      return calls.filter((c) => c.op === 'fillRect' && c.fill === NERVE_SHADE).map((c) => c.args);
    };
    expect(shade(null)).toEqual([]);
    const front = frontArc(archCurve().sampled, NORMAL);
    const [[x, y, w, h]] = shade('left') as number[][];
    expect([x, y, h]).toEqual([expect.closeTo(front * PX_PER_MM, 6), 0, 40 * PX_PER_MM]);
    expect(x + w).toBeCloseTo(archCurve().sampled.length * PX_PER_MM, 6);
  });

  it('draws the cross-section in blue and the axial trace in red', () => {
    const { ctx, calls } = recordingContext();
    overlayPainter.draw(ctx, archScene('pano', navAt({ s: 30 })));
    expect(strokedSegments(calls, VIEW_COLOURS.cross).length).toBeGreaterThan(0);
    expect(strokedSegments(calls, VIEW_COLOURS.axial).length).toBeGreaterThan(10);
  });
});
