// A case's life in the store: the record a newly opening case starts from, and closing the case.

import type { CaseStore } from './case-store';
import type { Settings } from './settings';
import { CASE_IDENTITY_FIELDS, FIELDS_RESET_ON_OPEN, pickFields, startState, type CasePatch, type CaseState } from './state';

export const READING_THE_CBCT = 'Reading the CBCT…';

/**
 * The fields a case starts with while it opens: its planning objects and views at their start values, the
 * user's default grey window, the previous case's identity cleared, and the generation moved on. The jaw,
 * step, 3D settings, tool, layout and bone level carry over.
 */
export function openingPatch(state: CaseState, settings: Settings): CasePatch {
  const start = startState();
  return {
    ...pickFields(start, FIELDS_RESET_ON_OPEN),
    ...pickFields(start, CASE_IDENTITY_FIELDS),
    window: { ...settings.defaultWindow },
    generation: state.generation + 1,
    status: 'loading',
    progress: READING_THE_CBCT,
  };
}

/** Starts opening a case: clears the undo history and resets the record (see `openingPatch`). */
export function beginOpening(store: CaseStore, settings: Settings): void {
  store.history.clearHistory();
  store.update((state) => openingPatch(state, settings));
}

/** Closes the case: every field back to its start value, the generation moved on. */
export function closeCase(store: CaseStore): void {
  store.history.clearHistory();
  store.update((state) => ({ ...startState(), generation: state.generation + 1 }));
}
