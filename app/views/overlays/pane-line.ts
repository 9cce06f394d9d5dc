// Lines in a pane: where another view's plane cuts the plane shown, mapped to pane pixels and clipped
// to the pane's rectangle.

import type { Vec3 } from '../../store/state';
import type { Plane } from '../frames';
import type { OverlayScene } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { addScaled, cross, dot, length, scale, sub } from '../vec3';

/** A straight line in space: a point on it and its unit direction. */
export interface SpaceLine {
  point: Vec3;
  direction: Vec3;
}

const PARALLEL = 1e-6;

/** The line where two planes meet, through its point nearest `near`; null when the planes are parallel. */
export function planeCut(shown: Plane, other: Plane, near: Vec3): SpaceLine | null {
  const direction = cross(shown.n, other.n);
  const sine = length(direction);
  if (sine < PARALLEL) return null;
  const c = dot(shown.n, other.n);
  const h1 = -dot(shown.n, sub(near, shown.origin));
  const h2 = -dot(other.n, sub(near, other.origin));
  const det = 1 - c * c;
  const alpha = (h1 - c * h2) / det;
  const beta = (h2 - c * h1) / det;
  return { point: addScaled(addScaled(near, shown.n, alpha), other.n, beta), direction: scale(direction, 1 / sine) };
}

/** The pane pixel of a point in space, through the frame shown. */
export function pixelOf(scene: OverlayScene, p: Vec3): Pixel {
  const [a, b] = scene.frame.toView(p);
  return scene.toPixel(a, b);
}

/** The part of the infinite line through p along d that lies in the pane [0, width] × [0, height]. */
export function clipToPane(p: Pixel, d: Pixel, width: number, height: number): [Pixel, Pixel] | null {
  let lo = -Infinity;
  let hi = Infinity;
  const size = [width, height];
  for (let k = 0; k < 2; k++) {
    if (Math.abs(d[k]) < 1e-12) {
      if (p[k] < 0 || p[k] > size[k]) return null;
      continue;
    }
    const t0 = -p[k] / d[k];
    const t1 = (size[k] - p[k]) / d[k];
    lo = Math.max(lo, Math.min(t0, t1));
    hi = Math.min(hi, Math.max(t0, t1));
  }
  if (!(hi > lo)) return null;
  const at = (t: number): Pixel => [p[0] + d[0] * t, p[1] + d[1] * t];
  return [at(lo), at(hi)];
}

/** A space line lying in the plane shown, as its visible piece in the pane; null when it misses the pane. */
export function paneSegment(scene: OverlayScene, line: SpaceLine, width = scene.width, height = scene.height): [Pixel, Pixel] | null {
  const p = pixelOf(scene, line.point);
  const q = pixelOf(scene, addScaled(line.point, line.direction, 100));
  return clipToPane(p, [q[0] - p[0], q[1] - p[1]], width, height);
}

/** +1 when turning from the frame's u towards v turns clockwise on screen (pixel y down), else −1. */
export function screenHandedness(scene: OverlayScene): 1 | -1 {
  const o = scene.toPixel(0, 0);
  const u = scene.toPixel(1, 0);
  const v = scene.toPixel(0, 1);
  const z = (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]);
  return z >= 0 ? 1 : -1;
}

/** The displacement in space of a pointer moved from one pane pixel to another, within the frame shown. */
export function pointerShift(scene: OverlayScene, from: Pixel, to: Pixel): Vec3 {
  const [a0, b0] = scene.fromPixel(from[0], from[1]);
  const [a1, b1] = scene.fromPixel(to[0], to[1]);
  return sub(scene.frame.toWorld(a1, b1), scene.frame.toWorld(a0, b0));
}
