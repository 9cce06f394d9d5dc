// Handle placement on reference lines: turn handles at 15 % and 85 % of the line, slid along it
// towards the view centre while a control covers them, and slide handles at the line's ends.

import type { Pixel } from '../reference-lines';
import { lineHandles, TURN_HANDLE_RADIUS } from '../reference-lines';

/** A pane rectangle: x, y, width, height in pixels. */
export type Rect = [number, number, number, number];

/** Whether a disc overlaps a rectangle. */
export function discTouches(at: Pixel, radius: number, [x, y, w, h]: Rect): boolean {
  const dx = at[0] - Math.min(Math.max(at[0], x), x + w);
  const dy = at[1] - Math.min(Math.max(at[1], y), y + h);
  return dx * dx + dy * dy < radius * radius;
}

const isCovered = (at: Pixel, radius: number, covered: Rect[]): boolean => covered.some((r) => discTouches(at, radius, r));

/**
 * The handle moved from `at` towards `towards` pixel by pixel until no covered rectangle touches it;
 * where no clear place lies on the way it stays where it was.
 */
export function clearOfCovers(at: Pixel, towards: Pixel, radius: number, covered: Rect[]): Pixel {
  const distance = Math.hypot(towards[0] - at[0], towards[1] - at[1]);
  for (let step = 0; step <= distance; step++) {
    const t = distance > 0 ? step / distance : 0;
    const p: Pixel = [at[0] + (towards[0] - at[0]) * t, at[1] + (towards[1] - at[1]) * t];
    if (!isCovered(p, radius, covered)) return p;
  }
  return at;
}

/** The point of segment a–b nearest to p. */
export function nearestOnSegment(a: Pixel, b: Pixel, p: Pixel): Pixel {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.min(Math.max(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0), 1) : 0;
  return [a[0] + dx * t, a[1] + dy * t];
}

/** The turn handles of the line a–b, kept clear of the covered rectangles by moving towards the centre. */
export function placedTurnHandles(a: Pixel, b: Pixel, centre: Pixel, covered: Rect[]): [Pixel, Pixel] {
  const towards = nearestOnSegment(a, b, centre);
  const [first, second] = lineHandles(a, b).turn;
  return [clearOfCovers(first, towards, TURN_HANDLE_RADIUS, covered), clearOfCovers(second, towards, TURN_HANDLE_RADIUS, covered)];
}

/** Extra reach of the pointer round a handle, px. */
export const HIT_SLACK = 4;

/** Whether the pointer is on a handle of the given radius. */
export const onHandle = (at: Pixel, radius: number, x: number, y: number): boolean =>
  Math.hypot(x - at[0], y - at[1]) <= radius + HIT_SLACK;
