// Canvas drawing of the overlays' parts: line pieces, polylines, handles and dots.

import type { Pixel } from '../reference-lines';
import { TURN_HANDLE_RADIUS } from '../reference-lines';

export const LINE_WIDTH = 1.5;
const TURN_ARC_RADIUS = 4.5;

export function strokePieces(ctx: CanvasRenderingContext2D, pieces: [Pixel, Pixel][], colour: string, width = LINE_WIDTH): void {
  if (pieces.length === 0) return;
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.beginPath();
  for (const [a, b] of pieces) {
    ctx.moveTo(a[0], a[1]);
    ctx.lineTo(b[0], b[1]);
  }
  ctx.stroke();
}

export function strokePolyline(ctx: CanvasRenderingContext2D, points: Pixel[], colour: string, width = LINE_WIDTH): void {
  if (points.length < 2) return;
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(points[0][0], points[0][1]);
  for (const p of points.slice(1)) ctx.lineTo(p[0], p[1]);
  ctx.stroke();
}

export function fillDisc(ctx: CanvasRenderingContext2D, at: Pixel, radius: number, colour: string): void {
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.arc(at[0], at[1], radius, 0, Math.PI * 2);
  ctx.fill();
}

/** A turn handle: a filled disc with a white three-quarter arc that says "turn me". */
export function drawTurnHandle(ctx: CanvasRenderingContext2D, at: Pixel, colour: string): void {
  fillDisc(ctx, at, TURN_HANDLE_RADIUS, colour);
  ctx.strokeStyle = '#ffffff';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(at[0], at[1], TURN_ARC_RADIUS, -Math.PI * 0.75, Math.PI * 0.75);
  ctx.stroke();
}
