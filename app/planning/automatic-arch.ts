// The curve step's "Automatic" action: the engine finds the dental arch of the chosen jaw, and its
// points become the control points of the case's panoramic curve, ready for the user to adjust.
// An arch found with a confidence below 0.5 is installed all the same, marked uncertain so that the
// CPR Settings panel asks the user to check it until its points change. A failure puts the engine's
// sentence in the error line; a result for a case that has since closed is dropped.

import type { ArchValue, Vec3 } from '../engine-host/decoders';
import type { CaseStore } from '../store/case-store';
import { generationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { Jaw } from '../store/state';
import type { PanoCurve } from '../views/curve';

export interface ArchEngine {
  arch(maxilla: boolean, threshold?: number): Promise<ArchValue>;
}

export const FINDING_THE_ARCH = 'Finding the arch…';
export const UNCERTAIN_ARCH_MESSAGE = 'The automatic curve is uncertain: check it and move its points where needed.';
/** The engine's confidence below which its arch may run along part of the jaw only. */
export const UNCERTAIN_BELOW = 0.5;
const BONE_THRESHOLD = 1500;
const SAMPLES_PER_SEGMENT = 24;

export interface ArchCurve {
  ctrl: Vec3[];
  normal: Vec3;
  side: 1 | -1;
  /** The control points, when the engine was unsure of them. */
  uncertain?: Vec3[];
}

export type AutomaticArchOutcome = 'set' | 'failed' | 'superseded';

export async function automaticArch(store: CaseStore, engine: ArchEngine, jaw: Jaw): Promise<AutomaticArchOutcome> {
  const guard = generationGuard(store);
  store.update({ progress: FINDING_THE_ARCH });
  let found: ArchValue;
  try {
    found = await engine.arch(jaw === 'maxilla', BONE_THRESHOLD);
  } catch (failure) {
    if (!guard.holds()) return 'superseded';
    store.update((state) => ({ error: joinMessage(state.error, messageOf(failure)), progress: '' }));
    return 'failed';
  }
  if (!guard.holds()) return 'superseded';
  const curve = curveFromArch(found);
  store.update({
    arch: jaw, curve, s: curveLength(curve.ctrl) / 2, axialOffset: 0, drawingArch: true, progress: '',
  });
  return 'set';
}

/**
 * The engine's arch as a curve: its points as control points, the normal towards the head, side +1,
 * and marked uncertain when the engine's confidence is below 0.5.
 */
export function curveFromArch(found: ArchValue): ArchCurve {
  const n = found.planeNormal;
  const normal: Vec3 = n[2] < 0 ? [-n[0], -n[1], -n[2]] : [n[0], n[1], n[2]];
  const ctrl = found.points.map((p) => [p[0], p[1], p[2]] as Vec3);
  return { ctrl, normal, side: 1, ...(found.confidence < UNCERTAIN_BELOW ? { uncertain: ctrl } : {}) };
}

/** Whether the curve is an uncertain automatic arch whose points the user has not changed yet. */
export function isUncertainArch(curve: PanoCurve | null): boolean {
  return curve?.uncertain !== undefined && curve.uncertain === curve.ctrl;
}

/**
 * Length of the centripetal Catmull-Rom spline through the control points (ends doubled), each
 * segment taken as 24 chords: the length the views' sampled curve has.
 */
export function curveLength(ctrl: Vec3[]): number {
  if (ctrl.length < 2) return 0;
  const points = [ctrl[0], ...ctrl, ctrl[ctrl.length - 1]];
  let length = 0;
  let previous = ctrl[0];
  for (let i = 1; i + 2 < points.length; i++) {
    const segment = hermiteSegment(points[i - 1], points[i], points[i + 1], points[i + 2]);
    for (let k = 1; k <= SAMPLES_PER_SEGMENT; k++) {
      const next = segment(k / SAMPLES_PER_SEGMENT);
      length += Math.hypot(next[0] - previous[0], next[1] - previous[1], next[2] - previous[2]);
      previous = next;
    }
  }
  return length;
}

function hermiteSegment(p0: Vec3, p1: Vec3, p2: Vec3, p3: Vec3): (t: number) => Vec3 {
  const dist = (a: Vec3, b: Vec3) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  const c = Math.max(Math.sqrt(dist(p1, p0)), 1e-6);
  const l = Math.max(Math.sqrt(dist(p2, p1)), 1e-6);
  const u = Math.max(Math.sqrt(dist(p3, p2)), 1e-6);
  const m1 = [0, 1, 2].map((a) => ((p1[a] - p0[a]) / c - (p2[a] - p0[a]) / (c + l) + (p2[a] - p1[a]) / l) * l);
  const m2 = [0, 1, 2].map((a) => ((p2[a] - p1[a]) / l - (p3[a] - p1[a]) / (l + u) + (p3[a] - p2[a]) / u) * l);
  return (t) => {
    const h00 = 2 * t ** 3 - 3 * t ** 2 + 1, h10 = t ** 3 - 2 * t ** 2 + t;
    const h01 = -2 * t ** 3 + 3 * t ** 2, h11 = t ** 3 - t ** 2;
    return [0, 1, 2].map((a) => h00 * p1[a] + h10 * m1[a] + h01 * p2[a] + h11 * m2[a]) as Vec3;
  };
}
