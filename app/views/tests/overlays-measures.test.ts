import { describe, expect, it } from 'vitest';
import { platformOf } from '../../implants/geometry';
import type { Implant, Vec3 } from '../../store/state';
import { implantParts, type ImplantLook } from '../placed-parts';
import { overlayPainter } from '../overlays';
import { HOT_COLOUR, MEASURE_COLOUR } from '../overlays/measure-drawing';
import type { OverlayScene, ScenePlaced } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { NO_MEASURES, type SceneMeasure, type SceneMeasures } from '../scene-measures';
import { NORMAL } from './arch-fixture';
import { archScene, navAt, PX_PER_MM, recordingContext, strokedSegments } from './overlays-scene';

const LOOK: ImplantLook = { body: '#00ff00', sleeve: '#00aa00', abutment: '#ffaa00', zone: null };

const base = archScene('cross', navAt({ s: 30 }), { crosshair: 'invisible' });
const onPlane = (a: number, b: number): Vec3 => base.frame.toWorld(a, b);
const [ca, cb] = [(base.frame.extent[0] + base.frame.extent[2]) / 2, (base.frame.extent[1] + base.frame.extent[3]) / 2];

const item = (over: Partial<SceneMeasure> = {}): SceneMeasure => ({
  id: 'd', kind: 'distance', points: [onPlane(ca - 5, cb), onPlane(ca + 5, cb)], lines: ['Distance 1', '10.00 mm'], cad: false, pending: false, ...over,
});

function scene(items: SceneMeasure[], over: Partial<SceneMeasures> = {}): OverlayScene {
  return archScene('cross', navAt({ s: 30 }), { crosshair: 'invisible', measures: { ...NO_MEASURES, items, reach: 0.5, ...over } });
}

const pixelOf = (s: OverlayScene, p: Vec3): Pixel => {
  const [a, b] = s.frame.toView(p);
  return s.toPixel(a, b);
};

function drawn(s: OverlayScene) {
  const { ctx, calls } = recordingContext();
  overlayPainter.draw(ctx, s);
  return calls;
}

describe('measurements on the 2D views', () => {
  it('draws a distance between its points with its name and value beside it', () => {
    const s = scene([item()]);
    const calls = drawn(s);
    const [p, q] = item().points.map((point) => pixelOf(s, point));
    expect(strokedSegments(calls, MEASURE_COLOUR)).toContainEqual([p, q]);
    expect(calls.filter((c) => c.op === 'fillText').map((c) => c.args[0])).toEqual(['Distance 1', '10.00 mm']);
  });

  it('leaves out a measurement whose points lie beyond the reach of the plane', () => {
    const [p, q] = item().points;
    const off = item({ points: [p, addAlong(q, base.frame.plane!.n, 0.6)] });
    expect(drawn(scene([off])).some((c) => c.op === 'fillText')).toBe(false);
    expect(drawn(scene([off], { reach: 0.7 })).some((c) => c.op === 'fillText')).toBe(true);
  });

  it('grabs a point within 10 pixels, then its label, and drags the point onto the view', () => {
    const s = scene([item()]);
    drawn(s);
    const [p] = item().points.map((point) => pixelOf(s, point));
    expect(overlayPainter.hit(s, p[0] + 6, p[1] + 7.9)).toEqual({ kind: 'measurePoint', id: 'd', index: 0, panel: 0 });
    expect(overlayPainter.hit(s, p[0] + 8, p[1] + 8)).toBeNull();
    const middle = pixelOf(s, onPlane(ca, cb));
    expect(overlayPainter.hit(s, middle[0] + 14, middle[1] + 10)).toEqual({ kind: 'measureLabel', id: 'd' });
    const moved = overlayPainter.dragMeasure(s, { kind: 'measurePoint', id: 'd', index: 0, panel: 0 }, [p[0] - 2 * PX_PER_MM, p[1] + PX_PER_MM]);
    expect(moved!.map((x, k) => x - onPlane(ca - 7, cb + 1)[k])).toEqual([0, 0, 0].map(() => expect.closeTo(0, 9)));
  });

  it('leaves the selected implant\'s handles before its own points, and its points before the implant\'s body', () => {
    const centre = base.centre;
    const implant: Implant = { id: 'i', tooth: 36, apex: addAlong(centre, NORMAL, -5), dir: NORMAL, length: 10, diameter: 4, label: 'x' };
    const placed = (selected: boolean): ScenePlaced =>
      ({ kind: 'implant', object: implant, parts: implantParts(implant, null, LOOK), top: platformOf(implant), selected, locked: false });
    const onApex = item({ points: [implant.apex, onPlane(ca + 15, cb)] });
    const onBody = item({ points: [centre, onPlane(ca + 15, cb)] });
    const at = (shown: SceneMeasure, selected: boolean) => {
      const s = archScene('cross', navAt({ s: 30 }), {
        crosshair: 'invisible', placed: [placed(selected)], measures: { ...NO_MEASURES, items: [shown], reach: 0.5 },
      });
      const [x, y] = pixelOf(s, shown.points[0]);
      return overlayPainter.hit(s, x, y)?.kind;
    };
    expect(at(onApex, true)).toBe('placed');
    expect(at(onBody, false)).toBe('measurePoint');
  });

  it('draws the measurement being placed with the segment to the pointer, and the hot point in its colour', () => {
    const pointer = onPlane(ca + 3, cb + 4);
    const s = scene([item({ pending: true, points: [onPlane(ca, cb)], lines: ['Distance 2'] })], { hover: pointer });
    const calls = drawn(s);
    expect(strokedSegments(calls, MEASURE_COLOUR)).toContainEqual([pixelOf(s, onPlane(ca, cb)), pixelOf(s, pointer)]);
    const hot = drawn(scene([item()], { hot: { id: 'd', index: 1 } }));
    expect(hot.filter((c) => c.op === 'fill' && c.fill === HOT_COLOUR)).toHaveLength(1);
  });

  it('draws an angle\'s arc at its vertex and an annotation\'s arrowhead at its second point', () => {
    const vertex = onPlane(ca, cb);
    const angle = item({ id: 'a', kind: 'angle', points: [vertex, onPlane(ca + 10, cb), onPlane(ca, cb - 10)], lines: ['Angle 1', '90.00°'] });
    const calls = drawn(scene([angle]));
    const arc = calls.find((c) => c.op === 'arc' && c.args[2] === 24)!;
    expect(arc.args.slice(0, 2)).toEqual(pixelOf(base, vertex));
    const note = item({ id: 'n', kind: 'annotation', points: [vertex, onPlane(ca + 10, cb)], lines: ['Thin wall'] });
    const tip = pixelOf(base, onPlane(ca + 10, cb));
    const arrow = drawn(scene([note])).filter((c) => c.op === 'moveTo' && c.fill === MEASURE_COLOUR).map((c) => c.args);
    expect(arrow).toContainEqual(tip);
  });
});

function addAlong(p: Vec3, n: Vec3, k: number): Vec3 {
  return [p[0] + n[0] * k, p[1] + n[1] * k, p[2] + n[2] * k];
}
