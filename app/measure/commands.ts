// The measuring commands on the case store: each change of the plan is one undo step with its label
// ("Add Measurement", "Move Measurement", "Delete Measurement", "Show Measurement", "Hide Measurement");
// changes of the tool alone (a point of an unfinished measurement, the tool chosen or ended) are not.

import type { CaseStore } from '../store/case-store';
import type { Measurement, MeasurementKind, Vec3 } from '../store/objects';
import { goToPatch } from './go-to';
import {
  addPoint, clearMeasurements, deleteMeasurement, endToolPatch, finishAt, movePoint, setHidden, setText, startToolPatch,
  type Change,
} from './placing';
import { rulerOf, withRuler, type MeasureView } from './ruler';
import { stepMeasurements } from './visibility';

export const ADD_LABEL = 'Add Measurement';
export const MOVE_LABEL = 'Move Measurement';
export const DELETE_LABEL = 'Delete Measurement';
export const SHOW_LABEL = 'Show Measurement';
export const HIDE_LABEL = 'Hide Measurement';

function commit(store: CaseStore, change: Change | null, label: string): boolean {
  if (!change) return false;
  if (change.changesPlan) store.history.markUndo(label);
  store.update(change.patch);
  return true;
}

export const startTool = (store: CaseStore, kind: MeasurementKind): void => store.update((state) => startToolPatch(state, kind));

export const endTool = (store: CaseStore): void => store.update(endToolPatch);

/** A left click on a view while measuring; false when it placed nothing. */
export const placePoint = (store: CaseStore, view: MeasureView, point: Vec3, normal?: Vec3): boolean =>
  commit(store, addPoint(store.read(), view, point, normal), ADD_LABEL);

/** A right click on a view while measuring; false when it finished nothing. */
export const finishPoint = (store: CaseStore, view: MeasureView, point: Vec3, normal?: Vec3): boolean =>
  commit(store, finishAt(store.read(), view, point, normal), ADD_LABEL);

export const giveText = (store: CaseStore, text: string | null): boolean => commit(store, setText(store.read(), text), ADD_LABEL);

/** Where the pointer is on the view the unfinished measurement is placed in. */
export function hoverAt(store: CaseStore, view: MeasureView, at: Vec3 | null): void {
  const ruler = rulerOf(store.read());
  if (!at && !ruler.hover) return;
  store.update((state) => ({ ruler: withRuler(state, { hover: at ? { view, at } : null }) }));
}

/** The first step of a point's drag: the undo step it makes. */
export const beginPointMove = (store: CaseStore): void => store.history.markUndo(MOVE_LABEL);

export function movePointTo(store: CaseStore, id: string, index: number, point: Vec3): void {
  const patch = movePoint(store.read(), id, index, point);
  if (patch) store.update(patch);
}

export function moveLabel(store: CaseStore, id: string, offset: [number, number]): void {
  store.update((state) => ({ ruler: withRuler(state, { labels: { ...rulerOf(state).labels, [id]: offset } }) }));
}

export const clearAll = (store: CaseStore, keepAnnotations: boolean): boolean =>
  commit(store, clearMeasurements(store.read(), keepAnnotations), DELETE_LABEL);

export function removeMeasurement(store: CaseStore, id: string): void {
  const patch = deleteMeasurement(store.read(), id);
  if (patch) commit(store, { patch, changesPlan: true }, DELETE_LABEL);
}

export function showMeasurements(store: CaseStore, ids: readonly string[], shown: boolean): void {
  const patch = setHidden(store.read(), ids, !shown);
  if (patch) commit(store, { patch, changesPlan: true }, shown ? SHOW_LABEL : HIDE_LABEL);
}

/** The group's checkbox: all of the step's measurements shown or hidden as one undo step. */
export const showStepMeasurements = (store: CaseStore, shown: boolean): void =>
  showMeasurements(store, stepMeasurements(store.read().measurements, store.read().step).map((m) => m.id), shown);

export const goTo = (store: CaseStore, measurement: Measurement): void => store.update((state) => goToPatch(state, measurement));
