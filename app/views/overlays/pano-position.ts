// Where the panoramic view stands: its vertical direction in space at an arc position, and the
// current position (arc position and height of the view centre) in panoramic coordinates.

import type { Vec3 } from '../../store/state';
import type { Frame } from '../frames';
import type { OverlayScene } from '../overlay-scene';
import { dot, sub } from '../vec3';

/** The unit step in space of one mm down the panoramic image at arc position a. */
export const panoDown = (frame: Frame, a: number): Vec3 => sub(frame.toWorld(a, 1), frame.toWorld(a, 0));

/** The arc position (clamped to the curve) and the height of the view centre. */
export function panoPosition(scene: OverlayScene): [number, number] {
  const [a0, , a1] = scene.frame.extent;
  const a = Math.min(Math.max(scene.nav.s, a0), a1);
  return [a, dot(sub(scene.centre, scene.frame.toWorld(a, 0)), panoDown(scene.frame, a))];
}
