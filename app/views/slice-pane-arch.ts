// The panoramic curve on the axial view: drawn as a polyline through its samples with its control points,
// and found under the pointer (a control point to move or delete, or the stretch a new point goes into).

import type { Vec3 } from '../store/state';
import type { PanoCurve } from './curve';
import { sampleCurve } from './curve';
import type { Frame } from './frames';
import type { Pixel } from './reference-lines';

export const ARCH_COLOUR = '#d946ef';
/** How near the pointer must be to a point or the curve to take it, px. */
export const PICK_RADIUS = 8;
const POINT_RADIUS = 4.5;

type ToPixel = (a: number, b: number) => Pixel;

const project = (frame: Frame, toPixel: ToPixel, p: Vec3): Pixel => {
  const [a, b] = frame.toView(p);
  return toPixel(a, b);
};

/** The control points as pane pixels. */
export function controlPixels(curve: PanoCurve, frame: Frame, toPixel: ToPixel): Pixel[] {
  return curve.ctrl.map((p) => project(frame, toPixel, p));
}

/** The control point under the pointer, or −1. */
export function pointUnder(points: Pixel[], x: number, y: number): number {
  let best = -1;
  let bestD = PICK_RADIUS;
  points.forEach(([px, py], i) => {
    const d = Math.hypot(px - x, py - y);
    if (d <= bestD) {
      best = i;
      bestD = d;
    }
  });
  return best;
}

function distanceToSegment([x, y]: Pixel, [ax, ay]: Pixel, [bx, by]: Pixel): number {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / len2)) : 0;
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy));
}

/** Where a point clicked at (x, y) goes in the control list: between the two points it lies between, else last. */
export function insertionIndex(points: Pixel[], x: number, y: number): number {
  for (let i = 0; i + 1 < points.length; i++) {
    if (distanceToSegment([x, y], points[i], points[i + 1]) <= PICK_RADIUS) return i + 1;
  }
  return points.length;
}

/** Draws the curve and its control points. */
export function drawArch(ctx: CanvasRenderingContext2D, curve: PanoCurve, frame: Frame, toPixel: ToPixel): void {
  ctx.save();
  ctx.strokeStyle = ARCH_COLOUR;
  ctx.fillStyle = ARCH_COLOUR;
  ctx.lineWidth = 2;
  if (curve.ctrl.length >= 2) {
    ctx.beginPath();
    sampleCurve(curve.ctrl, 1).points.forEach((p, i) => {
      const [x, y] = project(frame, toPixel, p);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
    ctx.stroke();
  }
  for (const [x, y] of controlPixels(curve, frame, toPixel)) {
    ctx.beginPath();
    ctx.arc(x, y, POINT_RADIUS, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}
