// The object tools of the selected scan object in the Data Import step: "Analyse Mesh" with the defects it
// found (each kind chosen for "Mesh Repair" by a box), then "Mesh Repair", "Isotropic Remesh", "Simplify
// Mesh" with its strength, "Flip Normals", "Fill Holes" with its filling, "Remove Isolated Components" with
// its ratio and "Split Isolated Components". The settings last while the page is open.

import './meshtools.css';
import type { ScanObject } from '../store/objects';
import { CLOSED, holesText, NO_DEFECTS, reportFor, fixesOf, type MeshReport } from './analysis';
import { analyseScan, refusalFor, runMeshTool, TOOL_TITLES, ANALYSE_TITLE, type FillKind, type MeshTool, type MeshToolDeps } from './commands';

/** The tool settings as the user left them: simplify strength 0–100 %, isolated ratio 0–100 %, filling. */
const settings = { strength: 30, ratio: 0, fill: 'flat' as FillKind };

const FILLS: { value: FillKind; text: string }[] = [
  { value: 'flat', text: 'Flat' },
  { value: 'curved', text: 'Curved' },
  { value: 'round', text: 'Round' },
];

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

function toolButton(text: string, act: () => void, disabled: boolean): HTMLButtonElement {
  const made = Object.assign(make('button', '', text), { type: 'button', disabled });
  made.addEventListener('click', act);
  return made;
}

/** A 0–100 % number field bound to one setting. */
function percentField(label: string, value: number, set: (value: number) => void): HTMLLabelElement {
  const field = make('label', 'mesh-tool-field', label);
  const input = Object.assign(make('input'), { type: 'number', min: '0', max: '100', step: '1', value: String(value) });
  input.addEventListener('change', () => {
    const typed = input.value.trim() === '' ? NaN : Number(input.value);
    const next = Number.isFinite(typed) ? Math.min(Math.max(typed, 0), 100) : value;
    input.value = String(next);
    set(next);
  });
  field.append(input);
  return field;
}

function fillField(): HTMLLabelElement {
  const field = make('label', 'mesh-tool-field', 'Filling ');
  const select = make('select');
  select.append(...FILLS.map((fill) => Object.assign(make('option', '', fill.text), { value: fill.value })));
  select.value = settings.fill;
  select.addEventListener('change', () => (settings.fill = select.value as FillKind));
  field.append(select);
  return field;
}

/** The analysis found: each defect kind with its count and a box choosing it for repair, and the holes. */
function reportPart(report: MeshReport, redraw: () => void): HTMLElement {
  const part = make('div', 'mesh-report');
  if (report.found.length === 0) part.append(make('p', 'mesh-report-none', NO_DEFECTS));
  const list = make('ul', 'mesh-defects');
  for (const { kind, count } of report.found) {
    const box = Object.assign(make('input'), { type: 'checkbox', checked: report.chosen.has(kind.fix) });
    box.addEventListener('change', () => {
      if (box.checked) report.chosen.add(kind.fix);
      else report.chosen.delete(kind.fix);
      redraw();
    });
    const label = make('label', '', ` ${kind.label} (${count})`);
    label.prepend(box);
    const item = make('li');
    item.append(label);
    list.append(item);
  }
  if (report.found.length > 0) part.append(list);
  part.append(make('p', report.holes === 0 ? 'mesh-closed' : 'mesh-holes', report.holes === 0 ? CLOSED : holesText(report.holes)));
  return part;
}

/** The object tools of one scan object; `busy` while any command runs. */
export function meshToolsPanel(deps: MeshToolDeps, scan: ScanObject, busy: boolean): HTMLElement {
  const panel = make('div', 'mesh-tools');
  const draw = () => {
    const refused = refusalFor(scan);
    const off = busy || refused !== null;
    const run = (tool: MeshTool) => () => void runMeshTool(deps, scan.id, tool);
    const report = reportFor(scan.mesh);
    const parts: HTMLElement[] = [make('h5', '', 'Object tools')];
    if (refused !== null) parts.push(make('p', 'mesh-tools-refused', refused));
    parts.push(toolButton(ANALYSE_TITLE, () => void analyseScan(deps, scan.id), off));
    if (report) parts.push(reportPart(report, draw));
    const fixes = report ? fixesOf(report) : [];
    parts.push(
      toolButton(TOOL_TITLES.repair, run({ kind: 'repair', fix: fixes }), off || fixes.length === 0),
      toolButton(TOOL_TITLES.remesh, run({ kind: 'remesh' }), off),
      percentField('Strength (%) ', settings.strength, (value) => (settings.strength = value)),
      toolButton(TOOL_TITLES.simplify, () => void runMeshTool(deps, scan.id, { kind: 'simplify', strength: settings.strength }), off),
      toolButton(TOOL_TITLES.flip, run({ kind: 'flip' }), off),
      fillField(),
      toolButton(TOOL_TITLES.fill, () => void runMeshTool(deps, scan.id, { kind: 'fill', fill: settings.fill }), off),
      percentField('Ratio (%) ', settings.ratio, (value) => (settings.ratio = value)),
      toolButton(TOOL_TITLES.removeIsolated, () => void runMeshTool(deps, scan.id, { kind: 'removeIsolated', ratio: settings.ratio }), off),
      toolButton(TOOL_TITLES.split, run({ kind: 'split' }), off),
    );
    panel.replaceChildren(...parts);
  };
  draw();
  return panel;
}
