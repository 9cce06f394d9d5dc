// Snapshot undo history over the planning fields: a pending snapshot taken before a change and pushed
// only when the change happens, at most 200 undo steps, labels, and groups that bracket an interactive
// edit which may still be cancelled.

import { UNDOABLE_FIELDS, type CaseField, type CasePatch, type CaseState, type ScanObject } from './state';

export const UNDO_LIMIT = 200;

export interface Snapshot {
  values: CasePatch;
  label: string;
}

export interface HistoryState {
  undo: number;
  redo: number;
  undoLabel: string;
  redoLabel: string;
}

export interface UndoHistory {
  /** Takes the pending snapshot of the undoable fields plus `extraKeys`, to be pushed by the next change. */
  markUndo(label?: string, extraKeys?: readonly CaseField[]): void;
  /** Pushes the pending snapshot when one of its fields differs from `state`; the store calls it. */
  settle(state: CaseState): void;
  beginGroup(label: string): void;
  endGroup(commit: boolean, dropDuplicate: boolean): void;
  undo(): void;
  redo(): void;
  clearHistory(): void;
  state(): HistoryState;
  subscribe(listener: () => void): () => void;
  /** No group is open and no CAD edit holds its own before-state. */
  isIdle(): boolean;
  /** Listens for undo and redo, after which tools drop their interaction state. */
  onUndone(listener: () => void): () => void;
}

interface StoreAccess {
  read(): CaseState;
  update(patch: CasePatch): void;
}

function snapshotOf(state: CaseState, fields: readonly CaseField[], label: string): Snapshot {
  const values: Record<string, unknown> = {};
  for (const field of fields) values[field] = state[field];
  return { values: values as CasePatch, label };
}

function fieldsOf(snapshot: Snapshot): CaseField[] {
  return Object.keys(snapshot.values) as CaseField[];
}

function differs(snapshot: Snapshot, state: CaseState): boolean {
  return fieldsOf(snapshot).some((field) => !Object.is(snapshot.values[field], state[field]));
}

function sameValues(a: Snapshot, b: Snapshot): boolean {
  return fieldsOf(a).every((field) => field in b.values && Object.is(a.values[field], b.values[field]));
}

/** The files a scan object uses: the one it was read from and its texture's. */
export function fileNamesOf(scan: ScanObject): string[] {
  const texture = scan.texture;
  const textures = Array.isArray(texture) ? texture : typeof texture === 'string' ? [texture] : [];
  return [scan.source, ...textures].filter((name): name is string => typeof name === 'string' && name !== '');
}

/**
 * The deleted-file list after an undo: files of the scans the undo takes away join the list (unless a
 * restored scan still uses them) and files used by the restored scans leave it.
 */
export function removedSourcesAfterUndo(current: CaseState, restored: CasePatch): string[] {
  const restoredScans = restored.scans ?? current.scans;
  const restoredIds = new Set(restoredScans.map((scan) => scan.id));
  const stillUsed = new Set(restoredScans.flatMap(fileNamesOf));
  const goneScans = current.scans.filter((scan) => !restoredIds.has(scan.id));
  const names = new Set([...(restored.removedSources ?? []), ...current.removedSources]);
  for (const name of goneScans.flatMap(fileNamesOf)) names.add(name);
  for (const name of stillUsed) names.delete(name);
  return [...names];
}

/** Interaction state that cannot outlive the objects an undo or redo takes away. */
function interactionCleanup(state: CaseState, values: CasePatch): CasePatch {
  const scans = values.scans ?? state.scans;
  const scanIds = new Set(scans.map((scan) => scan.id));
  const nerves = values.nerves ?? state.nerves;
  const patch: CasePatch = {
    moving: state.moving.filter((id) => scanIds.has(id)),
    selected: null,
    selectedPin: null,
  };
  if (state.selectedScan !== null && !scanIds.has(state.selectedScan)) patch.selectedScan = null;
  if (state.drawingNerve !== null && !nerves.some((nerve) => nerve.id === state.drawingNerve)) {
    patch.drawingNerve = null;
    patch.pickedPoint = null;
  }
  return patch;
}

export function createUndoHistory(store: StoreAccess): UndoHistory {
  let undoList: Snapshot[] = [];
  let redoList: Snapshot[] = [];
  let pending: Snapshot | null = null;
  let anchor: number | null = null;
  let redoBeforeGroup: Snapshot[] = [];
  const listeners = new Set<() => void>();
  const undoneListeners = new Set<() => void>();

  const changed = () => {
    for (const listener of [...listeners]) listener();
  };

  const push = (snapshot: Snapshot) => {
    undoList.push(snapshot);
    if (undoList.length <= UNDO_LIMIT) return;
    if (anchor === 1) {
      undoList.splice(1, 1);
      return;
    }
    undoList.shift();
    if (anchor !== null) anchor -= 1;
  };

  const apply = (snapshot: Snapshot, withRemovedSources: boolean) => {
    const state = store.read();
    const values: CasePatch = { ...snapshot.values };
    if (withRemovedSources) values.removedSources = removedSourcesAfterUndo(state, snapshot.values);
    pending = null;
    store.update({ ...values, ...interactionCleanup(state, values) });
    for (const listener of [...undoneListeners]) listener();
  };

  const history: UndoHistory = {
    markUndo(label = '', extraKeys = []) {
      const fields = [...new Set([...UNDOABLE_FIELDS, ...extraKeys])];
      pending = snapshotOf(store.read(), fields, label);
    },
    settle(state) {
      if (pending === null || !differs(pending, state)) return;
      push(pending);
      pending = null;
      redoList = [];
      changed();
    },
    beginGroup(label) {
      pending = null;
      push(snapshotOf(store.read(), UNDOABLE_FIELDS, label));
      redoBeforeGroup = redoList;
      redoList = [];
      anchor = undoList.length;
      changed();
    },
    endGroup(commit, dropDuplicate) {
      if (anchor === null) return;
      const start = anchor - 1;
      const startSnapshot = undoList[start];
      if (!commit || !differs(startSnapshot, store.read())) {
        undoList = undoList.slice(0, start);
        redoList = redoBeforeGroup;
      } else {
        if (!dropDuplicate) undoList = undoList.slice(0, anchor);
        else if (undoList.length > anchor && sameValues(startSnapshot, undoList[anchor])) undoList.splice(start, 1);
        redoList = [];
      }
      anchor = null;
      redoBeforeGroup = [];
      changed();
    },
    undo() {
      if (undoList.length <= (anchor ?? 0)) return;
      const snapshot = undoList.pop() as Snapshot;
      redoList.push(snapshotOf(store.read(), fieldsOf(snapshot), snapshot.label));
      apply(snapshot, true);
      changed();
    },
    redo() {
      const snapshot = redoList.pop();
      if (snapshot === undefined) return;
      push(snapshotOf(store.read(), fieldsOf(snapshot), snapshot.label));
      apply(snapshot, false);
      changed();
    },
    clearHistory() {
      undoList = [];
      redoList = [];
      pending = null;
      anchor = null;
      redoBeforeGroup = [];
      changed();
    },
    state: () => ({
      undo: undoList.length - (anchor ?? 0),
      redo: redoList.length,
      undoLabel: undoList.length > (anchor ?? 0) ? undoList[undoList.length - 1].label : '',
      redoLabel: redoList.length > 0 ? redoList[redoList.length - 1].label : '',
    }),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    isIdle: () => anchor === null && store.read().cadBefore === null,
    onUndone(listener) {
      undoneListeners.add(listener);
      return () => undoneListeners.delete(listener);
    },
  };
  return history;
}
