// The application's one case store, its user settings, where its cases are kept and its autosave,
// made once when the page starts; the mode of the page is fixed by the address it was opened at.

import { createAutosave } from './autosave';
import { createCaseStore } from './case-store';
import { createMemoryCaseTable, storeFieldsCodec } from './keeper';
import { modeOf } from './mode';
import { createSettingsStore } from './settings';

function browserStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export const appMode = modeOf(window.location.search);
export const caseStore = createCaseStore();
export const userSettings = createSettingsStore(browserStorage());
export const caseTable = createMemoryCaseTable();
export const planCodec = storeFieldsCodec;
export const autosave = createAutosave({ store: caseStore, keeper: caseTable, codec: planCodec, page: window });

export const hasUnsavedWork = () => autosave.hasUnsavedWork();
export const flushSave = () => autosave.flushSave();
