// The case store: the one record of the open case that every screen reads and every tool changes
// through `update`, with its subscribers and its undo history.

import { createUndoHistory, type UndoHistory } from './history';
import { startState, type CaseState, type CasePatch } from './state';

export type Listener = (state: CaseState, previous: CaseState) => void;
export type PatchOrFn = CasePatch | ((state: CaseState) => CasePatch);

export interface CaseStore {
  read(): CaseState;
  /** Shallow-merges the patch into a new record, settles the pending undo snapshot, tells subscribers. */
  update(patch: PatchOrFn): void;
  subscribe(listener: Listener): () => void;
  /** Resolves on the next update or history change. */
  nextChange(): Promise<void>;
  history: UndoHistory;
}

export function createCaseStore(initial: CaseState = startState()): CaseStore {
  let state = initial;
  let told = initial;
  let telling = false;
  const listeners = new Set<Listener>();
  const waiters: Array<() => void> = [];

  const wakeWaiters = () => {
    for (const wake of waiters.splice(0)) wake();
  };

  // An update made by a listener is told after the round in progress, so every listener sees every
  // record in the same order, each with the one it saw before.
  const tellListeners = () => {
    telling = true;
    while (told !== state) {
      const previous = told;
      told = state;
      for (const listener of [...listeners]) listener(told, previous);
    }
    telling = false;
  };

  const history = createUndoHistory({ read: () => state, update: (patch) => store.update(patch) });
  history.subscribe(wakeWaiters);

  const store: CaseStore = {
    read: () => state,
    update(patch) {
      const fields = typeof patch === 'function' ? patch(state) : patch;
      state = { ...state, ...fields };
      history.settle(state);
      if (telling) return;
      tellListeners();
      wakeWaiters();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    nextChange: () => new Promise<void>((resolve) => waiters.push(resolve)),
    history,
  };
  return store;
}

/** Calls `onChange` with the selected value whenever it changes (by identity); answers the unsubscribe. */
export function select<T>(store: CaseStore, selector: (state: CaseState) => T, onChange: (value: T) => void) {
  let current = selector(store.read());
  return store.subscribe((state) => {
    const value = selector(state);
    if (Object.is(value, current)) return;
    current = value;
    onChange(value);
  });
}
