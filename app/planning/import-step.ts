// The Data Import step's panel ("Import 3D Objects"): files to import from "Kept with this case" (meshes kept
// with the case that no object was read from) and "From this computer" (a file picker; zips unpacked), each
// mesh with its object name, position ("Match to the CBCT", "Keep original position", "Same as: {object}")
// and an object it may replace; "Import" adds them as one undo step and matches those to be matched
// together; then "Segmentation" (segmentation-section); below, the case's objects (import-objects).

import './import-step.css';
import type { MeshToolEngine } from '../meshtools/commands';
import { madeFileCheck } from '../plan/made-files';
import { addScans, type ImportChoice, type Position, type ScanTools } from '../scans/add-scans';
import { keptScanFiles, unusedKeptScans, type KeptScan } from '../scans/kept-scans';
import { scanFilesOf, type ScanFile } from '../scans/load-meshes';
import type { ManualEngine } from '../scans/manual';
import { guessKind, typeFor } from '../scans/scan-objects';
import { WIZARD_OPEN, wizardObjects, wizardOf } from '../scans/wizard';
import type { SegmentEngine } from '../segmentation/run';
import type { CaseStore } from '../store/case-store';
import { generationGuard } from '../store/generation';
import type { KeptFile } from '../store/keeper';
import { joinMessage, messageOf } from '../store/messages';
import type { SettingsStore } from '../store/settings';
import type { CaseState } from '../store/state';
import { button, choice, renderObjects, typeOptions } from './import-objects';
import { baseName, sortFiles, TooMuchToHold } from './intake';
import { CASE_NOT_KEPT } from './plan-versions';
import { SegmentationSection } from './segmentation-section';

export const IMPORT_TITLE = 'Import 3D Objects';
export const KEPT_SOURCE = 'Kept with this case';
export const LOCAL_SOURCE = 'From this computer';
export const NO_MESHES = 'none of these files holds a 3D object Veltrane can import (STL, PLY or OBJ)';
export const NOTHING_KEPT = 'Every mesh kept with this case is in use.';
export const IMPORT_ACCEPT = '.stl,.ply,.obj,.zip,.png,.jpg,.jpeg,.mtl';

const POSITION_MATCH = 'match';
const POSITION_KEEP = 'keep';
const SAME_AS = 'same:';

/** The scans' tools, with the manual matching and the object tools of the Data Import step. */
export interface ImportTools extends ScanTools {
  engine: ManualEngine;
  edits: MeshToolEngine;
}

export interface ImportStepDeps {
  store: CaseStore;
  settings: SettingsStore;
  tools: ImportTools;
  /** The engine's automatic segmentation. */
  segmenter: SegmentEngine;
}

/** A mesh waiting to be imported, with what the user chose for it. */
interface PendingRow {
  file: ScanFile;
  include: boolean;
  type: string;
  position: string;
  replaces: string;
}

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

/** A mesh's row as first offered: its jaw's object name, matched to the CBCT unless the application made it. */
function pendingRow(file: ScanFile, state: CaseState): PendingRow {
  const name = baseName(file.mesh.name);
  const type = typeFor(guessKind(name), state.arch) ?? 'Other';
  const position = madeFileCheck(name) === null ? POSITION_MATCH : POSITION_KEEP;
  return { file, include: true, type, position, replaces: '' };
}

function positionOf(value: string): Position {
  if (value === POSITION_KEEP) return { kind: 'keep' };
  if (value.startsWith(SAME_AS)) return { kind: 'same', as: value.slice(SAME_AS.length) };
  return { kind: 'match' };
}

const choiceOf = (row: PendingRow): ImportChoice =>
  ({ type: row.type, position: positionOf(row.position), ...(row.replaces ? { replaces: row.replaces } : {}) });

export class ImportStep {
  readonly element: HTMLElement;
  private readonly sources: HTMLElement;
  private readonly objects: HTMLElement;
  private readonly segmentation: SegmentationSection;
  private rows: PendingRow[] = [];
  private kept: { scans: KeptScan[]; files: KeptFile[] } | null = null;
  private generation = -1;
  private changes = 0;
  private shown: unknown[] = [];

  constructor(private readonly deps: ImportStepDeps) {
    this.element = make('section', 'import-step');
    this.element.setAttribute('aria-label', IMPORT_TITLE);
    this.sources = make('div', 'import-sources');
    this.objects = make('div', 'import-objects');
    const { store, tools, segmenter } = deps;
    this.segmentation = new SegmentationSection({ store, engine: segmenter, shelf: tools.shelf, sha256: tools.reader.sha256 });
    this.element.append(make('h3', '', IMPORT_TITLE), this.sources, this.segmentation.element, this.objects);
  }

  refresh(state: CaseState): void {
    if (state.generation !== this.generation) {
      this.generation = state.generation;
      this.rows = [];
      this.kept = null;
    }
    this.segmentation.refresh(state);
    const settings = this.deps.settings.settings();
    const key = [state.scans, state.selectedScan, state.meshPoints, state.progress, state.arch, settings, this.changes];
    if (key.every((value, i) => value === this.shown[i])) return;
    this.shown = key;
    // An undo may take away an object the wizard works on: the wizard closes with it.
    const wizard = wizardOf(state);
    if (wizard && !wizardObjects(state, wizard)) return this.deps.store.update({ meshPoints: null });
    this.renderSources(state);
    const { engine, edits, shelf } = this.deps.tools;
    renderObjects(this.objects, { store: this.deps.store, settings, engine, edits, shelf }, state);
  }

  private changed(): void {
    this.changes += 1;
    this.refresh(this.deps.store.read());
  }

  private tell(message: string): void {
    this.deps.store.update((state) => ({ error: joinMessage(state.error, message) }));
  }

  private renderSources(state: CaseState): void {
    const busy = state.progress !== '';
    const picker = Object.assign(make('input'), { type: 'file', multiple: true, accept: IMPORT_ACCEPT, hidden: true });
    picker.name = 'import-files';
    picker.addEventListener('change', () => {
      const files = [...(picker.files ?? [])];
      picker.value = '';
      if (files.length > 0) void this.pickLocal(files);
    });
    const parts: HTMLElement[] = [
      button(KEPT_SOURCE, () => void this.listKept(), busy),
      button(LOCAL_SOURCE, () => picker.click(), busy),
      picker,
    ];
    if (this.kept) parts.push(this.keptList());
    if (this.rows.length > 0) parts.push(this.pendingTable(state), button('Import', () => void this.importRows(), busy));
    this.sources.replaceChildren(...parts);
  }

  /** Adds scan files to the import; a selection without meshes is told. */
  private add(files: readonly ScanFile[]): void {
    if (files.length === 0) return this.tell(NO_MESHES);
    const state = this.deps.store.read();
    const known = new Set(this.rows.map((row) => row.file.mesh.name));
    this.rows.push(...files.filter((file) => !known.has(file.mesh.name)).map((file) => pendingRow(file, state)));
    this.changed();
  }

  private async pickLocal(files: File[]): Promise<void> {
    const guard = generationGuard(this.deps.store);
    try {
      const sorted = await sortFiles(files);
      const scans = await scanFilesOf(sorted.meshes, sorted.images);
      if (guard.holds()) this.add(scans);
    } catch (failure) {
      if (guard.holds()) this.tell(failure instanceof TooMuchToHold ? failure.message : `Couldn't read these files: ${messageOf(failure)}`);
    }
  }

  private async listKept(): Promise<void> {
    const { store, tools } = this.deps;
    const guard = generationGuard(store);
    const caseId = store.read().caseId;
    try {
      if (caseId === null || tools.shelf === null) throw new Error(CASE_NOT_KEPT);
      const files = await tools.shelf.caseFiles(caseId);
      const scans = await unusedKeptScans(files, store.read().scans);
      if (!guard.holds()) return;
      this.kept = { scans, files };
      this.changed();
    } catch (failure) {
      if (guard.holds()) this.tell(`Couldn't list the files kept with this case: ${messageOf(failure)}`);
    }
  }

  private keptList(): HTMLElement {
    const kept = this.kept!;
    const part = make('div', 'import-kept');
    if (kept.scans.length === 0) {
      part.append(make('p', '', NOTHING_KEPT));
      return part;
    }
    const boxes = kept.scans.map((scan) => {
      const box = Object.assign(make('input'), { type: 'checkbox', checked: true });
      const label = make('label', 'import-field', ` ${scan.name}`);
      label.prepend(box);
      return { scan, box, label };
    });
    const take = button('Add to the import', () => void this.takeKept(boxes.filter(({ box }) => box.checked).map(({ scan }) => scan)));
    part.append(...boxes.map(({ label }) => label), take);
    return part;
  }

  private async takeKept(chosen: KeptScan[]): Promise<void> {
    const guard = generationGuard(this.deps.store);
    const files = await keptScanFiles(chosen, this.kept?.files ?? []);
    if (!guard.holds()) return;
    this.kept = null;
    this.add(files);
  }

  private pendingTable(state: CaseState): HTMLElement {
    const list = make('ul', 'import-rows');
    const placed = state.scans.filter((scan) => scan.matrix);
    const positions = [
      { value: POSITION_MATCH, text: 'Match to the CBCT' },
      { value: POSITION_KEEP, text: 'Keep original position' },
      ...placed.map((scan) => ({ value: `${SAME_AS}${scan.id}`, text: `Same as: ${scan.name}` })),
    ];
    const replaceable = [{ value: '', text: 'Add' }, ...state.scans.map((scan) => ({ value: scan.id, text: `Replace ${scan.name}` }))];
    for (const row of this.rows) {
      const item = make('li', 'import-row');
      const include = Object.assign(make('input'), { type: 'checkbox', checked: row.include });
      include.addEventListener('change', () => (row.include = include.checked));
      const name = make('label', 'import-name', ` ${row.file.mesh.name}`);
      name.prepend(include);
      item.append(
        name,
        choice('Object name ', typeOptions(row.type), row.type, (value) => (row.type = value)),
        choice('Position ', positions, row.position, (value) => (row.position = value)),
        choice('', replaceable, row.replaces, (value) => (row.replaces = value)),
      );
      list.append(item);
    }
    return list;
  }

  private async importRows(): Promise<void> {
    const { store, tools } = this.deps;
    if (wizardOf(store.read())) return this.tell(WIZARD_OPEN);
    const chosen = this.rows.filter((row) => row.include);
    if (chosen.length === 0) return this.tell(NO_MESHES);
    this.rows = this.rows.filter((row) => !row.include);
    this.changed();
    const choices = new Map(chosen.map((row) => [row.file.mesh.name, choiceOf(row)]));
    await addScans({ ...tools, store }, chosen.map((row) => row.file), generationGuard(store), { choices, fromImportStep: true });
  }
}
