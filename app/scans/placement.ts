// A scan's placement: the column-major 4 × 4 matrix the case keeps (scan millimetres to CBCT patient
// millimetres), the engine's 12-number pose (rotation row by row, then translation), and points moved
// between the scan's own frame and the CBCT's.

import type { Vec3 } from '../store/objects';

/** The engine's pose of a placement matrix: rotation rows from elements (r,0), (r,1), (r,2), then (0,3), (1,3), (2,3). */
export function poseOf(m: readonly number[]): number[] {
  return [m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10], m[12], m[13], m[14]];
}

/** The placement matrix of a rotation (9 numbers, row by row) and a translation, last row 0, 0, 0, 1. */
export function matrixOf(rotation: readonly number[], translation: readonly number[]): number[] {
  const r = rotation;
  const t = translation;
  return [r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, t[0], t[1], t[2], 1];
}

/** A point of the scan's own frame in the CBCT's. */
export function placePoint(m: readonly number[], p: Vec3): Vec3 {
  return [
    m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
    m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
    m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14],
  ];
}

/** A point of the CBCT's frame in the scan's own, by the inverse of the rigid placement. */
export function unplacePoint(m: readonly number[], p: Vec3): Vec3 {
  const d: Vec3 = [p[0] - m[12], p[1] - m[13], p[2] - m[14]];
  return [
    m[0] * d[0] + m[1] * d[1] + m[2] * d[2],
    m[4] * d[0] + m[5] * d[1] + m[6] * d[2],
    m[8] * d[0] + m[9] * d[1] + m[10] * d[2],
  ];
}

/** Whether two placements are the same (both absent counts as the same). */
export function samePlacement(a: readonly number[] | null | undefined, b: readonly number[] | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  return a.length === b.length && a.every((value, i) => value === b[i]);
}
