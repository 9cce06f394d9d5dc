// The turns that make an arch view face the way of the view a point was picked in: the axial
// rotation, the tangential turn, and the cross-section's turn and tilt, from the picked view's normal.

import type { Mat3, Vec3 } from '../store/state';
import { stationAt } from './curve';
import type { ViewCurve } from './frames';
import { cross, dot, inPlane, length, normalise, rotationBetween, scale, signedAngle } from './vec3';

/** The axial rotation that turns the arch normal onto the picked view normal. */
export function axialRotFor(curve: ViewCurve, pickedNormal: Vec3): Mat3 {
  return rotationBetween(curve.normal, normalise(pickedNormal));
}

/** The tangential turn facing the picked view normal, or null when that normal is along the arch normal. */
export function tanTurnFor(curve: ViewCurve, s: number, pickedNormal: Vec3): number | null {
  const flat = inPlane(normalise(pickedNormal), curve.normal);
  if (length(flat) < 1e-6) return null;
  const at = stationAt(curve.sampled, curve.normal, s);
  return signedAngle(normalise(cross(curve.normal, at.tangent)), normalise(flat), curve.normal);
}

/** The cross-section's turn and tilt facing the picked view normal, or null when it is along the arch normal. */
export function crossAnglesFor(curve: ViewCurve, s: number, pickedNormal: Vec3): { crossTurn: number; crossTilt: number } | null {
  const at = stationAt(curve.sampled, curve.normal, s);
  const d = at.s < curve.sampled.length / 2 ? -1 : 1;
  let n = scale(normalise(pickedNormal), d);
  let flat = inPlane(n, curve.normal);
  if (length(flat) < 1e-6) return null;
  if (dot(flat, at.tangent) < 0) {
    n = scale(n, -1);
    flat = scale(flat, -1);
  }
  const tilt = (Math.asin(Math.max(-1, Math.min(1, dot(n, curve.normal)))) * 180) / Math.PI;
  return { crossTurn: signedAngle(at.tangent, normalise(flat), curve.normal), crossTilt: tilt };
}
