// Autosave and the unsaved-work check: every change of a watched field is written 700 ms after the
// last one, at once when another case opens or the page goes away, and `hasUnsavedWork` says whether
// anything the user did is not yet where it is kept.

import type { CaseStore } from './case-store';
import type { CaseKeeper, PlanCodec } from './keeper';
import { joinMessage, messageOf } from './messages';
import type { CaseField, CaseState } from './state';

export const AUTOSAVE_DELAY_MS = 700;

export const WATCHED_FIELDS: readonly CaseField[] = [
  'caseId', 'status', 'arch', 'curve', 'implants', 'pins', 'nerves', 'scans', 's', 'axialOffset', 'window',
  'boneIso', 'layout', 'fullscreenView', 'stepLayouts', 'voiLayoutBefore', 'panoHeight', 'tool', 'report', 'tf',
  'measurements', 'waxups', 'toothMarkers', 'referencePlanes', 'design', 'modelDesign', 'aiAnswers',
];

export const NO_LONGER_IN_LIBRARY =
  "This case is no longer in this computer's library (removed in another window?), so changes aren't being saved. Open its files again to keep it.";

export interface Autosave {
  /** Starts watching the store and the page's hide event; answers the stop function. */
  startAutosave(): () => void;
  /** Writes now what the debounce would write later. */
  flushSave(): Promise<void>;
  hasUnsavedWork(): boolean;
  /** An operation holds results not yet saved until it calls the answered release function. */
  holdUnsaved(): () => void;
  /** A design's helper mesh became kept with the case: the plan changes although no field did. */
  meshKept(): void;
}

export interface AutosaveOptions {
  store: CaseStore;
  keeper: CaseKeeper;
  codec: PlanCodec;
  /** Where "pagehide" arrives (the window in the application). */
  page: EventTarget;
  now?: () => number;
}

interface Watched {
  values: unknown[];
  keptMeshes: number;
}

export function createAutosave({ store, keeper, codec, page, now = Date.now }: AutosaveOptions): Autosave {
  let keptMeshes = 0;
  let pending: CaseState | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let writesInFlight = 0;
  let notKept = false;
  let holds = 0;

  const watchedOf = (state: CaseState): Watched => ({
    values: [...WATCHED_FIELDS.map((field) => state[field]), state.volume?.edits],
    keptMeshes,
  });
  const sameWatched = (a: Watched, b: Watched) =>
    a.keptMeshes === b.keptMeshes && a.values.every((value, i) => Object.is(value, b.values[i]));

  let lastWatched = watchedOf(store.read());

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const tell = (caseId: string, message: string) => {
    if (store.read().caseId === caseId) store.update((state) => ({ error: joinMessage(state.error, message) }));
  };

  const planToWrite = (state: CaseState) => {
    const plan = codec.write(state);
    if (plan === null || state.status !== 'ready') return null;
    if (state.caseId === null) {
      notKept = true;
      return null;
    }
    return { caseId: state.caseId, plan };
  };

  const write = async (state: CaseState) => {
    const target = planToWrite(state);
    if (target === null) return;
    const at = now();
    const watchedWritten = watchedOf(state);
    writesInFlight += 1;
    try {
      const outcome = await keeper.writePlan(target.caseId, target.plan, at);
      if (outcome === 'gone') {
        notKept = true;
        tell(target.caseId, NO_LONGER_IN_LIBRARY);
        return;
      }
      notKept = false;
      if (outcome === 'written' && sameWatched(watchedWritten, watchedOf(store.read()))) {
        store.update({ savedAt: at });
      }
    } catch (failure) {
      notKept = true;
      tell(target.caseId, `Couldn't save the plan on this computer: ${messageOf(failure)}`);
    } finally {
      writesInFlight -= 1;
    }
  };

  const writePending = () => {
    cancelTimer();
    const state = pending;
    pending = null;
    return state === null ? Promise.resolve() : write(state);
  };

  const changed = (state: CaseState, previous: CaseState) => {
    const watched = watchedOf(state);
    if (sameWatched(watched, lastWatched)) return;
    lastWatched = watched;
    if (state.caseId !== previous.caseId) {
      cancelTimer();
      pending = null;
      void write(previous);
      notKept = false;
      keeper.caseOpened(state.caseId);
      return;
    }
    pending = state;
    if (state.savedAt !== null) store.update({ savedAt: null });
    cancelTimer();
    timer = setTimeout(() => void writePending(), AUTOSAVE_DELAY_MS);
  };

  const pageHidden = () => {
    cancelTimer();
    const state = pending;
    pending = null;
    const target = state === null ? null : planToWrite(state);
    if (target === null) return;
    if (!keeper.writePlanOnHide(target.caseId, target.plan, now())) void write(state as CaseState);
  };

  return {
    startAutosave() {
      lastWatched = watchedOf(store.read());
      const unsubscribe = store.subscribe(changed);
      page.addEventListener('pagehide', pageHidden);
      return () => {
        unsubscribe();
        page.removeEventListener('pagehide', pageHidden);
        cancelTimer();
      };
    },
    flushSave: writePending,
    hasUnsavedWork: () =>
      holds > 0 ||
      store.read().aiAnswers.length > 0 ||
      pending !== null ||
      writesInFlight > 0 ||
      notKept ||
      keeper.busy(),
    holdUnsaved() {
      holds += 1;
      let released = false;
      return () => {
        if (!released) holds -= 1;
        released = true;
      };
    },
    meshKept() {
      keptMeshes += 1;
      const state = store.read();
      changed(state, state);
    },
  };
}
