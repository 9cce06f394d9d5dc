// The planning application's case side: the store's autosave, the open-CBCT flow on the engine, and the
// start screen, put together once when the page starts.

import { engineOps } from '../engine-client';
import { appMode, autosave, caseStore, caseTable, planCodec, userSettings } from '../store';
import type { VolumeDescription } from '../store/state';
import { askHalfResolution } from './half-resolution-dialog';
import type { CaseEngine } from './open-case';
import { createFileOpener } from './open-files';
import type { HeaderAnswer } from './resolution';
import { findSample } from './sample-case';
import { mountStartScreen } from './start-screen';
import { mountView3dWhenOpen } from '../views/mount-view3d';
import { overlayPainter } from '../views/overlays';
import { mountMainScreenWhenOpen } from './main-screen';

/** The engine operations the open flow uses, with the answers' shapes it reads. */
const caseEngine: CaseEngine = {
  reset: () => engineOps.reset(),
  dicomHeaders: (heads) => engineOps.dicomHeaders(heads) as Promise<HeaderAnswer[]>,
  dicomBin: (factor) => engineOps.dicomBin(factor),
  addDicom: (bytes) => engineOps.addDicom(bytes),
  buildVolume: () => engineOps.buildVolume() as unknown as Promise<VolumeDescription>,
  isosurface: (iso, stride) => engineOps.isosurface(iso, stride),
};

declare global {
  interface Window {
    /** The case store, for the browser tests to read what the page shows. */
    __veltraneStore?: typeof caseStore;
  }
}

export function startCaseApp(root: HTMLElement): void {
  const opener = createFileOpener({
    mode: appMode,
    store: caseStore,
    engine: caseEngine,
    keeper: caseTable,
    codec: planCodec,
    settings: () => userSettings.settings(),
    askHalfResolution: () => askHalfResolution(root),
  });
  autosave.startAutosave();
  window.__veltraneStore = caseStore;
  // A page opened on a patient's record shows the record screen instead.
  if (appMode.kind === 'local') mountStartScreen(root, { store: caseStore, opener, sample: findSample() });
  const view3d = mountView3dWhenOpen(root, caseStore, engineOps);
  mountMainScreenWhenOpen(root, {
    store: caseStore, settings: userSettings, engine: engineOps, painter: overlayPainter, view3d: () => view3d().element,
  });
}
