// Edits of the scan objects in the Data Import step: showing or hiding one, its colour and opacity, its
// object name, placing it at its original position or where another object is, and deleting it (its files
// then join the deleted ones, so that reopening the case doesn't bring it back). Every change of name,
// placement or the list is one undo step.

import type { CaseStore } from '../store/case-store';
import { fileNamesOf } from '../store/history';
import type { ScanObject, Vec3 } from '../store/objects';
import type { CaseState } from '../store/state';
import { IDENTITY_MATRIX } from './scan-objects';

export const DELETE_LABEL = 'Delete Object';
export const KEEP_ORIGINAL = 'Keep original position';
export const OBJECT_NAME_LABEL = 'Object Name';
export const sameAsLabel = (name: string) => `Same as: ${name}`;

/** The deleted-file list once `gone` left the case and `remaining` stayed: files no object uses any more join it. */
export function removedWith(state: CaseState, gone: readonly ScanObject[], remaining: readonly ScanObject[]): string[] {
  const stillUsed = new Set(remaining.flatMap(fileNamesOf));
  const names = new Set(state.removedSources);
  for (const name of gone.flatMap(fileNamesOf)) if (!stillUsed.has(name)) names.add(name);
  return [...names];
}

/** Replaces one object by the changed copy `change` makes of it. */
function changeScan(store: CaseStore, id: string, change: (scan: ScanObject) => ScanObject): void {
  store.update((state) => ({ scans: state.scans.map((scan) => (scan.id === id ? change(scan) : scan)) }));
}

export function deleteScan(store: CaseStore, id: string): void {
  const state = store.read();
  const gone = state.scans.filter((scan) => scan.id === id);
  if (gone.length === 0) return;
  const scans = state.scans.filter((scan) => scan.id !== id);
  store.history.markUndo(DELETE_LABEL);
  store.update({ scans, removedSources: removedWith(state, gone, scans), selectedScan: state.selectedScan === id ? null : state.selectedScan });
}

export const showScan = (store: CaseStore, id: string, visible: boolean) => changeScan(store, id, (scan) => ({ ...scan, visible }));

export const colourScan = (store: CaseStore, id: string, color: Vec3) => changeScan(store, id, (scan) => ({ ...scan, color }));

export const fadeScan = (store: CaseStore, id: string, opacity: number) =>
  changeScan(store, id, (scan) => ({ ...scan, opacity: Math.min(Math.max(opacity, 0), 1) }));

export function nameScanType(store: CaseStore, id: string, type: string): void {
  store.history.markUndo(OBJECT_NAME_LABEL);
  changeScan(store, id, (scan) => ({ ...scan, type: type.slice(0, 60) }));
}

/** A placement set by hand: no residual or coverage goes with it. */
function placed(scan: ScanObject, matrix: readonly number[]): ScanObject {
  const { coverage: _coverage, ...rest } = scan;
  return { ...rest, matrix: [...matrix], delta: null };
}

/** "Keep original position": the object stays in its file's own coordinates. */
export function keepOriginalPosition(store: CaseStore, id: string): void {
  store.history.markUndo(KEEP_ORIGINAL);
  changeScan(store, id, (scan) => placed(scan, IDENTITY_MATRIX));
}

/** "Same as: {object}": the object takes the other's placement; nothing happens while that one has none. */
export function sameAs(store: CaseStore, id: string, other: string): void {
  const model = store.read().scans.find((scan) => scan.id === other);
  if (!model?.matrix) return;
  const matrix = model.matrix;
  store.history.markUndo(sameAsLabel(model.name));
  changeScan(store, id, (scan) => placed(scan, matrix));
}
