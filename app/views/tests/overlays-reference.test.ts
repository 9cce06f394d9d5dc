import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import { stationAt } from '../curve';
import { crossFrame, extentAlong, type MprViewKind, type Navigation, type ViewKind } from '../frames';
import type { MprTurns, OverlayScene } from '../overlay-scene';
import { VIEW_COLOURS } from '../navigation';
import type { Pixel } from '../reference-lines';
import { addScaled, dot, length, scale, sub } from '../vec3';
import { clearOfCovers, discTouches, placedTurnHandles, type Rect } from '../overlays/handles';
import { overlayPainter } from '../overlays';
import { clipToPane, planeCut } from '../overlays/pane-line';
import { rotationAbout } from '../overlays/reference-drag';
import { referenceLines, type ReferenceLine } from '../overlays/reference-overlay';
import { NORMAL, volume } from './arch-fixture';
import { archCurve, archScene, mprScene, navAt, PX_PER_MM, recordingContext, strokedSegments, unturned } from './overlays-scene';

type ArchView = 'cross' | 'tangent' | 'axial';

const lineOf = (view: ArchView, nav: Navigation, of: ViewKind, covered: Rect[] = []): ReferenceLine => {
  const line = referenceLines(archScene(view, nav, { covered })).find((l) => l.of === of);
  if (!line) throw new Error(`no ${of} line in the ${view} view`);
  return line;
};

const angleOf = ([a, b]: [Pixel, Pixel]): number => (Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI;
/** Difference of two line directions in degrees, folded to −90 … 90 (lines have no direction). */
const lineAngle = (x: number): number => ((((x + 90) % 180) + 180) % 180) - 90;

/** Distance of p from the infinite line through a segment. */
const offLine = (p: Pixel, [a, b]: [Pixel, Pixel]): number =>
  Math.abs((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / Math.hypot(b[0] - a[0], b[1] - a[1]);

const turnedAbout = (c: Pixel, p: Pixel, degrees: number): Pixel => {
  const t = (degrees * Math.PI) / 180;
  const dx = p[0] - c[0];
  const dy = p[1] - c[1];
  return [c[0] + dx * Math.cos(t) - dy * Math.sin(t), c[1] + dx * Math.sin(t) + dy * Math.cos(t)];
};

/** The pixel step of moving w mm in space within the view shown. */
const pixelStep = (view: ArchView, nav: Navigation, w: Vec3): Pixel => {
  const plane = archScene(view, nav).frame.plane!;
  return [dot(w, plane.u) * PX_PER_MM, dot(w, plane.v) * PX_PER_MM];
};

describe('reference lines in the flat views', () => {
  it.each([0, 30, -45, 80])("draws a cross-section turned by %d° at that angle in the axial view", (turn) => {
    const still = angleOf(lineOf('axial', navAt({ s: 50 }), 'cross').ends);
    const turned = angleOf(lineOf('axial', navAt({ s: 50, crossTurn: turn }), 'cross').ends);
    expect(lineAngle(turned - still)).toBeCloseTo(turn, 6);
  });

  it('draws each other view through the centre in its colour, and nothing for planes parallel to the view', () => {
    for (const view of ['cross', 'tangent', 'axial'] as const) {
      const lines = referenceLines(archScene(view, navAt({ s: 30, tanOffset: 2, axialOffset: -3 })));
      expect(lines.map((l) => l.of).sort()).toEqual(['axial', 'cross', 'tangent'].filter((k) => k !== view).sort());
      for (const line of lines) {
        expect(line.colour).toBe(VIEW_COLOURS[line.of]);
        expect(offLine(line.centre, line.ends)).toBeLessThan(1e-6);
      }
    }
    const plane = archScene('axial', navAt()).frame.plane!;
    expect(planeCut(plane, { ...plane, origin: addScaled(plane.origin, plane.n, 3) }, plane.origin)).toBeNull();
  });

  it.each<[ArchView, ViewKind, keyof Navigation, Partial<Navigation>]>([
    ['axial', 'cross', 'crossTurn', {}],
    ['axial', 'tangent', 'tanTurn', { crossTurn: 20, tanTurn: 20 }],
    ['cross', 'axial', 'axialRot', {}],
    ['tangent', 'axial', 'axialRot', { tanTurn: 10, crossTurn: 10 }],
    ['tangent', 'cross', 'crossTilt', { crossTilt: 5 }],
  ])('in the %s view the %s line follows its turn handle (%s)', (view, of, field, over) => {
    const nav = navAt({ s: 40, tanOffset: 1.5, ...over });
    const scene = archScene(view, nav);
    const line = lineOf(view, nav, of);
    const handle = line.turns![1];
    for (const degrees of [12, -25]) {
      const to = turnedAbout(line.centre, handle, degrees);
      expect(overlayPainter.hit(scene, handle[0] + 1, handle[1])).toEqual({ kind: 'turn', of });
      const change = overlayPainter.drag(scene, { kind: 'turn', of }, handle, to);
      expect(Object.keys(change)).toContain(field);
      expect(offLine(to, lineOf(view, { ...nav, ...change }, of).ends)).toBeLessThan(1e-6);
    }
  });

  it('turns the tangential view with the cross-section, and stops the cross-section at 90°', () => {
    const nav = navAt({ s: 40, crossTurn: 80, tanTurn: 80 });
    const scene = archScene('axial', nav);
    const line = lineOf('axial', nav, 'cross');
    const towards90 = [turnedAbout(line.centre, line.turns![1], 20), turnedAbout(line.centre, line.turns![1], -20)]
      .map((to) => overlayPainter.drag(scene, { kind: 'turn', of: 'cross' }, line.turns![1], to))
      .find((change) => change.crossTurn! > 80)!;
    expect(towards90).toEqual({ crossTurn: 90, tanTurn: 90 });
  });

  it('offers no turn handles where the view cannot turn about this view', () => {
    expect(lineOf('cross', navAt({ s: 40 }), 'tangent').turns).toBeNull();
    expect(lineOf('cross', navAt({ s: 40 }), 'tangent').slides).not.toBeNull();
  });

  it('moves the dragged view by the pointer movement across its line', () => {
    const nav = navAt({ s: 40, tanOffset: 1, panoOffset: 1, axialOffset: 2 });
    const at = stationAt(archCurve().sampled, NORMAL, 40);
    const cases: [ArchView, ViewKind, Vec3, Partial<Navigation>][] = [
      ['axial', 'cross', addScaled([0, 0, 0], at.tangent, 3), { s: 43 }],
      ['axial', 'cross', addScaled([0, 0, 0], at.out, 3), { s: 40 }],
      ['axial', 'tangent', addScaled([0, 0, 0], at.out, -2), { tanOffset: -1, panoOffset: -1 }],
      ['cross', 'axial', addScaled([0, 0, 0], NORMAL, 1.5), { axialOffset: 3.5 }],
      ['tangent', 'axial', addScaled([0, 0, 0], NORMAL, -4), { axialOffset: -2 }],
    ];
    for (const [view, of, shift, expected] of cases) {
      const scene = archScene(view, nav);
      const [from] = lineOf(view, nav, of).slides!;
      const step = pixelStep(view, nav, shift);
      const change = overlayPainter.drag(scene, { kind: 'slide', of }, from, [from[0] + step[0], from[1] + step[1]]);
      for (const [key, value] of Object.entries(expected)) expect(change[key as keyof Navigation]).toBeCloseTo(value as number, 9);
    }
  });

  it('keeps the arc position on the curve when sliding the cross-section past its end', () => {
    const nav = navAt({ s: 2 });
    const scene = archScene('axial', nav);
    const [from] = lineOf('axial', nav, 'cross').slides!;
    const step = pixelStep('axial', nav, addScaled([0, 0, 0], stationAt(archCurve().sampled, NORMAL, 2).tangent, -10));
    expect(overlayPainter.drag(scene, { kind: 'slide', of: 'cross' }, from, [from[0] + step[0], from[1] + step[1]])).toEqual({ s: 0 });
  });
});

describe('slide handles stop where the wheel stops', () => {
  const far = 500;
  it.each<[ArchView, 'tangent' | 'axial', 1 | -1]>([
    ['axial', 'tangent', 1],
    ['axial', 'tangent', -1],
    ['cross', 'tangent', 1],
    ['cross', 'axial', 1],
    ['tangent', 'axial', -1],
  ])('in the %s view the %s line dragged far (%d) stays in the volume', (view, of, sign) => {
    const nav = navAt({ s: 40, tanOffset: 1, panoOffset: 3, axialOffset: 2 });
    const at = stationAt(archCurve().sampled, NORMAL, 40);
    const travel = of === 'tangent' ? at.out : NORMAL;
    const [lowest, highest] = extentAlong(volume(), at.point, travel);
    const limit = sign > 0 ? highest : lowest;
    const [from] = lineOf(view, nav, of).slides!;
    const step = pixelStep(view, nav, scale(travel, sign * far));
    const change = overlayPainter.drag(archScene(view, nav), { kind: 'slide', of }, from, [from[0] + step[0], from[1] + step[1]]);
    if (of === 'tangent') {
      expect(change.tanOffset).toBeCloseTo(limit, 9);
      expect(change.panoOffset).toBeCloseTo(3 + (limit - 1), 9);
    } else {
      expect(change.axialOffset).toBeCloseTo(limit, 9);
    }
  });
});

/** The pixel step of moving w mm in space within the view of a scene. */
const sceneStep = (scene: OverlayScene, w: Vec3): Pixel => [dot(w, scene.frame.plane!.u) * PX_PER_MM, dot(w, scene.frame.plane!.v) * PX_PER_MM];

const mprLineOf = (scene: OverlayScene, of: MprViewKind): ReferenceLine => {
  const line = referenceLines(scene).find((l) => l.of === of);
  if (!line) throw new Error(`no ${of} line in the ${scene.view} view`);
  return line;
};

/** The arch views' centre after a change of the navigation state. */
const centreAfter = (nav: Navigation, change: Partial<Navigation>): Vec3 => crossFrame(archCurve(), { ...nav, ...change }, volume()).plane!.origin;

describe('reference lines in the orthogonal views', () => {
  const quarter = (axis: Vec3) => rotationAbout(axis, 20);
  it.each<[MprViewKind, MprViewKind, Partial<MprTurns>]>([
    ['mprAxial', 'mprCoronal', {}],
    ['mprAxial', 'mprSagittal', {}],
    ['mprCoronal', 'mprSagittal', {}],
    ['mprSagittal', 'mprAxial', {}],
    ['mprCoronal', 'mprAxial', { mprAxial: quarter([1, 0, 0]) }],
    ['mprSagittal', 'mprCoronal', { mprSagittal: quarter([0, 0, 1]), mprCoronal: quarter([0, 1, 0]) }],
  ])('in %s the %s line follows its turn handle, turning only that view', (view, of, turned) => {
    const nav = navAt({ s: 40, tanOffset: 1.5 });
    const turns = { ...unturned(), ...turned };
    const scene = mprScene(view, nav, turns);
    const line = mprLineOf(scene, of);
    const handle = line.turns![1];
    expect(overlayPainter.hit(scene, handle[0] + 1, handle[1])).toEqual({ kind: 'turn', of });
    for (const degrees of [12, -25]) {
      const to = turnedAbout(line.centre, handle, degrees);
      const change = overlayPainter.drag(scene, { kind: 'turn', of }, handle, to);
      expect(Object.keys(change)).toEqual(['mprTurn']);
      for (const other of ['mprAxial', 'mprCoronal', 'mprSagittal'] as const) {
        if (other !== of) expect(change.mprTurn![other]).toEqual(turns[other]);
      }
      const after = mprScene(view, nav, change.mprTurn!);
      expect(offLine(to, mprLineOf(after, of).ends)).toBeLessThan(1e-6);
      // A turn about this view's normal keeps the turned view's slant to it.
      const slant = (turnedScene: OverlayScene) => dot(turnedScene.others.find((f) => f.kind === of)!.plane!.n, scene.frame.plane!.n);
      expect(slant(after)).toBeCloseTo(slant(scene), 9);
    }
  });

  it('slides the other view by moving the centre along its normal, within the volume', () => {
    const nav = navAt({ s: 40, tanOffset: 1.5, axialOffset: 1 });
    const scene = mprScene('mprAxial', nav, unturned());
    const sagittal = scene.others.find((f) => f.kind === 'mprSagittal')!.plane!;
    const [from] = mprLineOf(scene, 'mprSagittal').slides!;
    const slid = (mm: number) => {
      const step = sceneStep(scene, scale(sagittal.n, mm));
      return overlayPainter.drag(scene, { kind: 'slide', of: 'mprSagittal' }, from, [from[0] + step[0], from[1] + step[1]]);
    };
    const moved = centreAfter(nav, slid(3));
    expect(length(sub(moved, addScaled(scene.centre, sagittal.n, 3)))).toBeLessThan(1e-6);
    // Far out the centre stops at the volume's side, as near as the centre is placed back on the curve.
    const [, highest] = extentAlong(volume(), scene.centre, sagittal.n);
    expect(Math.abs(dot(sub(centreAfter(nav, slid(500)), scene.centre), sagittal.n) - highest)).toBeLessThan(0.25);
  });

  it('turns but does not slide the orthogonal views without a curve: their centre is the volume centre', () => {
    const scene = mprScene('mprCoronal', navAt(), unturned(), false);
    const lines = referenceLines(scene);
    expect(lines.map((l) => l.of).sort()).toEqual(['mprAxial', 'mprSagittal']);
    for (const line of lines) {
      expect(line.turns).not.toBeNull();
      expect(line.slides).toBeNull();
    }
  });
});

describe('clipping a line to the pane', () => {
  it.each<[Pixel, Pixel, [Pixel, Pixel] | null]>([
    [[50, 20], [1, 0], [[0, 20], [100, 20]]],
    [[30, 70], [0, -2], [[30, 80], [30, 0]]],
    [[50, 40], [1, 1], [[10, 0], [90, 80]]],
    [[50, 90], [1, 0], null],
    [[150, 40], [1, 1], null],
    [[0, 0], [1, -1], null],
  ])('through %j along %j in a 100 × 80 pane', (p, d, expected) => {
    const ends = clipToPane(p, d, 100, 80);
    if (expected === null) expect(ends).toBeNull();
    else expect(ends!.map((e) => e.map((x) => Math.round(x * 1e9) / 1e9))).toEqual(expected);
  });
});

describe('turn handles and the controls over the pane', () => {
  const a: Pixel = [0, 100];
  const b: Pixel = [200, 100];
  const centre: Pixel = [100, 100];
  it.each<[string, Rect[], [Pixel, Pixel]]>([
    ['no control', [], [[30, 100], [170, 100]]],
    ['a control away from the line', [[40, 0, 30, 30]], [[30, 100], [170, 100]]],
    ['a control over the first handle', [[0, 80, 40, 40]], [[48, 100], [170, 100]]],
    ['a control over the second handle, reaching past it', [[150, 90, 50, 20]], [[30, 100], [142, 100]]],
    ['a control over the whole line', [[0, 0, 200, 200]], [[30, 100], [170, 100]]],
  ])('with %s', (_, covered, expected) => {
    const handles = placedTurnHandles(a, b, centre, covered);
    expect(handles.map((h) => h.map((x) => Math.round(x)))).toEqual(expected);
  });

  it('moves a covered handle of a real line along the line, towards the centre, clear of the control', () => {
    const nav = navAt({ s: 40 });
    const free = lineOf('axial', nav, 'cross');
    const h = free.turns![0];
    const control: Rect = [h[0] - 15, h[1] - 15, 30, 30];
    const moved = lineOf('axial', nav, 'cross', [control]).turns![0];
    expect(discTouches(moved, 8, control)).toBe(false);
    expect(offLine(moved, free.ends)).toBeLessThan(1e-6);
    expect(Math.hypot(moved[0] - free.centre[0], moved[1] - free.centre[1])).toBeLessThan(Math.hypot(h[0] - free.centre[0], h[1] - free.centre[1]));
    expect(clearOfCovers([5, 5], [5, 5], 8, [control])).toEqual([5, 5]);
  });
});

describe('drawing the reference lines', () => {
  it('draws the small style as the outer pieces, with handles, and nothing when invisible', () => {
    const nav = navAt({ s: 40 });
    const line = lineOf('axial', nav, 'cross');
    const full = length(sub([...line.ends[1], 0], [...line.ends[0], 0]));
    const small = recordingContext();
    overlayPainter.draw(small.ctx, archScene('axial', nav, { crosshair: 'small' }));
    const pieces = strokedSegments(small.calls, VIEW_COLOURS.cross);
    expect(pieces).toHaveLength(2);
    for (const [p, q] of pieces) expect(Math.hypot(q[0] - p[0], q[1] - p[1])).toBeCloseTo(0.15 * full, 6);
    const discs = small.calls
      .filter((c, i) => c.op === 'arc' && small.calls[i + 1]?.op === 'fill' && c.fill === VIEW_COLOURS.cross)
      .map((c) => c.args[2]);
    expect(discs.sort()).toEqual([6, 6, 8, 8]);

    const invisible = recordingContext();
    const hidden = archScene('axial', nav, { crosshair: 'invisible' });
    overlayPainter.draw(invisible.ctx, hidden);
    expect(invisible.calls).toEqual([]);
    expect(overlayPainter.hit(hidden, line.turns![0][0], line.turns![0][1])).toBeNull();
  });
});
