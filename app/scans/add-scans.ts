// Adding scans to the open case: their files are kept with the case first, then each mesh is read into the
// engine and becomes a scan object (its jaw guessed from its name, or as the user chose in Data Import),
// the additions (and the objects they replace) one undo step, and the new objects waiting for it matched
// to the CBCT together.

import type { CaseLibrary } from '../library/case-library';
import { baseName } from '../planning/intake';
import { CASE_NOT_KEPT } from '../planning/plan-versions';
import type { CaseStore } from '../store/case-store';
import type { GenerationGuard } from '../store/generation';
import { fileNamesOf } from '../store/history';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import type { CasePatch, CaseState } from '../store/state';
import { loadMeshes, scanSources, unreadableMeshes, type MeshReader, type ScanFile } from './load-meshes';
import { matchToCbct, type MatchEngine } from './matching';
import { removedWith } from './object-edits';
import { IDENTITY_MATRIX, scanObjectOf } from './scan-objects';

export const IMPORT_LABEL = 'Import 3D Objects';

export const notAdded = (names: readonly string[]) => `Not added, another case opened first: ${names.join(', ')}.`;
export const scansNotKept = (message: string) => `These scans can't be kept on this computer: ${message}`;

/** The Data Import step's message for files kept with a case that changed before their objects were added. */
export function importStopped(kept: number): string {
  const one = kept === 1;
  return `The import stopped once its ${one ? 'file was' : 'files were'} kept with this case: no object was added. ` +
    `Import ${one ? 'it' : 'them'} again from Import (Kept with this case, or Patient's files).`;
}

/** Where the case's files are kept: the case library on this computer. */
export type ScanShelf = Pick<CaseLibrary, 'caseFiles' | 'keepFiles'>;

/** What scans need besides the case store. */
export interface ScanTools {
  reader: MeshReader;
  engine: MatchEngine;
  /** None when the case's files can't be kept on this computer. */
  shelf: ScanShelf | null;
}

export interface ScanDeps extends ScanTools {
  store: CaseStore;
}

/** Where a new object goes: matched to the CBCT, at its original position, or where another object is. */
export type Position = { kind: 'match' } | { kind: 'keep' } | { kind: 'same'; as: string };

/** What the user chose for a mesh in Data Import. */
export interface ImportChoice {
  type?: string;
  position: Position;
  /** The id of the object this one replaces. */
  replaces?: string;
}

export interface AddOptions {
  /** The user's choices by the mesh's file name; without them the jaw is guessed and unplaced scans matched. */
  choices?: ReadonlyMap<string, ImportChoice>;
  /** Says so in the Data Import step's words when the case changed once the files were kept. */
  fromImportStep?: boolean;
}

function tell(store: CaseStore, message: string): void {
  store.update((state) => ({ error: joinMessage(state.error, message) }));
}

/** Keeps the files with the open case; a failure is told and the scans are added all the same. */
export async function keepWithCase(deps: ScanDeps, files: readonly File[]): Promise<void> {
  const caseId = deps.store.read().caseId;
  try {
    if (caseId === null || deps.shelf === null) throw new Error(CASE_NOT_KEPT);
    await deps.shelf.keepFiles(caseId, files);
  } catch (failure) {
    tell(deps.store, scansNotKept(messageOf(failure)));
  }
}

/** The new object as the user chose it: its object name and its position. */
function chosen(object: ScanObject, choice: ImportChoice | undefined, state: CaseState): ScanObject {
  if (choice === undefined) return object;
  const placed = { ...object, ...(choice.type ? { type: choice.type } : {}) };
  const position = choice.position;
  if (position.kind === 'keep') return { ...placed, matrix: [...IDENTITY_MATRIX] };
  if (position.kind === 'same') {
    const matrix = state.scans.find((scan) => scan.id === position.as)?.matrix;
    return { ...placed, matrix: matrix ? [...matrix] : null };
  }
  return { ...placed, matrix: null };
}

/** The case with the new objects, those they replace removed (their files joining the deleted ones). */
export function withAdded(state: CaseState, added: readonly ScanObject[], replaced: ReadonlySet<string>): CasePatch {
  const gone = state.scans.filter((scan) => replaced.has(scan.id));
  const scans = [...state.scans.filter((scan) => !replaced.has(scan.id)), ...added];
  const used = new Set(added.flatMap(fileNamesOf));
  return { scans, removedSources: removedWith(state, gone, scans).filter((name) => !used.has(name)) };
}

/**
 * Adds the scans to the case that was open under `guard`: its files kept first, then read, added as one
 * undo step and matched. Nothing is added once another case opened; answers the new objects' ids.
 */
export async function addScans(deps: ScanDeps, files: readonly ScanFile[], guard: GenerationGuard, options: AddOptions = {}): Promise<string[]> {
  const { store } = deps;
  const names = files.map((file) => baseName(file.mesh.name));
  if (files.length === 0) return [];
  if (!guard.holds()) {
    tell(store, notAdded(names));
    return [];
  }
  const sources = scanSources(files);
  await keepWithCase(deps, sources);
  if (!guard.holds()) {
    tell(store, options.fromImportStep ? importStopped(sources.length) : notAdded(names));
    return [];
  }
  const read = await loadMeshes(store, deps.reader, guard, files);
  if (read === null) return [];
  const state = store.read();
  const added = read.loaded.map((loaded) => chosen(scanObjectOf(loaded, state.arch), options.choices?.get(loaded.source), state));
  const replaced = new Set([...(options.choices?.values() ?? [])].flatMap((choice) => (choice.replaces ? [choice.replaces] : [])));
  if (added.length > 0) {
    store.history.markUndo(IMPORT_LABEL);
    store.update((current) => withAdded(current, added, replaced));
  }
  store.update((current) => ({
    progress: '',
    ...(read.unreadable.length > 0 ? { error: joinMessage(current.error, unreadableMeshes(read.unreadable)) } : {}),
  }));
  const waiting = added.filter((scan) => !scan.matrix).map((scan) => scan.id);
  if (waiting.length > 0) await matchToCbct(store, deps.engine, waiting);
  return added.map((scan) => scan.id);
}
