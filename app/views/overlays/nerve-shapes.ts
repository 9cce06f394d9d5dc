// What a panel of a 2D view shows of a nerve, in pane pixels. A flat view cuts the tube: every sample of
// the centre line within the radius of the plane gives the disc the tube's sphere there leaves on the plane,
// and their union is the cut; the points within the radius and 1 mm more of the plane are its handles. The
// panoramic view maps the centre line onto its surface as runs of pixels (broken where the line leaves the
// surface's extent or jumps across the arch), with every point on the surface as a handle.

import type { Vec3 } from '../../store/state';
import type { Frame } from '../frames';
import type { SceneNerve, ScenePanel } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { dot, sub } from '../vec3';

/**
 * A sample of the centre line shown in a panel: its index in the line, its pixel, its span, and (in a flat
 * view) the radius in px of the disc the tube leaves there.
 */
export interface ShownSample {
  index: number;
  at: Pixel;
  span: number;
  radius: number;
}

export interface NerveInPanel {
  /** Runs of consecutive samples shown. */
  runs: ShownSample[][];
  /** Whether the runs are the discs of a cut (flat views) or the centre line on the panoramic surface. */
  cut: boolean;
  /** The tube's radius in px. */
  radius: number;
  handles: { index: number; at: Pixel }[];
}

/** How far beyond the tube a point still shows as a handle in a flat view, mm. */
const HANDLE_REACH_MM = 1;
/** A step of the mapped line longer than this along or across the panoramic breaks the run, mm. */
const PANO_JUMP_MM = 2;

export const pixelsPerMm = (panel: ScenePanel): number => {
  const [x0, y0] = panel.toPixel(0, 0);
  const [x1, y1] = panel.toPixel(1, 0);
  return Math.hypot(x1 - x0, y1 - y0);
};

function flatShapes(nerve: SceneNerve, panel: ScenePanel, frame: Frame & { plane: NonNullable<Frame['plane']> }): NerveInPanel {
  const { origin, n } = frame.plane;
  const scale = pixelsPerMm(panel);
  const depth = (p: Vec3) => dot(sub(p, origin), n);
  const pixel = (p: Vec3): Pixel => {
    const [a, b] = frame.toView(p);
    return panel.toPixel(a, b);
  };
  const runs: ShownSample[][] = [];
  let run: ShownSample[] = [];
  nerve.line.forEach((p, i) => {
    const d = depth(p);
    if (Math.abs(d) >= nerve.radius) {
      if (run.length > 0) runs.push(run);
      run = [];
      return;
    }
    run.push({ index: i, at: pixel(p), span: nerve.spans[i], radius: Math.sqrt(nerve.radius ** 2 - d * d) * scale });
  });
  if (run.length > 0) runs.push(run);
  const handles = nerve.points
    .map((p, index) => ({ index, p }))
    .filter(({ p }) => Math.abs(depth(p)) <= nerve.radius + HANDLE_REACH_MM)
    .map(({ index, p }) => ({ index, at: pixel(p) }));
  return { runs, cut: true, radius: nerve.radius * scale, handles };
}

function panoShapes(nerve: SceneNerve, panel: ScenePanel): NerveInPanel {
  const [a0, b0, a1, b1] = panel.frame.extent;
  const mapped = (p: Vec3) => {
    const [a, b] = panel.frame.toView(p);
    return a > a0 && a < a1 && b >= b0 && b <= b1 ? { a, b, at: panel.toPixel(a, b) } : null;
  };
  const runs: ShownSample[][] = [];
  let run: ShownSample[] = [];
  let previous: { a: number; b: number } | null = null;
  nerve.line.forEach((p, i) => {
    const here = mapped(p);
    const jumps = here && previous && Math.max(Math.abs(here.a - previous.a), Math.abs(here.b - previous.b)) > PANO_JUMP_MM;
    if (!here || jumps) {
      if (run.length > 0) runs.push(run);
      run = [];
    }
    previous = here;
    if (here) run.push({ index: i, at: here.at, span: nerve.spans[i], radius: 0 });
  });
  if (run.length > 0) runs.push(run);
  const handles = nerve.points.flatMap((p, index) => {
    const here = mapped(p);
    return here ? [{ index, at: here.at }] : [];
  });
  return { runs, cut: false, radius: nerve.radius * pixelsPerMm(panel), handles };
}

export function nerveInPanel(nerve: SceneNerve, panel: ScenePanel): NerveInPanel {
  const frame = panel.frame;
  return frame.plane ? flatShapes(nerve, panel, frame as Frame & { plane: NonNullable<Frame['plane']> }) : panoShapes(nerve, panel);
}

/** How near the pointer must be to a handle or the line to take it, px. */
export const NERVE_PICK_RADIUS = 8;

/** The handle under (x, y), nearest first, or −1. */
export function handleUnder(shapes: NerveInPanel, x: number, y: number): number {
  let best = -1;
  let bestD = NERVE_PICK_RADIUS;
  for (const { index, at } of shapes.handles) {
    const d = Math.hypot(at[0] - x, at[1] - y);
    if (d <= bestD) {
      best = index;
      bestD = d;
    }
  }
  return best;
}

/** The sample of the line drawn nearest to (x, y) within the tube (or 8 px of its centre line), or null. */
export function sampleUnder(shapes: NerveInPanel, x: number, y: number): ShownSample | null {
  let best: ShownSample | null = null;
  let bestD = Math.max(NERVE_PICK_RADIUS, shapes.radius);
  for (const sample of shapes.runs.flat()) {
    const d = Math.hypot(sample.at[0] - x, sample.at[1] - y);
    if (d <= bestD) {
      best = sample;
      bestD = d;
    }
  }
  return best;
}
