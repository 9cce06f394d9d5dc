// The CPR Settings step's side panel: finding the arch automatically (asking for the jaw first while there
// is no curve, and saying when the engine was unsure of the curve it found), drawing the curve by points on
// the axial view, confirming its cheek side, and the height of the panoramic image.

import type { CaseStore } from '../store/case-store';
import type { CaseState, Jaw } from '../store/state';
import { NO_CURVE_MESSAGE, type PanoCurve } from '../views/curve';
import { curveStatus, statusMessage } from '../views/curve-side';
import { drawnCurve } from '../views/slice-pane-frame';
import { automaticArch, isUncertainArch, UNCERTAIN_ARCH_MESSAGE, type ArchEngine } from './automatic-arch';
import { confirmSidePatch, deletePointPatch, panoHeightPatch, sideChoices } from './cpr-step-curve';
import { askChoice } from './main-screen-choice';

export const PANO_REGION_QUESTION = 'Please select the PANO region';
export const DRAWING_HINT = 'Click on the axial view to add a point, drag a point to move it, right-click a point to delete it.';
export const SIDE_QUESTION = 'Is the cheek side of the curve where the views show it?';

const button = (text: string, title = ''): HTMLButtonElement =>
  Object.assign(document.createElement('button'), { type: 'button', textContent: text, title });

const paragraph = (text: string, className = ''): HTMLParagraphElement =>
  Object.assign(document.createElement('p'), { textContent: text, className });

export interface CprStepDeps {
  store: CaseStore;
  engine: ArchEngine;
  /** Where dialogs open. */
  root: HTMLElement;
}

/** Finds the arch of the chosen jaw; without a curve the user says which jaw first. */
async function runAutomatic({ store, engine, root }: CprStepDeps): Promise<void> {
  let jaw: Jaw = store.read().arch;
  if (!drawnCurve(store.read())) {
    const chosen = await askChoice(root, PANO_REGION_QUESTION, [{ label: 'Maxilla', value: 'maxilla' }, { label: 'Mandible', value: 'mandible' }]);
    if (chosen === null) return;
    jaw = chosen as Jaw;
  }
  store.history.markUndo('Automatic CPR Detection');
  await automaticArch(store, engine, jaw);
}

function curvePart(deps: CprStepDeps, state: CaseState): HTMLElement[] {
  const { store } = deps;
  const curve = state.curve as PanoCurve | null;
  const automatic = button('Automatic', 'Automatic CPR Detection...');
  automatic.disabled = state.progress !== '';
  automatic.addEventListener('click', () => void runAutomatic(deps));
  const draw = button('Draw by points');
  draw.setAttribute('aria-pressed', String(state.drawingArch));
  draw.addEventListener('click', () => store.update((s) => ({ drawingArch: !s.drawingArch })));
  const parts: HTMLElement[] = [automatic, draw];
  if (curve && curve.ctrl.length > 0) {
    const last = button('Delete last point');
    last.addEventListener('click', () => {
      store.history.markUndo('Delete point');
      store.update((s) => deletePointPatch(s, s.volume!, (s.curve as PanoCurve).ctrl.length - 1));
    });
    parts.push(last);
  }
  if (isUncertainArch(curve)) parts.push(paragraph(UNCERTAIN_ARCH_MESSAGE, 'warning'));
  if (state.drawingArch) parts.push(paragraph(DRAWING_HINT, 'hint'));
  if (!drawnCurve(state)) parts.push(paragraph(NO_CURVE_MESSAGE, 'notice'));
  return parts;
}

function sidePart({ store }: CprStepDeps, state: CaseState): HTMLElement[] {
  const curve = drawnCurve(state);
  if (!curve) return [];
  const status = curveStatus(curve);
  if (status === null) return [paragraph('The cheek side is confirmed.', 'hint')];
  const message = statusMessage(status, true);
  if (status === 'folds' || status === 'short') return [paragraph(message ?? '', 'warning')];
  const { current, other } = sideChoices(curve);
  const keep = button('Yes, confirm it');
  keep.addEventListener('click', () => store.update((s) => confirmSidePatch(s, current)));
  const flip = button('No, the other side');
  flip.addEventListener('click', () => store.update((s) => confirmSidePatch(s, other)));
  return [...(message ? [paragraph(message, 'warning')] : []), paragraph(SIDE_QUESTION), keep, flip];
}

function heightPart({ store }: CprStepDeps, state: CaseState): HTMLElement[] {
  const lower = button('−', 'Lower panoramic image');
  const higher = button('+', 'Higher panoramic image');
  lower.addEventListener('click', () => store.update((s) => panoHeightPatch(s, -1)));
  higher.addEventListener('click', () => store.update((s) => panoHeightPatch(s, 1)));
  const row = Object.assign(document.createElement('div'), { className: 'row' });
  row.append(`Panoramic height ${state.panoHeight} mm `, lower, higher);
  return [row];
}

/** Fills the panel for the case as it stands. */
export function renderCprStep(panel: HTMLElement, deps: CprStepDeps): void {
  const state = deps.store.read();
  const heading = Object.assign(document.createElement('h3'), { textContent: 'CPR Settings' });
  panel.replaceChildren(heading, ...curvePart(deps, state), ...sidePart(deps, state), ...heightPart(deps, state));
}
