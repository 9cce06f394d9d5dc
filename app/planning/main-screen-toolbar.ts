// The main screen's toolbar: "Layout" (the layouts, with the view of the full-screen one; unavailable in
// the steps with a fixed layout), "Reset", which puts the views back on the curve, unturned and fitted to
// their panes, "W/L", the grey-level drag mode of the 2D views (on while pressed; Escape ends it too),
// "Ruler" (the measuring tools), "Undo {label}" / "Redo {label}" of the plan's history, "Save As" (the plan
// menu) and "Exit".

import { mountRulerMenu } from '../measure/ruler-menu';
import type { CaseStore } from '../store/case-store';
import type { HistoryState } from '../store/history';
import type { CasePatch, CaseState } from '../store/state';
import { resetMprAngles } from '../views/navigation';
import { resetPanoOffsetPatch, unturnedMpr } from '../views/slab-menu-choices';
import { FULLSCREEN_VIEWS, LAYOUT_NAMES, layoutSettings } from '../views/view-grid-layouts';
import { chooseLayoutPatch, layoutChangeable, shownLayout } from './steps';

export const LAYOUT_FIXED_TITLE = "The layout can't be changed in this step.";

/** "Reset": turns, tilt, offsets and the orthogonal views' turns back to their start, every zoom and pan undone. */
export function resetViewsPatch(): CasePatch {
  return { ...resetMprAngles(), ...resetPanoOffsetPatch(), mprTurn: unturnedMpr(), axialOffset: 0, zoom: {} };
}

/** Choosing a layout (and for the full-screen layout its view) with the settings it brings. */
export function pickLayoutPatch(state: CaseState, layout: string, view?: string): CasePatch {
  return { ...layoutSettings(state, layout), ...chooseLayoutPatch(state, layout, view) };
}

function select(label: string, values: readonly string[]): { wrap: HTMLLabelElement; input: HTMLSelectElement } {
  const input = document.createElement('select');
  input.append(...values.map((value) => Object.assign(document.createElement('option'), { value, textContent: value })));
  const wrap = document.createElement('label');
  wrap.append(`${label} `, input);
  return { wrap, input };
}

/** Steps whose undo is not the plan's: VOI Settings undoes its sculpts, 3D Settings nothing. */
const OWN_UNDO_STEPS: ReadonlySet<string> = new Set(['voi', 'settings3d']);

/** Whether the plan's undo and redo act in a step. */
export const planHistoryIn = (step: string): boolean => !OWN_UNDO_STEPS.has(step);

/** The toolbar's undo and redo texts: "Undo {label}", or "Undo" alone for a step without a label. */
export function historyTexts(history: HistoryState): { undo: string; redo: string } {
  const text = (verb: string, label: string) => (label ? `${verb} ${label}` : verb);
  return { undo: text('Undo', history.undoLabel), redo: text('Redo', history.redoLabel) };
}

/** The undo and redo buttons, following the plan's history. */
function historyButtons(store: CaseStore): { elements: HTMLElement[]; refresh(state: CaseState): void; stop(): void } {
  const undo = Object.assign(document.createElement('button'), { type: 'button', className: 'main-undo' });
  const redo = Object.assign(document.createElement('button'), { type: 'button', className: 'main-redo' });
  undo.addEventListener('click', () => store.history.undo());
  redo.addEventListener('click', () => store.history.redo());
  const refresh = (state: CaseState) => {
    const history = store.history.state();
    const texts = historyTexts(history);
    const active = planHistoryIn(state.step);
    undo.textContent = texts.undo;
    redo.textContent = texts.redo;
    undo.disabled = !active || history.undo === 0;
    redo.disabled = !active || history.redo === 0;
  };
  const stop = store.history.subscribe(() => refresh(store.read()));
  return { elements: [undo, redo], refresh, stop };
}

/** The toolbar's commands on the case: "Save As" (the plan menu) and "Exit". */
export interface CaseCommands {
  saveAs(): void;
  exit(): void;
}

export function mountToolbar(
  store: CaseStore, commands: CaseCommands,
): { element: HTMLElement; refresh(state: CaseState): void; dispose(): void } {
  const element = Object.assign(document.createElement('div'), { className: 'main-toolbar' });
  element.setAttribute('role', 'toolbar');
  const layout = select('Layout', LAYOUT_NAMES);
  const view = select('View', Object.keys(FULLSCREEN_VIEWS));
  const reset = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Reset' });
  const greyDrag = Object.assign(document.createElement('button'), {
    type: 'button', textContent: 'W/L', title: 'Drag on a 2D view: right and left set the width, down and up the centre',
  });
  const ruler = mountRulerMenu(store);
  const history = historyButtons(store);
  const saveAs = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Save As', className: 'main-save-as' });
  const exit = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Exit', className: 'main-exit' });
  saveAs.addEventListener('click', () => commands.saveAs());
  exit.addEventListener('click', () => commands.exit());
  element.append(layout.wrap, view.wrap, reset, greyDrag, ruler.element, ...history.elements, saveAs, exit);
  layout.input.addEventListener('change', () => store.update((s) => pickLayoutPatch(s, layout.input.value, view.input.value)));
  view.input.addEventListener('change', () => store.update((s) => pickLayoutPatch(s, 'fullscreen', view.input.value)));
  reset.addEventListener('click', () => store.update(resetViewsPatch()));
  greyDrag.addEventListener('click', () => store.update((s) => ({ wlMode: !s.wlMode })));
  return {
    element,
    refresh: (state) => {
      const shown = shownLayout(state);
      const changeable = layoutChangeable(state.step);
      layout.input.value = shown.layout;
      view.input.value = shown.view;
      layout.input.disabled = !changeable;
      layout.wrap.title = changeable ? '' : LAYOUT_FIXED_TITLE;
      view.wrap.hidden = shown.layout !== 'fullscreen';
      greyDrag.setAttribute('aria-pressed', String(state.wlMode));
      ruler.refresh(state);
      history.refresh(state);
    },
    dispose: () => {
      history.stop();
      ruler.dispose();
    },
  };
}
