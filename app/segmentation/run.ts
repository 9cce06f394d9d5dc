// "Automatic Segmentation": the engine segments the open CBCT into the jaws and the numbered teeth; each
// object it answers is read into the engine's object list from its binary STL, kept with the case under a
// name carrying its check number ("Mandible (1a2b3c4d).stl") and becomes a scan object of the case (kind
// "other", marked as segmented, "Bone Surface", placed as made). The new objects replace those of the
// previous segmentation in one undo step; when the segmented objects changed while the engine worked,
// nothing is replaced and the user is told to run it again. Work for a case no longer open stops silently.

import type { MeshEntry, MeshValue } from '../engine-host/decoders';
import { madeFileName } from '../plan/made-files';
import { NO_CBCT_OPEN } from '../plan/transfer';
import { CASE_NOT_KEPT } from '../planning/plan-versions';
import { withAdded, type ScanShelf } from '../scans/add-scans';
import { IDENTITY_MATRIX } from '../scans/scan-objects';
import type { CaseStore } from '../store/case-store';
import { generationGuard, whenIdle, type GenerationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import type { CaseState } from '../store/state';
import { binaryStl, segmentColour, segmentName, shownAtFirst } from './objects';

export const SEGMENTATION_LABEL = 'Automatic Segmentation';
export const SEGMENTING = 'Automatic Segmentation...';
export const SEGMENTATION_CHANGED = 'The segmentation changed while the AI was working: run Automatic Segmentation again.';
export const segmentationNotKept = (message: string) =>
  `The segmentation's objects couldn't be kept with this case (${message}); they stay until it closes.`;

export interface SegmentEngine {
  segment(): Promise<{ objects: MeshEntry[]; ai: boolean }>;
  addMesh(bytes: ArrayBuffer): Promise<{ id: number; mesh: MeshValue }>;
}

export interface SegmentationDeps {
  store: CaseStore;
  engine: SegmentEngine;
  /** Where the case's files are kept; none when they can't be kept on this computer. */
  shelf: ScanShelf | null;
  sha256(bytes: ArrayBuffer): Promise<string>;
  newId?: () => string;
}

/** An object made from the engine's answer, with the file it is kept as. */
interface MadeObject {
  scan: ScanObject;
  file: File;
}

/** The segmented objects of the case, as a key that changes when one is added, removed or replaced. */
const segmentationKey = (state: CaseState): string =>
  state.scans.filter((scan) => scan.segment === true).map((scan) => scan.id).join(' ');

function tell(store: CaseStore, message: string): void {
  store.update((state) => ({ error: joinMessage(state.error, message) }));
}

/** The object of one engine answer: its STL kept under its check number and read into the object list. */
async function madeObject(deps: SegmentationDeps, entry: MeshEntry, name: string): Promise<MadeObject> {
  const bytes = binaryStl(entry.mesh);
  const fileName = madeFileName(name, await deps.sha256(bytes));
  // The file takes its own copy of the bytes before the engine takes them over.
  const file = new File([bytes], fileName);
  const read = await deps.engine.addMesh(bytes);
  const scan: ScanObject = {
    id: (deps.newId ?? (() => crypto.randomUUID()))(),
    name,
    source: fileName,
    kind: 'other',
    meshId: read.id,
    mesh: read.mesh,
    matrix: [...IDENTITY_MATRIX],
    delta: null,
    visible: shownAtFirst(entry.id),
    type: 'Bone Surface',
    color: segmentColour(entry.id),
    segment: true,
  };
  return { scan, file };
}

/** The answer's objects in the case's form; null when the case changed meanwhile. */
async function madeObjects(deps: SegmentationDeps, entries: readonly MeshEntry[], guard: GenerationGuard): Promise<MadeObject[] | null> {
  const made: MadeObject[] = [];
  for (const entry of entries) {
    const name = segmentName(entry.id);
    if (name === null) continue;
    made.push(await madeObject(deps, entry, name));
    if (!guard.holds()) return null;
  }
  return made;
}

/** Keeps the objects' files with the case; a failure is told and the objects stay all the same. */
async function keepMade(deps: SegmentationDeps, made: readonly MadeObject[]): Promise<void> {
  const caseId = deps.store.read().caseId;
  try {
    if (caseId === null || deps.shelf === null) throw new Error(CASE_NOT_KEPT);
    await deps.shelf.keepFiles(caseId, made.map(({ file }) => file));
  } catch (failure) {
    tell(deps.store, segmentationNotKept(messageOf(failure)));
  }
}

/** The new segmented objects in place of the previous ones, as one undo step. */
function replaceSegmentation(store: CaseStore, added: readonly ScanObject[]): void {
  const state = store.read();
  const replaced = new Set(state.scans.filter((scan) => scan.segment === true).map((scan) => scan.id));
  store.history.markUndo(SEGMENTATION_LABEL);
  store.update({
    ...withAdded(state, added, replaced),
    selectedScan: state.selectedScan !== null && replaced.has(state.selectedScan) ? null : state.selectedScan,
  });
}

/** What the segmentation found, in a sentence: the jaw objects by name and the number of teeth. */
export function segmentationReport(names: readonly string[]): string {
  const teeth = names.filter((name) => name.startsWith('Tooth ')).length;
  const parts = [...names.filter((name) => !name.startsWith('Tooth ')), ...(teeth > 0 ? [`${teeth} ${teeth === 1 ? 'tooth' : 'teeth'}`] : [])];
  const listed = parts.length > 1 ? `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}` : parts[0] ?? 'nothing';
  return `Found ${listed}.`;
}

/** Runs the engine and makes its objects; null when it failed (told) or the case changed meanwhile. */
async function segmentedObjects(deps: SegmentationDeps, guard: GenerationGuard): Promise<MadeObject[] | null> {
  try {
    const answer = await deps.engine.segment();
    if (!guard.holds()) return null;
    return await madeObjects(deps, answer.objects, guard);
  } catch (failure) {
    if (guard.holds()) tell(deps.store, messageOf(failure));
    return null;
  }
}

/**
 * Segments the open case; answers the sentence telling what was found, or null when it did not run
 * (another operation runs), failed or was overtaken (the error line says why) or the case changed.
 */
export async function runSegmentation(deps: SegmentationDeps): Promise<string | null> {
  const { store } = deps;
  const state = store.read();
  if (state.progress !== '') return null;
  if (!state.volume) {
    tell(store, NO_CBCT_OPEN);
    return null;
  }
  const guard = generationGuard(store);
  const before = segmentationKey(state);
  // The segmented objects changed since it started (an undo, a deletion): told, and nothing is replaced.
  const overtaken = () => {
    if (segmentationKey(store.read()) === before) return false;
    tell(store, SEGMENTATION_CHANGED);
    return true;
  };
  store.update({ progress: SEGMENTING });
  try {
    const made = await segmentedObjects(deps, guard);
    if (made === null || overtaken()) return null;
    if (made.length === 0) return segmentationReport([]);
    await keepMade(deps, made);
    if (!(await whenIdle(store, guard)) || overtaken()) return null;
    replaceSegmentation(store, made.map(({ scan }) => scan));
    return segmentationReport(made.map(({ scan }) => scan.name));
  } finally {
    if (guard.holds() && store.read().progress === SEGMENTING) store.update({ progress: '' });
  }
}

