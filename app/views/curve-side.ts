// Whether the cheek side of the panoramic curve is settled: the fold test (does the "out" direction of
// one side run back into the curve?) and the status the views and CPR Settings show for a curve.

import type { Vec3 } from '../store/state';
import {
  CHANGED_MESSAGE, FOLDS_MESSAGE, SETTINGS_SUFFIX, SHORT_MESSAGE, pointAt, sampleCurve, sideInUse,
  type PanoCurve, type SampledCurve, type Side,
} from './curve';
import { cross, dot, inPlane, length, normalise, sub } from './vec3';

export interface FoldResult {
  short: boolean;
  /** Whether "out" of each side runs into another part of the curve. */
  folds: Record<Side, boolean>;
}

const NEAR_ARC = 2;
const REACH = 15;
const STEEP = -Math.cos(Math.PI / 6);

function foldSampling(ctrl: Vec3[]): SampledCurve {
  const rough = sampleCurve(ctrl, 0.5);
  return rough.points.length > 2000 ? sampleCurve(ctrl, rough.length / 2000) : rough;
}

/** A tangent lying along the normal, or two tangents close along the arc pointing opposite ways. */
function turnsBack(ctrl: Vec3[], normal: Vec3): boolean {
  const fine = sampleCurve(ctrl, 0.25);
  const flat = fine.tangents.map((t) => inPlane(t, normal));
  for (let i = 0; i < flat.length; i++) {
    if (dot(flat[i], flat[i]) < 0.25) return true;
    for (let j = i + 1; j < flat.length && fine.s[j] - fine.s[i] <= NEAR_ARC; j++) {
      if (dot(flat[i], flat[j]) < 0) return true;
    }
  }
  return false;
}

/** The fold test of both sides. */
export function foldTest(ctrl: Vec3[], normal: Vec3): FoldResult {
  const curve = foldSampling(ctrl);
  if (curve.length < 1) return { short: true, folds: { 1: false, [-1]: false } as Record<Side, boolean> };
  const both = { short: false, folds: { 1: true, [-1]: true } as Record<Side, boolean> };
  if (turnsBack(ctrl, normal)) return both;
  const folds = { 1: false, [-1]: false } as Record<Side, boolean>;
  for (let i = 0; i < curve.points.length; i++) {
    const s = curve.s[i];
    const raw = cross(sub(pointAt(curve, s + 1), pointAt(curve, s - 1)), normal);
    if (length(raw) < 0.05) return both;
    castOut(curve, normal, i, normalise(raw), folds);
    if (folds[1] && folds[-1]) break;
  }
  return { short: false, folds };
}

/** Casts the line through sample i along c against the far segments of the curve and marks the sides it folds. */
function castOut(curve: SampledCurve, normal: Vec3, i: number, c: Vec3, folds: Record<Side, boolean>): void {
  const a = curve.points[i];
  let nearestBelow = { g: -Infinity, factor: 0 };
  let nearestAbove = { g: Infinity, factor: 0 };
  for (let e = 0; e + 1 < curve.points.length; e++) {
    if (Math.abs(curve.s[e] - curve.s[i]) <= NEAR_ARC || Math.abs(curve.s[e + 1] - curve.s[i]) <= NEAR_ARC) continue;
    const p = sub(curve.points[e + 1], curve.points[e]);
    const m = dot(cross(c, p), normal);
    if (Math.abs(m) < 1e-12) continue;
    const toStart = sub(curve.points[e], a);
    const h = dot(cross(toStart, c), normal) / m;
    if (h < -1e-9 || h > 1 + 1e-9) continue;
    const g = dot(cross(toStart, p), normal) / m;
    if (g > -0.25) folds[1] = true;
    if (g < 0.25) folds[-1] = true;
    const factor = m / length(inPlane(p, normal));
    if (g < 0 && g >= -REACH && g > nearestBelow.g) nearestBelow = { g, factor };
    if (g > 0 && g <= REACH && g < nearestAbove.g) nearestAbove = { g, factor };
  }
  if (nearestBelow.factor < STEEP) folds[1] = true;
  if (nearestAbove.factor < STEEP) folds[-1] = true;
}

export type CurveStatus = 'unsaid' | 'short' | 'folds' | 'changed' | null;

/** What still has to be said about the cheek side of a curve; null when it is settled. */
export function curveStatus(curve: PanoCurve | null): CurveStatus {
  if (!curve || curve.ctrl.length < 2) return 'unsaid';
  const test = foldTest(curve.ctrl, curve.normal);
  if (test.short) return 'short';
  const side = sideInUse(curve);
  if (test.folds[side] && (curve.side !== undefined || test.folds[-side as Side])) return 'folds';
  if (curve.side === undefined) return 'unsaid';
  if (curve.told !== curve.ctrl) return 'changed';
  return null;
}

/** Whether the views may label the cheek and tongue sides. */
export function sideSettled(curve: PanoCurve | null): boolean {
  return curveStatus(curve) === null;
}

/** The message for a status; `withSettingsHint` adds where to fix a folding or short curve (settings panel). */
export function statusMessage(status: CurveStatus, withSettingsHint: boolean): string | null {
  const hint = withSettingsHint ? SETTINGS_SUFFIX : '';
  if (status === 'folds') return FOLDS_MESSAGE + hint;
  if (status === 'short') return SHORT_MESSAGE + hint;
  if (status === 'changed') return CHANGED_MESSAGE;
  return null;
}
