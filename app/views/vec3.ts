// Small vector arithmetic on millimetre triples in the volume's patient coordinates, shared by the
// geometry of the 2D views.

import type { Mat3, Vec3 } from '../store/state';

export const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const scale = (a: Vec3, k: number): Vec3 => [a[0] * k, a[1] * k, a[2] * k];
export const dot = (a: Vec3, b: Vec3): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross = (a: Vec3, b: Vec3): Vec3 =>
  [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const length = (a: Vec3): number => Math.hypot(a[0], a[1], a[2]);

/** a + b × k. */
export const addScaled = (a: Vec3, b: Vec3, k: number): Vec3 => [a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k];

/** The unit vector along a; the zero vector stays zero. */
export function normalise(a: Vec3): Vec3 {
  const n = length(a);
  return n > 0 ? scale(a, 1 / n) : [0, 0, 0];
}

/** a without its component along the unit vector n. */
export const inPlane = (a: Vec3, n: Vec3): Vec3 => addScaled(a, n, -dot(a, n));

/** e turned about the unit axis t by the angle in degrees (Rodrigues' formula). */
export function rotate(e: Vec3, t: Vec3, degrees: number): Vec3 {
  const theta = (degrees * Math.PI) / 180;
  const c = Math.cos(theta);
  const s = Math.sin(theta);
  return add(add(scale(e, c), scale(cross(t, e), s)), scale(t, dot(t, e) * (1 - c)));
}

/** The row-major 3 × 3 matrix m applied to v. */
export const apply = (m: Mat3, v: Vec3): Vec3 => [
  m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
  m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
  m[6] * v[0] + m[7] * v[1] + m[8] * v[2],
];

/** Signed angle in degrees from a to b about the unit axis n. */
export const signedAngle = (a: Vec3, b: Vec3, n: Vec3): number =>
  (Math.atan2(dot(cross(a, b), n), dot(a, b)) * 180) / Math.PI;

/** The rotation (row-major) taking unit vector a onto unit vector b by the shortest turn. */
export function rotationBetween(a: Vec3, b: Vec3): Mat3 {
  const c = dot(a, b);
  let axis = cross(a, b);
  if (length(axis) < 1e-12) {
    if (c > 0) return [1, 0, 0, 0, 1, 0, 0, 0, 1];
    const helper: Vec3 = Math.abs(a[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0];
    axis = cross(a, helper);
  }
  const [x, y, z] = normalise(axis);
  const s = Math.sqrt(Math.max(0, 1 - c * c));
  const k = 1 - c;
  return [
    c + x * x * k, x * y * k - z * s, x * z * k + y * s,
    y * x * k + z * s, c + y * y * k, y * z * k - x * s,
    z * x * k - y * s, z * y * k + x * s, c + z * z * k,
  ];
}
