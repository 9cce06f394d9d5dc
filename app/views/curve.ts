// The panoramic curve along the dental arch: sampling the drawn control points with a centripetal
// Catmull-Rom spline, the point, tangent and "out" (cheek-ward) vector at an arc position, the
// closest arc position to a point, the guess of the cheek side, the fold test and the curve's status
// with the messages shown to the user.

import type { Vec3 } from '../store/state';
import { add, addScaled, cross, dot, inPlane, length, normalise, scale, signedAngle, sub } from './vec3';

export type Side = 1 | -1;

/** The drawn (or found) panoramic curve as the case store keeps it in `curve`. */
export interface PanoCurve {
  ctrl: Vec3[];
  normal: Vec3;
  side?: Side;
  /** The `ctrl` list the side was confirmed for; compared by identity. */
  told?: Vec3[];
  /** The `ctrl` list of an automatic arch the engine was unsure of; compared by identity. */
  uncertain?: Vec3[];
  aiRun?: unknown;
}

/** Points at (nearly) equal arc spacing with their unit tangents and cumulative arc lengths. */
export interface SampledCurve {
  points: Vec3[];
  tangents: Vec3[];
  s: number[];
  length: number;
}

/** What the panoramic view shows instead of an image while there is no curve to follow. */
export function missingCurveNotice(curve: PanoCurve | null): string | null {
  return curve && curve.ctrl.length >= 2 ? null : NO_CURVE_MESSAGE;
}

/** Arc spacing of the curve the views use, mm. */
export const VIEW_STEP = 0.25;
const SEGMENT_STEPS = 24;
const MAX_SAMPLES = 100000;

export const NO_CURVE_MESSAGE = 'CPR does not exist! Draw CPR by points or use Automatic CPR Localization!';
export const FOLDS_MESSAGE =
  "This curve turns back on itself, so Veltrane can't tell the cheek side along it. Move or delete the extra points, or use Automatic.";
export const SHORT_MESSAGE = 'This curve is too short to show the cheek side. Add a point further along the jaw.';
export const SETTINGS_SUFFIX = ' Do that in CPR Settings.';
export const CHANGED_MESSAGE = 'The panoramic curve changed. Confirm the cheek side in CPR Settings.';

/** The Hermite tangents of the centripetal spline at P1 and P2 for the segment P1 → P2. */
function segmentTangents(p0: Vec3, p1: Vec3, p2: Vec3, p3: Vec3): [Vec3, Vec3] {
  const c = Math.max(Math.sqrt(length(sub(p1, p0))), 1e-6);
  const l = Math.max(Math.sqrt(length(sub(p2, p1))), 1e-6);
  const u = Math.max(Math.sqrt(length(sub(p3, p2))), 1e-6);
  const m1 = scale(add(sub(scale(sub(p1, p0), 1 / c), scale(sub(p2, p0), 1 / (c + l))), scale(sub(p2, p1), 1 / l)), l);
  const m2 = scale(add(sub(scale(sub(p2, p1), 1 / l), scale(sub(p3, p1), 1 / (l + u))), scale(sub(p3, p2), 1 / u)), l);
  return [m1, m2];
}

/**
 * The spline through two or more control points as a dense polyline of `steps` points per span, the
 * last control point closing it.
 */
export function splinePolyline(ctrl: Vec3[], steps = SEGMENT_STEPS): Vec3[] {
  const padded = [ctrl[0], ...ctrl, ctrl[ctrl.length - 1]];
  const out: Vec3[] = [];
  for (let i = 1; i + 2 < padded.length; i++) {
    const [p0, p1, p2, p3] = [padded[i - 1], padded[i], padded[i + 1], padded[i + 2]];
    const [m1, m2] = segmentTangents(p0, p1, p2, p3);
    for (let k = 0; k < steps; k++) {
      const t = k / steps;
      const t2 = t * t;
      const t3 = t2 * t;
      const h00 = 2 * t3 - 3 * t2 + 1;
      const h10 = t3 - 2 * t2 + t;
      const h01 = -2 * t3 + 3 * t2;
      const h11 = t3 - t2;
      out.push(add(add(scale(p1, h00), scale(m1, h10)), add(scale(p2, h01), scale(m2, h11))));
    }
  }
  out.push(ctrl[ctrl.length - 1]);
  return out;
}

function cumulative(points: Vec3[]): number[] {
  const s = [0];
  for (let i = 1; i < points.length; i++) s.push(s[i - 1] + length(sub(points[i], points[i - 1])));
  return s;
}

/** The polyline resampled at equal arc steps by linear interpolation. */
function resample(points: Vec3[], step: number): Vec3[] {
  const s = cumulative(points);
  const total = s[s.length - 1];
  const h = Math.max(step, total / MAX_SAMPLES);
  const out: Vec3[] = [];
  let j = 0;
  for (let target = 0; target < total; target += h) {
    while (j + 1 < s.length - 1 && s[j + 1] < target) j++;
    out.push(lerpBetween(points[j], points[j + 1], s[j], s[j + 1], target));
  }
  out.push(points[points.length - 1]);
  return out;
}

function lerpBetween(a: Vec3, b: Vec3, sa: number, sb: number, s: number): Vec3 {
  const span = sb - sa;
  return span > 0 ? addScaled(a, sub(b, a), (s - sa) / span) : a;
}

/** The point at arc position s, interpolated between the samples around it. */
export function pointAt(curve: Pick<SampledCurve, 'points' | 's' | 'length'>, s: number): Vec3 {
  const { points } = curve;
  if (s <= 0 || points.length < 2) return points[0];
  if (s >= curve.length) return points[points.length - 1];
  let lo = 0;
  let hi = points.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (curve.s[mid] <= s) lo = mid;
    else hi = mid;
  }
  return lerpBetween(points[lo], points[hi], curve.s[lo], curve.s[hi], s);
}

/** The unit tangent at arc position s, from the chord over ±1 mm. */
export function tangentAt(curve: Pick<SampledCurve, 'points' | 's' | 'length'>, s: number): Vec3 {
  return normalise(sub(pointAt(curve, Math.min(s + 1, curve.length)), pointAt(curve, Math.max(s - 1, 0))));
}

/** The curve through the control points sampled every `step` mm of arc. */
export function sampleCurve(ctrl: Vec3[], step: number): SampledCurve {
  if (ctrl.length < 2) {
    return { points: ctrl.slice(), tangents: ctrl.map((): Vec3 => [1, 0, 0]), s: ctrl.map(() => 0), length: 0 };
  }
  const points = resample(splinePolyline(ctrl), step);
  const s = cumulative(points);
  const base = { points, s, length: s[s.length - 1] };
  return { ...base, tangents: s.map((at) => tangentAt(base, at)) };
}

/** The control points in the order the views walk them: reversed for the −1 side so "out" faces the cheek. */
export function orderedCtrl(ctrl: Vec3[], side: Side): Vec3[] {
  return side === -1 ? ctrl.slice().reverse() : ctrl;
}

/** Where the views stand at arc position s (clamped to the curve). */
export interface CurveStation {
  s: number;
  point: Vec3;
  tangent: Vec3;
  out: Vec3;
}

export function stationAt(curve: SampledCurve, normal: Vec3, s: number): CurveStation {
  const at = Math.min(Math.max(s, 0), curve.length);
  const tangent = tangentAt(curve, at);
  return { s: at, point: pointAt(curve, at), tangent, out: normalise(cross(tangent, normal)) };
}

function planarDistance2(a: Vec3, b: Vec3, normal: Vec3): number {
  const d = inPlane(sub(a, b), normal);
  return dot(d, d);
}

/** The arc position of the sample nearest to q in the plane of the curve. */
export function closestArc(curve: SampledCurve, normal: Vec3, q: Vec3): number {
  return curve.s[nearestSample(curve, normal, q, 0, curve.points.length - 1, 1)];
}

/** The same search, coarse first (every 8th sample) and then the 8 samples either side of the best. */
export function closestArcCoarse(curve: SampledCurve, normal: Vec3, q: Vec3): number {
  const last = curve.points.length - 1;
  const rough = nearestSample(curve, normal, q, 0, last, 8);
  return curve.s[nearestSample(curve, normal, q, Math.max(0, rough - 8), Math.min(last, rough + 8), 1)];
}

function nearestSample(curve: SampledCurve, normal: Vec3, q: Vec3, from: number, to: number, stride: number): number {
  let best = from;
  let bestD = Infinity;
  for (let i = from; i <= to; i += stride) {
    const d = planarDistance2(curve.points[i], q, normal);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

/** The cheek side read from how the curve turns: none when it hardly turns or turns both ways. */
export function guessSide(ctrl: Vec3[], normal: Vec3): Side | null {
  if (ctrl.length < 2) return null;
  const { tangents } = sampleCurve(ctrl, 1);
  let signed = 0;
  let absolute = 0;
  for (let i = 1; i < tangents.length; i++) {
    const angle = signedAngle(tangents[i - 1], tangents[i], normal);
    signed += angle;
    absolute += Math.abs(angle);
  }
  if (Math.abs(signed) < 45 || Math.abs(signed) < 0.7 * absolute) return null;
  return signed > 0 ? 1 : -1;
}

/** The side the views use: the stated one, else the guess, else +1. */
export function sideInUse(curve: PanoCurve): Side {
  return curve.side ?? guessSide(curve.ctrl, curve.normal) ?? 1;
}
