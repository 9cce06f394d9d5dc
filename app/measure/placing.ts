// Placing, finishing and editing measurements as changes of the case: the tool chosen and ended, a point
// added (a point closer than 0.2 mm to the one before is ignored; a 2D view other than the panoramic
// gives its plane's normal), a region or annotation finished by a right click, the text of an annotation
// or landmark, a point moved, measurements shown, hidden, deleted and cleared. Each answer says whether it
// changes the plan, which the commands make one undo step.

import type { Measurement, MeasurementKind, Vec3 } from '../store/objects';
import type { CasePatch, CaseState } from '../store/state';
import { stepInfo } from '../planning/steps';
import { length, sub } from '../views/vec3';
import { KINDS, ROI_MIN_POINTS, isCadStep } from './kinds';
import { defaultName } from './names';
import { activeKind, pendingOf, rulerOf, withRuler, type MeasureView, type Pending } from './ruler';
import { inStep } from './visibility';

/** Points closer than this to the point before are ignored, mm. */
export const MIN_POINT_GAP = 0.2;
/** The longest text an annotation or landmark keeps. */
export const TEXT_LIMIT = 500;

/** A change of the case, and whether it changes the plan (an undo step) or only the tool's state. */
export interface Change {
  patch: CasePatch;
  changesPlan: boolean;
}

const toolOnly = (patch: CasePatch): Change => ({ patch, changesPlan: false });

export function startToolPatch(state: CaseState, kind: MeasurementKind): CasePatch {
  return { tool: 'measure', ruler: withRuler(state, { kind, pending: null, hover: null }) };
}

/** Ends the tool: the step's own tool again, the unfinished measurement dropped. */
export function endToolPatch(state: CaseState): CasePatch {
  return { tool: stepInfo(state.step)?.tool ?? 'implants', ruler: withRuler(state, { kind: null, pending: null, hover: null }) };
}

const tooClose = (points: readonly Vec3[], point: Vec3): boolean =>
  points.length > 0 && length(sub(point, points[points.length - 1])) < MIN_POINT_GAP;

/** The measurement being placed in `view`: the unfinished one made there, else a new one. */
function placingIn(state: CaseState, kind: MeasurementKind, view: MeasureView, newId: () => string): Pending {
  const pending = pendingOf(state);
  if (pending && pending.view === view && pending.kind === kind) return pending;
  return { id: newId(), view, kind, points: [], cad: isCadStep(state.step), asking: false };
}

export function measurementOf(pending: Pending, text?: string): Measurement {
  const measurement: Measurement = { id: pending.id, kind: pending.kind, view: pending.view, points: pending.points };
  if (text) measurement.text = text;
  if (pending.cad) measurement.cad = true;
  if (pending.normal) measurement.normal = pending.normal;
  return measurement;
}

function storeChange(state: CaseState, pending: Pending, text?: string): Change {
  return {
    patch: { measurements: [...state.measurements, measurementOf(pending, text)], ruler: withRuler(state, { pending: null, hover: null }) },
    changesPlan: true,
  };
}

/** The measurement with its points: stored, asking for its text, or still being placed. */
function placed(state: CaseState, pending: Pending, complete: boolean): Change {
  if (!complete) return toolOnly({ ruler: withRuler(state, { pending }) });
  if (KINDS[pending.kind].needsText) return toolOnly({ ruler: withRuler(state, { pending: { ...pending, asking: true } }) });
  return storeChange(state, pending);
}

/** Where the point would go, or null when no tool places one (or the point is too close to the last). */
function grown(state: CaseState, view: MeasureView, point: Vec3, normal: Vec3 | undefined, newId: () => string): Pending | null {
  const kind = activeKind(state);
  if (!kind || pendingOf(state)?.asking) return null;
  const pending = placingIn(state, kind, view, newId);
  if (tooClose(pending.points, point)) return null;
  const kept = view === 'pano' || view === '3d' ? undefined : normal;
  return { ...pending, points: [...pending.points, point], ...(kept ? { normal: kept } : {}) };
}

/** A left click at `point` of `view` (with the view plane's normal); null when it does nothing. */
export function addPoint(state: CaseState, view: MeasureView, point: Vec3, normal?: Vec3, newId: () => string = () => crypto.randomUUID()): Change | null {
  const pending = grown(state, view, point, normal, newId);
  if (!pending) return null;
  const needed = KINDS[pending.kind].points;
  return placed(state, pending, needed !== null && pending.points.length >= needed);
}

/**
 * A right click at `point`: it finishes a region, adding the point, when that makes at least three points
 * (with fewer it does nothing), and an annotation at the point (with one point it has no arrow).
 */
export function finishAt(state: CaseState, view: MeasureView, point: Vec3, normal?: Vec3, newId: () => string = () => crypto.randomUUID()): Change | null {
  const kind = activeKind(state);
  if (kind !== 'roi' && kind !== 'annotation') return null;
  const pending = grown(state, view, point, normal, newId);
  if (!pending) return null;
  if (kind === 'roi') return pending.points.length >= ROI_MIN_POINTS ? storeChange(state, pending) : null;
  return placed(state, pending, true);
}

/**
 * The text asked for: the trimmed text ("OK"), or none (null: "Cancel", Escape, the close button); an
 * annotation made outside Teeth Setup left without text is named by its default name.
 */
export function setText(state: CaseState, text: string | null): Change | null {
  const pending = pendingOf(state);
  if (!pending?.asking) return null;
  const trimmed = (text ?? '').trim().slice(0, TEXT_LIMIT);
  const named = pending.kind === 'annotation' && !pending.cad && trimmed === '' ? defaultName(state.measurements, pending) : trimmed;
  return storeChange(state, pending, named);
}

const replaced = (state: CaseState, id: string, change: (m: Measurement) => Measurement): Measurement[] =>
  state.measurements.map((m) => (m.id === id ? change(m) : m));

export function movePoint(state: CaseState, id: string, index: number, point: Vec3): CasePatch | null {
  const measurement = state.measurements.find((m) => m.id === id);
  if (!measurement || index < 0 || index >= measurement.points.length) return null;
  return { measurements: replaced(state, id, (m) => ({ ...m, points: m.points.map((p, i) => (i === index ? point : p)) })) };
}

/** Shows or hides the measurements of the list; null when none changes. */
export function setHidden(state: CaseState, ids: readonly string[], hidden: boolean): CasePatch | null {
  const changing = state.measurements.filter((m) => ids.includes(m.id) && !!m.hidden !== hidden);
  if (changing.length === 0) return null;
  const flip = (m: Measurement): Measurement => {
    if (hidden) return { ...m, hidden: true };
    const { hidden: _shown, ...rest } = m;
    return rest;
  };
  return { measurements: state.measurements.map((m) => (changing.includes(m) ? flip(m) : m)) };
}

export function deleteMeasurement(state: CaseState, id: string): CasePatch | null {
  const kept = state.measurements.filter((m) => m.id !== id);
  return kept.length === state.measurements.length ? null : { measurements: kept };
}

/**
 * "Clear All Measurements" (or "… Except Annotation"): the step's measurements go, with the unfinished
 * one; it changes the plan when something was removed.
 */
export function clearMeasurements(state: CaseState, keepAnnotations: boolean): Change | null {
  const removed = (m: Measurement) => inStep(m, state.step) && !(keepAnnotations && m.kind === 'annotation');
  const kept = state.measurements.filter((m) => !removed(m));
  const dropsPending = rulerOf(state).pending !== null;
  if (kept.length === state.measurements.length && !dropsPending) return null;
  const ruler = withRuler(state, { pending: null, hover: null });
  if (kept.length === state.measurements.length) return toolOnly({ ruler });
  return { patch: { measurements: kept, ruler }, changesPlan: true };
}
