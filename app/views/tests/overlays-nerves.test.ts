import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import type { OverlayScene, SceneNerve } from '../overlay-scene';
import { overlayPainter } from '../overlays';
import { NERVE_HANDLE_RADIUS } from '../overlays/nerve-overlay';
import type { Pixel } from '../reference-lines';
import { nerveLine } from '../scene-nerves';
import { movedNervePoint, nerveHandleAt, newNervePoint } from '../slice-pane-nerve';
import { addScaled, length, sub } from '../vec3';
import { archScene, navAt, PX_PER_MM, recordingContext, strokedSegments, type DrawCall } from './overlays-scene';

const COLOUR = '#ff55ff';
const RADIUS = 1.05;

function sceneNerve(points: Vec3[], drawing = false): SceneNerve {
  return { id: 'n', points, ...nerveLine(points), radius: RADIUS, colour: COLOUR, drawing, preview: false };
}

const base = archScene('cross', navAt({ s: 30 }));
const centre = base.centre;
const plane = base.frame.plane!;
/** A canal along the arch at the centre, running through the cross-section: its points 6 mm apart. */
const along: Vec3[] = [-12, -6, 0, 6, 12].map((t) => addScaled(centre, plane.n, t));

function scene(view: 'pano' | 'cross' | 'tangent' | 'axial', nerve: SceneNerve): OverlayScene {
  return archScene(view, navAt({ s: 30 }), { nerves: [nerve], crosshair: 'invisible' });
}

const pixelOf = (s: OverlayScene, p: Vec3): Pixel => {
  const [a, b] = s.frame.toView(p);
  return s.toPixel(a, b);
};

const draw = (s: OverlayScene): DrawCall[] => {
  const { ctx, calls } = recordingContext();
  overlayPainter.draw(ctx, s);
  return calls;
};

/** The discs filled in the nerve colour: centre and radius, px. */
const discs = (calls: DrawCall[]) =>
  calls.filter((c) => c.op === 'arc' && c.fill === COLOUR).map((c) => ({ at: [c.args[0], c.args[1]] as Pixel, radius: c.args[2] as number }));

describe('nerves on the 2D views', () => {
  it('cuts the tube where it crosses a flat view: a disc of its radius round the crossing', () => {
    const s = scene('cross', sceneNerve(along));
    const cut = discs(draw(s));
    const crossing = pixelOf(s, centre);
    expect(cut.length).toBeGreaterThan(4);
    for (const disc of cut) expect(Math.hypot(disc.at[0] - crossing[0], disc.at[1] - crossing[1])).toBeLessThan(0.01);
    expect(Math.max(...cut.map((d) => d.radius))).toBeCloseTo(RADIUS * PX_PER_MM, 1);
  });

  it('shows the tube along a view it runs in as a band of its diameter, and nothing in a view it misses', () => {
    const s = scene('tangent', sceneNerve(along));
    const cut = discs(draw(s));
    const xs = cut.map((d) => d.at[0]);
    expect(Math.max(...xs) - Math.min(...xs)).toBeCloseTo(24 * PX_PER_MM, 0);
    expect(Math.min(...cut.map((d) => d.radius))).toBeCloseTo(RADIUS * PX_PER_MM, 1);
    const far = along.map((p) => addScaled(p, s.frame.plane!.n, 5));
    expect(discs(draw(scene('tangent', sceneNerve(far))))).toEqual([]);
  });

  it('draws the centre line on the panoramic with the tube outline either side', () => {
    const s = scene('pano', sceneNerve(along));
    const segments = strokedSegments(draw(s), COLOUR).flat();
    const y = pixelOf(s, centre)[1];
    const offsets = [...new Set(segments.map((p) => Math.round((p[1] - y) * 10) / 10))].sort((a, b) => a - b);
    expect(offsets).toEqual([-RADIUS * PX_PER_MM, 0, RADIUS * PX_PER_MM].map((o) => Math.round(o * 10) / 10));
    const xs = segments.map((p) => p[0]);
    const ends = [pixelOf(s, along[0])[0], pixelOf(s, along[4])[0]];
    expect(Math.min(...xs)).toBeCloseTo(Math.min(...ends), 0);
    expect(Math.max(...xs)).toBeCloseTo(Math.max(...ends), 0);
  });

  it('shows the points of the nerve being drawn as handles, near the view only', () => {
    const handles = (s: OverlayScene) =>
      draw(s).filter((c) => c.op === 'arc' && c.fill === '#ffffff' && c.args[2] === NERVE_HANDLE_RADIUS + 1.5).map((c) => c.args.slice(0, 2));
    expect(handles(scene('pano', sceneNerve(along, true)))).toHaveLength(5);
    expect(handles(scene('cross', sceneNerve(along, true)))).toEqual([pixelOf(base, centre)]);
    expect(handles(scene('cross', sceneNerve(along, false)))).toEqual([]);
  });
});

describe('drawing a nerve by points on a view', () => {
  const tangent = scene('tangent', sceneNerve(along, true));
  const panel = tangent.panels[0];
  const viewOf = (s: OverlayScene, at: Pixel) => s.fromPixel(at[0], at[1]);

  it('takes the handle under the pointer', () => {
    const at = pixelOf(tangent, along[3]);
    expect(nerveHandleAt(tangent.nerves[0], panel, [at[0] + 3, at[1] - 2])).toBe(3);
    expect(nerveHandleAt(tangent.nerves[0], panel, [at[0] + 12, at[1]])).toBe(-1);
    expect(nerveHandleAt(undefined, panel, at)).toBe(-1);
  });

  it('inserts a point clicked on the line between the two points of that stretch, else at the nearer end', () => {
    const between = pixelOf(tangent, addScaled(centre, plane.n, 3));
    const onLine = newNervePoint(tangent.nerves[0], panel, viewOf(tangent, between), between);
    expect(onLine.index).toBe(3);
    expect(length(sub(onLine.point, addScaled(centre, plane.n, 3)))).toBeLessThan(0.3);
    const beyondLast = pixelOf(tangent, addScaled(along[4], plane.n, 4));
    expect(newNervePoint(tangent.nerves[0], panel, viewOf(tangent, beyondLast), beyondLast).index).toBe(5);
    const beforeFirst = pixelOf(tangent, addScaled(along[0], plane.n, -4));
    expect(newNervePoint(tangent.nerves[0], panel, viewOf(tangent, beforeFirst), beforeFirst).index).toBe(0);
    expect(newNervePoint(undefined, panel, viewOf(tangent, between), between).index).toBe(0);
  });

  it('on the panoramic, a point put on the line takes its depth there, and a dragged point keeps its own', () => {
    const panoFrame = archScene('pano', navAt({ s: 30 })).frame;
    const cheekward = panoFrame.normalAt(30).map((x) => -x) as Vec3;
    const pano = scene('pano', sceneNerve(along.map((p) => addScaled(p, cheekward, 3)), true));
    const canal = pano.nerves[0];
    const onCanal = addScaled(addScaled(centre, plane.n, 3), cheekward, 3);
    const at = pixelOf(pano, onCanal);
    const added = newNervePoint(canal, pano.panels[0], viewOf(pano, at), at);
    expect(added.index).toBe(3);
    // The panoramic maps points to the curve's samples, 0.25 mm apart.
    expect(length(sub(added.point, onCanal))).toBeLessThan(0.3);
    const away = [at[0], at[1] + 40] as Pixel;
    expect(pano.frame.toView(newNervePoint(canal, pano.panels[0], viewOf(pano, away), away).point)[2]).toBeCloseTo(0, 6);
    const old = canal.points[1];
    const moved = movedNervePoint(pano.frame, viewOf(pano, [at[0], at[1] + 8]), old);
    expect(pano.frame.toView(moved)[2]).toBeCloseTo(pano.frame.toView(old)[2], 6);
    expect(moved[2] - old[2]).toBeCloseTo(-8 / PX_PER_MM, 1);
  });
});
