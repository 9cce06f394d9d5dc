// Opening a case kept on this computer: its files are read back from the case library and opened as the
// case, at the resolution its plan was made at, and the plan comes back with it. At start the case open
// last opens again this way.

import type { CaseLibrary } from '../library/case-library';
import type { CaseStore } from '../store/case-store';
import { generationGuard } from '../store/generation';
import { keptAsFile } from '../store/keeper';
import { joinMessage, messageOf } from '../store/messages';
import type { FileOpener } from './open-files';

export const OPENING_THE_CASE = 'Opening the case…';
export const FILES_GONE = "This case's files are no longer on this computer. Open them again.";

export interface KeptCaseOpening {
  store: CaseStore;
  library: Pick<CaseLibrary, 'caseFiles' | 'reducedFactor' | 'lastCase' | 'setLastCase'>;
  opener: FileOpener;
}

function tell(store: CaseStore, message: string) {
  store.update((state) => ({ progress: '', error: joinMessage(state.error, message) }));
}

/** Opens the case kept under `id`; nothing happens when another case opened (or this one closed) meanwhile. */
export async function openKeptCase({ store, library, opener }: KeptCaseOpening, id: string): Promise<void> {
  const guard = generationGuard(store);
  store.update({ progress: OPENING_THE_CASE });
  try {
    const [kept, factor] = await Promise.all([library.caseFiles(id), library.reducedFactor(id)]);
    if (!guard.holds()) return;
    if (kept.length > 0) return await opener.openKept(kept.map(keptAsFile), factor);
    // Nothing left to open: the next start shouldn't try again.
    if (library.lastCase() === id) library.setLastCase(null);
    tell(store, FILES_GONE);
  } catch (failure) {
    if (guard.holds()) tell(store, messageOf(failure));
  }
}

/** Opens the case open last, when there is one. */
export async function reopenLastCase(opening: KeptCaseOpening): Promise<void> {
  const id = opening.library.lastCase();
  if (id !== null) await openKeptCase(opening, id);
}
