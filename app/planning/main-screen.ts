// The main screen, shown while a volume is open: the header with the workflow steps (changing step also ends
// the nerve drawing and drops nerves left without points), the toolbar ("Layout", "Reset", "W/L", "Ruler",
// "Undo …", "Redo …", "Save As", "Exit"), the side panel of the step, the grid of views (with the
// "Measurements" group over it) and the error banner with "Dismiss"; its keys (main-screen-keys). The
// collision report runs, forced, when a case becomes ready, after every implant drag, and when the nerves or
// scans change (a nerve drawn or found, a scan matched) — the implant commands run it themselves.

import '../views/view-grid.css';
import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { CaseState } from '../store/state';
import type { OverlayPainter } from '../views/overlay-scene';
import type { ImageEngine } from '../views/slice-pane-image';
import type { ViewAxes } from '../implants/moves';
import { scenePlaced } from '../views/plan-looks';
import { ViewGrid } from '../views/view-grid';
import type { ArchEngine } from './automatic-arch';
import { renderCprStep } from './cpr-step';
import type { ImplantSession } from './implant-session';
import { ImplantStep } from './implant-step';
import { ImportStep, type ImportTools } from './import-step';
import { askChoice } from './main-screen-choice';
import { mainScreenKeys, type PointedView } from './main-screen-keys';
import { mountToolbar, type CaseCommands } from './main-screen-toolbar';
import type { NerveEngine } from './nerve-detection';
import { drawNervePatch } from './nerve-edits';
import { NerveStep } from './nerve-step';
import { startMeasuring } from '../measure/session';
import type { MeasureEngine } from '../measure/roi-runner';
import { STEPS, asksForDesign, shownLayout, switchStepPatch } from './steps';
import { VoiStep, type SculptView } from './voi-step';
import type { VoiEngine } from '../voi/volume-edits';
import type { SegmentEngine } from '../segmentation/run';

export const DESIGN_QUESTION = 'Which design do you want to work on?';

export interface MainScreenDeps {
  store: CaseStore;
  settings: SettingsStore;
  engine: ImageEngine & ArchEngine & NerveEngine & MeasureEngine & SegmentEngine & VoiEngine;
  painter: OverlayPainter;
  /** The 3D view's element, placed by the layouts. */
  view3d(): HTMLElement;
  /** The 3D view's right vector and normal, for nudging in it. */
  view3dAxes(): ViewAxes | null;
  /** The 3D view while it is on screen, for sculpting the volume over it. */
  sculptView(): SculptView | null;
  session: ImplantSession;
  /** "Save As" and "Exit". */
  commands: CaseCommands;
  /** Reading, keeping and matching scans, for the Data Import step. */
  scans: ImportTools;
}

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

async function chooseStep(root: HTMLElement, store: CaseStore, id: string): Promise<void> {
  let step = id;
  if (asksForDesign(store.read(), id)) {
    const chosen = await askChoice(root, DESIGN_QUESTION, [{ label: 'Surgical Guide', value: 'guide' }, { label: 'Analogs Model', value: 'model' }]);
    if (chosen === null) return;
    step = chosen;
  }
  store.update((state) => ({ ...drawNervePatch(state, null), ...switchStepPatch(step) }));
}

function stepHeader(root: HTMLElement, store: CaseStore): { element: HTMLElement; refresh(state: CaseState): void } {
  const element = make('nav', 'main-steps');
  element.setAttribute('aria-label', 'Steps');
  const buttons = STEPS.map((step) => {
    const pick = Object.assign(make('button', 'main-step', step.label), { type: 'button' });
    pick.dataset.step = step.id;
    pick.addEventListener('click', () => void chooseStep(root, store, step.id));
    return pick;
  });
  element.append(...buttons);
  return {
    element,
    refresh: (state) => {
      const current = state.step === 'model' ? 'guide' : state.step;
      for (const pick of buttons) pick.setAttribute('aria-pressed', String(pick.dataset.step === current));
    },
  };
}

function errorBanner(store: CaseStore): { element: HTMLElement; refresh(state: CaseState): void } {
  const element = make('div', 'main-error');
  element.setAttribute('role', 'alert');
  const text = make('p', 'main-error-text');
  const dismiss = Object.assign(make('button', 'main-error-dismiss', 'Dismiss'), { type: 'button' });
  dismiss.addEventListener('click', () => store.update({ error: null }));
  element.append(text, dismiss);
  return {
    element,
    refresh: (state) => {
      element.hidden = !state.error;
      text.textContent = state.error ?? '';
    },
  };
}

/** The fields the CPR Settings panel shows; it is rebuilt only when one of them changes. */
const cprPanelKey = (state: CaseState): unknown[] => [state.step, state.curve, state.drawingArch, state.progress, state.panoHeight, state.arch];

/**
 * The side panel: the CPR Settings step's, rebuilt when it changes, and the Data Import, Nerve Settings and
 * Implant Planning steps', which follow the case themselves.
 */
function sidePanel(root: HTMLElement, deps: MainScreenDeps, voi: VoiStep): { element: HTMLElement; refresh(state: CaseState): void } {
  const element = make('aside', 'main-panel');
  const following: Record<string, { element: HTMLElement; refresh(state: CaseState): void }> = {
    implants: new ImplantStep({ store: deps.store, settings: deps.settings, session: deps.session }),
    nerves: new NerveStep({ store: deps.store, engine: deps.engine, root }),
    import: new ImportStep({ store: deps.store, settings: deps.settings, tools: deps.scans, segmenter: deps.engine }),
    voi,
  };
  let shown: unknown[] = [];
  const refresh = (state: CaseState) => {
    const own = following[state.step];
    element.hidden = state.step !== 'cpr' && !own;
    element.classList.toggle('implant-panel', state.step === 'implants');
    element.classList.toggle('nerve-panel', state.step === 'nerves');
    element.classList.toggle('import-panel', state.step === 'import');
    element.classList.toggle('voi-panel', state.step === 'voi');
    if (own) {
      shown = [];
      if (element.firstChild !== own.element) element.replaceChildren(own.element);
      own.refresh(state);
      return;
    }
    const key = cprPanelKey(state);
    if (key.every((value, i) => value === shown[i])) return;
    shown = key;
    if (state.step === 'cpr') renderCprStep(element, { store: deps.store, engine: deps.engine, root });
    else element.replaceChildren();
  };
  return { element, refresh };
}

/** Which view the pointer was over last. */
function followPointer(grid: ViewGrid): () => PointedView {
  let pointed: PointedView = null;
  grid.element.addEventListener('pointerover', (event) => {
    const target = event.target as Element | null;
    const pane = target?.closest<HTMLElement>('.slice-pane');
    if (pane?.dataset.view) pointed = pane.dataset.view as PointedView;
    else if (target?.closest('.view-3d')) pointed = '3d';
  });
  return () => pointed;
}

function mountMainScreen(root: HTMLElement, deps: MainScreenDeps): () => void {
  const { store, session } = deps;
  const screen = make('section', 'main-screen');
  screen.id = 'main-screen';
  const header = stepHeader(root, store);
  const toolbar = mountToolbar(store, deps.commands);
  const voi = new VoiStep({ store, engine: deps.engine, sculptView: deps.sculptView });
  const panel = sidePanel(root, deps, voi);
  const grid = new ViewGrid({
    ...deps,
    placedShown: (state) => scenePlaced(state, deps.settings.settings()),
    placedDragEnded: () => session.report(),
  });
  const banner = errorBanner(store);
  screen.append(header.element, toolbar.element, banner.element, panel.element, grid.element);
  const measuring = startMeasuring({ root, screen, store, engine: deps.engine });
  root.append(screen);
  document.body.classList.add('main-screen-open');

  const refresh = (state: CaseState) => {
    header.refresh(state);
    toolbar.refresh(state);
    banner.refresh(state);
    measuring.refresh(state);
    const { layout, view } = shownLayout(state);
    grid.show(layout, view);
    panel.refresh(state);
  };
  // Ahead of the views' own keys: a key the main screen acts on does not also step the view under the pointer.
  const keys = mainScreenKeys({
    store, settings: deps.settings, session, pointedView: followPointer(grid), view3dAxes: deps.view3dAxes,
    sculptUndo: (redo) => voi.undoSculpt(redo),
  });
  window.addEventListener('keydown', keys, { capture: true });
  refresh(store.read());
  const unsubscribe = store.subscribe((state, previous) => {
    refresh(state);
    if (state.nerves !== previous.nerves || state.scans !== previous.scans) session.report();
  });
  const unsubscribeSettings = deps.settings.subscribe(() => refresh(store.read()));
  session.report(true);
  return () => {
    unsubscribe();
    unsubscribeSettings();
    window.removeEventListener('keydown', keys, { capture: true });
    toolbar.dispose();
    grid.dispose();
    measuring.stop();
    screen.remove();
    document.body.classList.remove('main-screen-open');
  };
}

/** Shows the main screen while a volume is open, and takes it away when the case closes. */
export function mountMainScreenWhenOpen(root: HTMLElement, deps: MainScreenDeps): void {
  let unmount: (() => void) | null = null;
  const follow = (state: CaseState) => {
    const open = state.volume !== null && state.status === 'ready';
    if (open && !unmount) unmount = mountMainScreen(root, deps);
    else if (!open && unmount) {
      unmount();
      unmount = null;
    }
  };
  follow(deps.store.read());
  deps.store.subscribe(follow);
}
