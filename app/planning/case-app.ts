// The planning application's case side: the store's autosave, the open-CBCT flow on the engine with the
// scans read, kept and matched, the start screen with the cases kept on this computer, the case open last
// opened again, and the main screen with its plan menu ("Save As") and "Exit", put together once when the
// page starts.

import { engineOps, meshEdits } from '../engine-client';
import type { CaseLibrary } from '../library/case-library';
import { browserDownload, sha256Hex } from '../plan';
import { decodeTexture } from '../scans/textures';
import { appMode, autosave, caseKeeper, caseLibrary, caseStore, closeOpenCase, planCodec, userSettings } from '../store';
import { joinMessage } from '../store/messages';
import type { VolumeDescription } from '../store/state';
import { cross } from '../views/vec3';
import { askHalfResolution } from './half-resolution-dialog';
import type { ImportTools } from './import-step';
import type { CaseEngine } from './open-case';
import { createFileOpener, type FileOpener } from './open-files';
import { openKeptCase, reopenLastCase } from './open-kept-case';
import { askChoice } from './main-screen-choice';
import { recentCases, type RecentCases } from './recent-cases';
import type { HeaderAnswer } from './resolution';
import { findSample } from './sample-case';
import { mountStartScreen } from './start-screen';
import { mountView3dWhenOpen } from '../views/mount-view3d';
import { overlayPainter } from '../views/overlays';
import { implantLooks, nerveColour, pinLooks } from '../views/plan-looks';
import type { View3d } from '../views/view3d';
import { createImplantSession } from './implant-session';
import { mountMainScreenWhenOpen } from './main-screen';
import type { CaseCommands } from './main-screen-toolbar';
import { openPlanMenu } from './plan-menu';
import { exitCase, saveAs } from './save-exit';

/** Reading scans into the engine, keeping their files with the case, matching and editing them. */
const scanTools: ImportTools = {
  reader: { engine: engineOps, decodeTexture, sha256: sha256Hex },
  engine: engineOps,
  edits: meshEdits,
  shelf: caseLibrary,
};

/** The engine operations the open flow uses, with the answers' shapes it reads. */
const caseEngine: CaseEngine = {
  reset: () => engineOps.reset(),
  dicomHeaders: (heads) => engineOps.dicomHeaders(heads) as Promise<HeaderAnswer[]>,
  dicomBin: (factor) => engineOps.dicomBin(factor),
  addDicom: (bytes) => engineOps.addDicom(bytes),
  buildVolume: () => engineOps.buildVolume() as unknown as Promise<VolumeDescription>,
  isosurface: (iso, stride) => engineOps.isosurface(iso, stride),
  editVolume: (edit, keep) => engineOps.editVolume(edit, keep),
};

declare global {
  interface Window {
    /** The case store, for the browser tests to read what the page shows. */
    __veltraneStore?: typeof caseStore;
    /** The case library on this computer, for the browser tests (local mode). */
    __veltraneLibrary?: CaseLibrary;
  }
}

/** The start screen's Recent cases, opening a case from its kept files. */
function recentCasesOf(root: HTMLElement, library: CaseLibrary, opener: FileOpener): RecentCases {
  return recentCases({
    library,
    open: (id) => void openKeptCase({ store: caseStore, library, opener }, id),
    confirmRemove: async (question) => (await askChoice(root, question, [{ label: 'Remove', value: 'remove' }])) === 'remove',
    tell: (message) => caseStore.update((state) => ({ error: joinMessage(state.error, message) })),
  });
}

/** The 3D view's right vector and normal (towards the viewer) while it is on screen, for nudges in it. */
function view3dAxes(view: View3d) {
  if (!view.element.isConnected) return null;
  const { right, up } = view.screenAxes();
  return { right, normal: cross(right, up) };
}

/** "Save As", the plan menu on the case library (versions and plan files), and "Exit". */
function caseCommands(root: HTMLElement, opener: FileOpener): CaseCommands {
  const menu = () => void openPlanMenu({
    root, store: caseStore, shelf: caseLibrary, library: caseLibrary, engine: engineOps, download: browserDownload,
    openFiles: (files) => opener.openFiles(files),
    scans: scanTools,
  });
  return { saveAs: () => saveAs(caseStore, menu), exit: () => exitCase(caseStore, closeOpenCase) };
}

export function startCaseApp(root: HTMLElement): void {
  const opener = createFileOpener({
    mode: appMode,
    store: caseStore,
    engine: caseEngine,
    keeper: caseKeeper,
    codec: planCodec,
    settings: () => userSettings.settings(),
    askHalfResolution: () => askHalfResolution(root),
    scans: scanTools,
  });
  autosave.startAutosave();
  window.__veltraneStore = caseStore;
  // A page opened on a patient's record shows the record screen instead.
  if (appMode.kind === 'local') {
    const recent = caseLibrary === null ? null : recentCasesOf(root, caseLibrary, opener);
    mountStartScreen(root, { store: caseStore, opener, sample: findSample(), recent, close: closeOpenCase });
  }
  if (caseLibrary !== null) {
    window.__veltraneLibrary = caseLibrary;
    void reopenLastCase({ store: caseStore, library: caseLibrary, opener });
  }
  const session = createImplantSession(root, caseStore, userSettings);
  const plan = { settings: userSettings, looks: { implants: implantLooks, pins: pinLooks, nerveColour }, placedDragEnded: () => session.report() };
  const view3d = mountView3dWhenOpen(root, caseStore, engineOps, plan);
  mountMainScreenWhenOpen(root, {
    store: caseStore, settings: userSettings, engine: engineOps, painter: overlayPainter, view3d: () => view3d().element,
    view3dAxes: () => view3dAxes(view3d()), session,
    sculptView: () => (view3d().element.isConnected ? view3d() : null), commands: caseCommands(root, opener), scans: scanTools,
  });
}
