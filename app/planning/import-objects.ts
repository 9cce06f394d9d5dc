// The Data Import step's object list: each scan object with its visibility, object name, colour, opacity and
// "Delete"; the selected object's placement tools ("Match to the CBCT", "Best Fit", "Fit Points",
// "Keep original position", "Same as", matching onto another object by "Automatic", "Points", "Painting" or
// "Whole surface") and its object tools (meshtools); and the matching wizard while one is open, with its marks
// and "Fit" or "Match".

import { meshToolsPanel } from '../meshtools/panel';
import type { MeshToolEngine } from '../meshtools/commands';
import type { ScanShelf } from '../scans/add-scans';
import { OBJECT_TYPES } from '../scans/scan-objects';
import { bestFit, fitToCbct, matchAgain, matchOnto, type ManualEngine, type OntoMethod } from '../scans/manual';
import { colourScan, deleteScan, fadeScan, keepOriginalPosition, nameScanType, sameAs, showScan } from '../scans/object-edits';
import { openWizard, withoutLastMark, wizardObjects, wizardOf, type MatchingWizard } from '../scans/wizard';
import type { CaseStore } from '../store/case-store';
import type { ScanObject, Vec3 } from '../store/objects';
import type { Settings } from '../store/settings';
import type { CaseState } from '../store/state';
import { scanLook } from '../views/scan-looks';

export const POINTS_HINT = 'Click a point on the object, then the same point on the CBCT (2D or 3D view); at least three pairs.';
export const ONTO_POINTS_HINT = 'Click a point on each object in the 3D view, in pairs; at least three pairs.';
export const PAINT_HINT = 'Paint the part of each object that matches in the 3D view.';

const ONTO_METHODS: { method: OntoMethod; label: string }[] = [
  { method: 'automatic', label: 'Automatic' },
  { method: 'points', label: 'Points' },
  { method: 'paint', label: 'Painting' },
  { method: 'surface', label: 'Whole surface' },
];

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

export function button(text: string, act: () => void, disabled = false): HTMLButtonElement {
  const made = Object.assign(make('button', '', text), { type: 'button', disabled });
  made.addEventListener('click', act);
  return made;
}

export function choice(label: string, options: { value: string; text: string }[], value: string, pick: (value: string) => void): HTMLLabelElement {
  const field = make('label', 'import-field', label);
  const select = make('select');
  select.append(...options.map((option) => Object.assign(make('option', '', option.text), { value: option.value })));
  select.value = value;
  select.addEventListener('change', () => pick(select.value));
  field.append(select);
  return field;
}

/** The object names to choose from: the current one (free text allowed) first, or a blank while there is none. */
export const typeOptions = (current?: string) => [
  ...(current ? [] : [{ value: '', text: '—' }]),
  ...[...new Set([...(current ? [current] : []), ...OBJECT_TYPES])].map((type) => ({ value: type, text: type })),
];

const rgbOf = (hex: string): Vec3 => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as Vec3;

export interface ImportObjectsDeps {
  store: CaseStore;
  settings: Settings;
  engine: ManualEngine;
  /** The object tools' engine, and where their edited meshes are kept. */
  edits: MeshToolEngine;
  shelf: ScanShelf | null;
}

/** How well a matched object fits, as the list shows it. */
function fitText(scan: ScanObject): string {
  if (!scan.matrix) return 'not placed';
  if (typeof scan.delta !== 'number') return 'placed';
  const coverage = typeof scan.coverage === 'number' ? `, ${Math.round(scan.coverage * 100)} % on the CBCT` : '';
  return `${scan.delta.toFixed(2)} mm${coverage}`;
}

function objectRow(deps: ImportObjectsDeps, scan: ScanObject, selected: boolean): HTMLLIElement {
  const { store } = deps;
  const row = make('li', 'scan-row');
  row.dataset.scanId = scan.id;
  const shown = Object.assign(make('input'), { type: 'checkbox', checked: scan.visible !== false, title: 'Show' });
  shown.addEventListener('change', () => showScan(store, scan.id, shown.checked));
  const name = button(scan.name, () => store.update({ selectedScan: selected ? null : scan.id }));
  name.className = 'scan-name';
  name.setAttribute('aria-pressed', String(selected));
  const details = make('span', 'scan-fit', fitText(scan));
  const colour = Object.assign(make('input'), { type: 'color', title: 'Colour', value: scanLook(scan, deps.settings).colour });
  colour.addEventListener('change', () => colourScan(store, scan.id, rgbOf(colour.value)));
  const opacity = Object.assign(make('input'), { type: 'range', min: '0', max: '100', title: 'Opacity', value: String(Math.round((scan.opacity ?? 1) * 100)) });
  opacity.addEventListener('change', () => fadeScan(store, scan.id, Number(opacity.value) / 100));
  const type = choice('Object name ', typeOptions(scan.type), scan.type ?? '', (value) => value && nameScanType(store, scan.id, value));
  const remove = button('Delete', () => deleteScan(store, scan.id));
  row.append(shown, name, details, colour, opacity, type, remove);
  return row;
}

/** The selected object's placement tools. */
function placementTools(deps: ImportObjectsDeps, state: CaseState, scan: ScanObject): HTMLElement {
  const { store, engine } = deps;
  const tools = make('div', 'scan-tools');
  const busy = state.progress !== '';
  const noMesh = scan.meshId === undefined;
  const others = state.scans.filter((other) => other.id !== scan.id);
  const placedOthers = others.filter((other) => other.matrix);
  const open = (onto: string, marking: 'points' | 'paint') => store.update({ meshPoints: openWizard(scan.id, onto, marking) });
  tools.append(
    make('h4', '', scan.name),
    button('Match to the CBCT', () => void matchAgain(store, engine, scan), busy || noMesh),
    button('Best Fit', () => void bestFit(store, engine, scan), busy || noMesh),
    button('Fit Points…', () => open('cbct', 'points'), busy),
    button('Keep original position', () => keepOriginalPosition(store, scan.id), busy),
  );
  if (placedOthers.length > 0) {
    const options = [{ value: '', text: '—' }, ...placedOthers.map((other) => ({ value: other.id, text: other.name }))];
    tools.append(choice('Same as: ', options, '', (id) => id && sameAs(store, scan.id, id)));
  }
  if (placedOthers.length > 0 && !noMesh) tools.append(ontoTools(deps, scan, placedOthers, busy));
  tools.append(meshToolsPanel({ store, engine: deps.edits, shelf: deps.shelf }, scan, busy));
  return tools;
}

/** Matching the object onto another placed object. */
function ontoTools(deps: ImportObjectsDeps, scan: ScanObject, targets: readonly ScanObject[], busy: boolean): HTMLElement {
  const { store, engine } = deps;
  const part = make('div', 'scan-onto');
  let target = targets[0].id;
  const pick = choice('Match onto ', targets.map((other) => ({ value: other.id, text: other.name })), target, (id) => (target = id));
  const methods = ONTO_METHODS.map(({ method, label }) => button(label, () => {
    if (method === 'points' || method === 'paint') store.update({ meshPoints: openWizard(scan.id, target, method === 'points' ? 'points' : 'paint') });
    else void matchOnto(store, engine, openWizard(scan.id, target, 'points'), method);
  }, busy));
  part.append(pick, ...methods);
  return part;
}

/** The open wizard: what to do, the marks so far, and its action. */
function wizardPanel(deps: ImportObjectsDeps, state: CaseState, wizard: MatchingWizard): HTMLElement {
  const { store, engine } = deps;
  const objects = wizardObjects(state, wizard)!;
  const panel = make('div', 'scan-wizard');
  const onto = objects.to?.name ?? 'the CBCT';
  const hint = wizard.onto === 'cbct' ? POINTS_HINT : wizard.marking === 'points' ? ONTO_POINTS_HINT : PAINT_HINT;
  const set = (next: MatchingWizard) => store.update({ meshPoints: next });
  const busy = state.progress !== '';
  panel.append(
    make('h4', '', `Matching ${objects.from.name} to ${onto}`),
    make('p', 'scan-hint', hint),
    make('p', 'scan-marks', `Marks on ${objects.from.name}: ${wizard.from.length}; on ${onto}: ${wizard.to.length}`),
    button(`Remove the last mark on ${objects.from.name}`, () => set(withoutLastMark(wizard, 'from')), wizard.from.length === 0),
    button(`Remove the last mark on ${onto}`, () => set(withoutLastMark(wizard, 'to')), wizard.to.length === 0),
  );
  if (wizard.marking === 'paint') panel.append(paintSettings(wizard, set));
  const close = () => store.update({ meshPoints: null });
  const done = (placed: boolean) => placed && close();
  const act = wizard.onto === 'cbct'
    ? button('Fit', () => void fitToCbct(store, engine, wizard).then(done), busy)
    : button('Match', () => void matchOnto(store, engine, wizard, wizard.marking === 'paint' ? 'paint' : 'points').then(done), busy);
  panel.append(act, button('Close', close));
  return panel;
}

function paintSettings(wizard: MatchingWizard, set: (next: MatchingWizard) => void): HTMLElement {
  const part = make('div', 'scan-paint');
  const brush = Object.assign(make('input'), { type: 'number', min: '0.5', max: '20', step: '0.5', value: String(wizard.brush) });
  brush.addEventListener('change', () => set({ ...wizard, brush: Math.min(Math.max(Number(brush.value) || wizard.brush, 0.5), 20) }));
  const brushField = make('label', 'import-field', 'Brush size (mm) ');
  brushField.append(brush);
  const flag = (label: string, key: 'invertFrom' | 'invertTo') => {
    const box = Object.assign(make('input'), { type: 'checkbox', checked: wizard[key] });
    box.addEventListener('change', () => set({ ...wizard, [key]: box.checked }));
    const field = make('label', 'import-field', label);
    field.prepend(box);
    return field;
  };
  part.append(brushField, flag(' Everything but the painted part of this object', 'invertFrom'),
    flag(' Everything but the painted part of the other', 'invertTo'));
  return part;
}

/** The object list with the selected object's tools or the open wizard. */
export function renderObjects(element: HTMLElement, deps: ImportObjectsDeps, state: CaseState): void {
  const list = make('ul', 'scan-list');
  list.append(...state.scans.map((scan) => objectRow(deps, scan, scan.id === state.selectedScan)));
  const parts: HTMLElement[] = [make('h4', '', 'Objects'), list];
  const wizard = wizardOf(state);
  const selected = state.scans.find((scan) => scan.id === state.selectedScan);
  if (wizard && wizardObjects(state, wizard)) parts.push(wizardPanel(deps, state, wizard));
  else if (selected) parts.push(placementTools(deps, state, selected));
  element.replaceChildren(...parts);
}
