// The main screen's toolbar: "Layout" (the layouts, with the view of the full-screen one; unavailable in
// the steps with a fixed layout), "Reset", which puts the views back on the curve, unturned and fitted to
// their panes, and "W/L", the grey-level drag mode of the 2D views (on while pressed; Escape ends it too).

import type { CaseStore } from '../store/case-store';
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

export function mountToolbar(store: CaseStore): { element: HTMLElement; refresh(state: CaseState): void } {
  const element = Object.assign(document.createElement('div'), { className: 'main-toolbar' });
  element.setAttribute('role', 'toolbar');
  const layout = select('Layout', LAYOUT_NAMES);
  const view = select('View', Object.keys(FULLSCREEN_VIEWS));
  const reset = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Reset' });
  const greyDrag = Object.assign(document.createElement('button'), {
    type: 'button', textContent: 'W/L', title: 'Drag on a 2D view: right and left set the width, down and up the centre',
  });
  element.append(layout.wrap, view.wrap, reset, greyDrag);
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
    },
  };
}
