// The toolbar's "Save As" and "Exit": both wait until no wizard is open (the implant selection screen, a
// teeth set-up, a matching wizard, or any other interactive edit holding an undo group), since what such a
// wizard holds is not the plan yet.

import type { CaseStore } from '../store/case-store';
import { joinMessage } from '../store/messages';

export const EXIT_WIZARD_FIRST_TO_SAVE = 'Please exit the current wizard before saving.';
export const EXIT_WIZARD_FIRST_TO_EXIT = 'Please exit the current wizard before exit from project.';

/** Whether an interactive wizard is open. */
export function wizardOpen(store: CaseStore): boolean {
  const state = store.read();
  return state.library !== null || state.teethWizard !== null || state.meshPoints !== null || !store.history.isIdle();
}

/** Runs `act` unless a wizard is open, in which case the user is told `refusal`. */
function unlessWizard(store: CaseStore, refusal: string, act: () => void): void {
  if (wizardOpen(store)) store.update((state) => ({ error: joinMessage(state.error, refusal) }));
  else act();
}

/** "Save As": opens the plan menu. */
export const saveAs = (store: CaseStore, openMenu: () => void) => unlessWizard(store, EXIT_WIZARD_FIRST_TO_SAVE, openMenu);

/** "Exit": closes the case (autosave writes what is pending as the case closes). */
export const exitCase = (store: CaseStore, close: () => void) => unlessWizard(store, EXIT_WIZARD_FIRST_TO_EXIT, close);
