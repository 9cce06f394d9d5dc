// Nerve shading on the panoramic view: while a nerve is drawn on one side, the panoramic image from
// the arch's front point to that side's end is shaded.

import type { Vec3 } from '../../store/state';
import type { SampledCurve } from '../curve';
import type { OverlayScene } from '../overlay-scene';
import { dot, inPlane, length, normalise, scale, sub } from '../vec3';

export const NERVE_SHADE = 'rgba(200, 24, 217, 0.295)';
/** A curve bowing less than this from the line between its ends has no front point of its own, mm. */
const STRAIGHT_BOW_MM = 1;
/** Samples bowing this close to the deepest one belong to the arch's front, mm. */
const FRONT_TOLERANCE_MM = 0.5;

/**
 * The arc position of the arch's front point: the middle of the stretch that bows farthest (within
 * 0.5 mm, in the curve's plane) from the line joining the curve's two ends — the apex of the arch,
 * whichever way the arch lies in the volume, and the middle of a flat front. A curve that hardly
 * bows has its middle as front point.
 */
export function frontArc(curve: SampledCurve, normal: Vec3): number {
  const { points } = curve;
  if (points.length < 2) return 0;
  const start = points[0];
  const chord = normalise(inPlane(sub(points[points.length - 1], start), normal));
  const bows = points.map((p) => {
    const d = inPlane(sub(p, start), normal);
    return length(sub(d, scale(chord, dot(d, chord))));
  });
  const deepest = Math.max(...bows);
  if (deepest < STRAIGHT_BOW_MM) return curve.length / 2;
  const first = bows.findIndex((bow) => bow >= deepest - FRONT_TOLERANCE_MM);
  const last = bows.length - 1 - [...bows].reverse().findIndex((bow) => bow >= deepest - FRONT_TOLERANCE_MM);
  return (curve.s[first] + curve.s[last]) / 2;
}

/** The arc range from the front point to the patient's left or right end (patient left is +x). */
export function nerveRange(curve: SampledCurve, normal: Vec3, side: 'left' | 'right'): [number, number] {
  const front = frontArc(curve, normal);
  const lastIsLeft = curve.points[curve.points.length - 1][0] > curve.points[0][0];
  return (side === 'left') === lastIsLeft ? [front, curve.length] : [0, front];
}

export function drawNerveShade(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  if (!scene.nerveSide || !scene.curve) return;
  const [from, to] = nerveRange(scene.curve.sampled, scene.curve.normal, scene.nerveSide);
  const [, b0, , b1] = scene.frame.extent;
  const [x0, y0] = scene.toPixel(from, b0);
  const [x1, y1] = scene.toPixel(to, b1);
  ctx.fillStyle = NERVE_SHADE;
  ctx.fillRect(Math.min(x0, x1), Math.min(y0, y1), Math.abs(x1 - x0), Math.abs(y1 - y0));
}
