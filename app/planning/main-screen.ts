// The main screen, shown while a volume is open: the header with the workflow steps, the toolbar
// ("Layout", "Reset"), the side panel of the step, the grid of views and the error banner with "Dismiss".
// The main screen's keys: ArrowLeft and ArrowRight move along the curve by 1 mm (not while typing).

import '../views/view-grid.css';
import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { CaseState } from '../store/state';
import type { OverlayPainter } from '../views/overlay-scene';
import type { ImageEngine } from '../views/slice-pane-image';
import { isTyping } from '../views/slice-pane-pointer';
import { nudgeArc } from '../views/slice-pane-steps';
import { ViewGrid } from '../views/view-grid';
import type { ArchEngine } from './automatic-arch';
import { renderCprStep } from './cpr-step';
import { askChoice } from './main-screen-choice';
import { mountToolbar } from './main-screen-toolbar';
import { STEPS, asksForDesign, shownLayout, switchStepPatch } from './steps';

export const DESIGN_QUESTION = 'Which design do you want to work on?';

export interface MainScreenDeps {
  store: CaseStore;
  settings: SettingsStore;
  engine: ImageEngine & ArchEngine;
  painter: OverlayPainter;
  /** The 3D view's element, placed by the layouts. */
  view3d(): HTMLElement;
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
  store.update(switchStepPatch(step));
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

/** The fields the side panel shows; it is rebuilt only when one of them changes. */
const panelKey = (state: CaseState): unknown[] => [state.step, state.curve, state.drawingArch, state.progress, state.panoHeight, state.arch];

function mountMainScreen(root: HTMLElement, deps: MainScreenDeps): () => void {
  const { store } = deps;
  const screen = make('section', 'main-screen');
  screen.id = 'main-screen';
  const header = stepHeader(root, store);
  const toolbar = mountToolbar(store);
  const panel = make('aside', 'main-panel');
  const grid = new ViewGrid({ ...deps });
  const banner = errorBanner(store);
  screen.append(header.element, toolbar.element, banner.element, panel, grid.element);
  root.append(screen);
  document.body.classList.add('main-screen-open');

  let shownPanel: unknown[] = [];
  const refresh = (state: CaseState) => {
    header.refresh(state);
    toolbar.refresh(state);
    banner.refresh(state);
    const { layout, view } = shownLayout(state);
    grid.show(layout, view);
    const key = panelKey(state);
    if (key.some((value, i) => value !== shownPanel[i])) {
      shownPanel = key;
      panel.hidden = state.step !== 'cpr';
      if (state.step === 'cpr') renderCprStep(panel, { store, engine: deps.engine, root });
      else panel.replaceChildren();
    }
  };
  const keys = (event: KeyboardEvent) => {
    if ((event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') || isTyping(event.target) || event.ctrlKey || event.metaKey) return;
    const state = store.read();
    if (state.ruler) return;
    const patch = nudgeArc(state, event.key === 'ArrowRight' ? 1 : -1);
    if (!patch) return;
    event.preventDefault();
    store.update(patch);
  };
  window.addEventListener('keydown', keys);
  refresh(store.read());
  const unsubscribe = store.subscribe(refresh);
  return () => {
    unsubscribe();
    window.removeEventListener('keydown', keys);
    grid.dispose();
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
