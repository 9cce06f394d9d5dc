// The object tools on a scan object: analysis, "Mesh Repair", "Isotropic Remesh", "Simplify Mesh", "Flip
// Normals", "Fill Holes", "Remove Isolated Components" and "Split Isolated Components". Each command tells
// its progress, asks the engine, keeps the resulting meshes with the case as PLY files (so that reopening the
// case brings them back), then replaces the object's mesh or adds the pieces as new objects in one undo step
// labelled with the command's name. Failures go to the error line under the command's name; nothing is
// changed once another case opened or the object changed meanwhile.

import type { MeshEntry } from '../engine-host/decoders';
import type { MeshEdits } from '../engine-client/mesh-edits';
import { madeFileName, sha256Hex } from '../plan/made-files';
import { CASE_NOT_KEPT } from '../planning/plan-versions';
import type { ScanShelf } from '../scans/add-scans';
import { removedWith } from '../scans/object-edits';
import type { CaseStore } from '../store/case-store';
import { generationGuard, type GenerationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import { rememberReport, reportOf } from './analysis';
import { plyBytes } from './ply';

export type MeshToolEngine = Pick<MeshEdits,
  'analyse' | 'holes' | 'repair' | 'remesh' | 'simplify' | 'flipNormals' | 'fillHoles' | 'removeIsolated' | 'split' | 'free'>;

export interface MeshToolDeps {
  store: CaseStore;
  engine: MeshToolEngine;
  /** Where the case's files are kept; none when they can't be kept on this computer. */
  shelf: ScanShelf | null;
}

export type FillKind = 'flat' | 'curved' | 'round';

export type MeshTool =
  | { kind: 'repair'; fix: string[] }
  | { kind: 'remesh' }
  | { kind: 'simplify'; strength: number }
  | { kind: 'flip' }
  | { kind: 'fill'; fill: FillKind }
  | { kind: 'removeIsolated'; ratio: number }
  | { kind: 'split' };

export const TOOL_TITLES: Record<MeshTool['kind'], string> = {
  repair: 'Mesh Repair',
  remesh: 'Isotropic Remesh',
  simplify: 'Simplify Mesh',
  flip: 'Flip Normals',
  fill: 'Fill Holes',
  removeIsolated: 'Remove Isolated Components',
  split: 'Split Isolated Components',
};

const PROGRESS: Record<MeshTool['kind'], string> = {
  repair: 'Repairing the mesh…',
  remesh: 'Remeshing…',
  simplify: 'Simplifying the mesh…',
  flip: 'Flipping the normals…',
  fill: 'Filling the holes…',
  removeIsolated: 'Removing isolated components…',
  split: 'Splitting the components…',
};

export const ANALYSE_TITLE = 'Analyse Mesh';
export const ANALYSING = 'Analysing the mesh…';
export const FACE_SCAN = 'Face scan editing is not supported.';
export const NO_ENGINE_MESH = 'This object has no mesh in this session; import its file again.';
export const NO_HOLES = 'The object has no holes to fill.';
export const OBJECT_CHANGED = 'The object changed while the command ran: nothing was changed; run it again.';
export const NOTHING_REPAIRED = 'Choose the defects to repair in the analysis first.';
export const nothingRemoved = (ratio: number) =>
  `No component is smaller than ${ratio} % of the largest one: nothing was removed.`;
export const notKept = (message: string) =>
  `The edited objects couldn't be kept with this case (${message}); they stay until it closes.`;
export const splitName = (name: string, index: number) => `${name} - Split  ${index}`;

/** What a command made: the object's new mesh, or new objects' meshes. */
interface Outcome {
  replace?: MeshEntry;
  add: MeshEntry[];
}

const tell = (store: CaseStore, title: string, message: string) =>
  store.update((state) => ({ error: joinMessage(state.error, `${title}: ${message}`) }));

const textureNames = (scan: ScanObject): string[] =>
  (Array.isArray(scan.texture) ? scan.texture : typeof scan.texture === 'string' ? [scan.texture] : []).filter((name) => name !== '');

/** A face scan: so named, coloured, and textured by an image (not only a material file). */
export function isFaceScan(scan: ScanObject): boolean {
  return scan.type === 'Face Scan' && scan.mesh?.colors !== undefined && textureNames(scan).some((name) => !/\.mtl$/i.test(name));
}

/** Why the object can't be edited, or null. */
export function refusalFor(scan: ScanObject): string | null {
  if (isFaceScan(scan)) return FACE_SCAN;
  if (scan.meshId === undefined || scan.mesh === undefined) return NO_ENGINE_MESH;
  return null;
}

async function ask(engine: MeshToolEngine, id: number, tool: MeshTool): Promise<Outcome> {
  switch (tool.kind) {
    case 'repair':
      if (tool.fix.length === 0) throw new Error(NOTHING_REPAIRED);
      return { replace: await engine.repair(id, tool.fix), add: [] };
    case 'remesh': return { replace: await engine.remesh(id), add: [] };
    case 'simplify': return { replace: await engine.simplify(id, tool.strength), add: [] };
    case 'flip': return { replace: await engine.flipNormals(id), add: [] };
    case 'fill': {
      const loops = await engine.holes(id);
      if (loops.length === 0) throw new Error(NO_HOLES);
      return { replace: await engine.fillHoles(id, loops.map((_, index) => index), tool.fill), add: [] };
    }
    case 'removeIsolated': return { replace: await engine.removeIsolated(id, tool.ratio), add: [] };
    case 'split': return { add: await engine.split(id) };
  }
}

/** The file stem an object's name gives: without a file extension, and without characters files can't hold. */
export function stemOf(name: string): string {
  return name.replace(/\.(stl|ply|obj)$/i, '').replace(/[\\/:*?"<>|]/g, '_').trim() || 'Object';
}

/** A kept PLY file of the mesh, named "{stem} ({check number}).ply". */
async function fileOf(stem: string, entry: MeshEntry): Promise<File> {
  const bytes = plyBytes(entry.mesh);
  return new File([bytes], madeFileName(stem, await sha256Hex(bytes), 'ply'));
}

/** The object with its new mesh and file; its texture's files no longer describe it. */
function withMesh(scan: ScanObject, entry: MeshEntry, source: string): ScanObject {
  const { texture: _texture, holder: _holder, key: _key, ...rest } = scan;
  return { ...rest, source, meshId: entry.id, mesh: entry.mesh };
}

function pieceOf(scan: ScanObject, entry: MeshEntry, source: string, index: number): ScanObject {
  return {
    id: crypto.randomUUID(), name: splitName(scan.name, index), source, meshId: entry.id, mesh: entry.mesh,
    kind: scan.kind, type: 'Other', matrix: scan.matrix ? [...scan.matrix] : null, delta: null, visible: true,
  };
}

/** The objects the outcome makes: the edited object with its new mesh, or the new pieces. */
function objectsOf(scan: ScanObject, outcome: Outcome, files: File[]): { edited?: ScanObject; added: ScanObject[] } {
  if (outcome.replace) return { edited: withMesh(scan, outcome.replace, files[0].name), added: [] };
  return { added: outcome.add.map((entry, index) => pieceOf(scan, entry, files[index].name, index)) };
}

/** Keeps the files with the open case; a failure is told and the objects stay all the same. */
async function keepFiles(deps: MeshToolDeps, files: File[]): Promise<void> {
  const caseId = deps.store.read().caseId;
  try {
    if (caseId === null || deps.shelf === null) throw new Error(CASE_NOT_KEPT);
    await deps.shelf.keepFiles(caseId, files);
  } catch (failure) {
    deps.store.update((state) => ({ error: joinMessage(state.error, notKept(messageOf(failure))) }));
  }
}

/** The object as the command found it, still there with the same engine mesh. */
const unchanged = (store: CaseStore, scan: ScanObject) =>
  store.read().scans.some((other) => other.id === scan.id && other.meshId === scan.meshId && other.mesh === scan.mesh);

/** Puts the new objects into the case as one undo step. */
function apply(store: CaseStore, scan: ScanObject, made: { edited?: ScanObject; added: ScanObject[] }, label: string): void {
  store.history.markUndo(label);
  store.update((state) => {
    const scans = [...state.scans.map((other) => (other.id === scan.id && made.edited ? made.edited : other)), ...made.added];
    return { scans, removedSources: removedWith(state, made.edited ? [scan] : [], scans) };
  });
}

const freeAll = (engine: MeshToolEngine, outcome: Outcome) =>
  Promise.all([...(outcome.replace ? [outcome.replace] : []), ...outcome.add].map((entry) => engine.free(entry.id)));

/** A command's result that changes nothing, told instead of being made an undo step. */
function noChange(scan: ScanObject, tool: MeshTool, outcome: Outcome): string | null {
  const same = outcome.replace !== undefined && outcome.replace.mesh.indices.length === scan.mesh?.indices.length;
  return tool.kind === 'removeIsolated' && same ? nothingRemoved(tool.ratio) : null;
}

/** Drops a result the case won't take: its engine objects freed, the reason told. */
async function discard(deps: MeshToolDeps, guard: GenerationGuard, title: string, reason: string, outcome: Outcome): Promise<false> {
  await freeAll(deps.engine, outcome);
  if (guard.holds()) tell(deps.store, title, reason);
  return false;
}

/** The kept files of the outcome's meshes: named by the object, or by each piece. */
function filesOf(scan: ScanObject, outcome: Outcome): Promise<File[]> {
  if (outcome.replace) return Promise.all([fileOf(stemOf(scan.name), outcome.replace)]);
  return Promise.all(outcome.add.map((entry, index) => fileOf(stemOf(splitName(scan.name, index)), entry)));
}

async function finish(deps: MeshToolDeps, guard: GenerationGuard, scan: ScanObject, tool: MeshTool, outcome: Outcome): Promise<boolean> {
  const { store } = deps;
  const title = TOOL_TITLES[tool.kind];
  const refused = noChange(scan, tool, outcome) ?? (unchanged(store, scan) ? null : OBJECT_CHANGED);
  if (refused !== null) return discard(deps, guard, title, refused, outcome);
  const files = await filesOf(scan, outcome);
  if (!guard.holds()) return false;
  await keepFiles(deps, files);
  if (!guard.holds()) return false;
  if (!unchanged(store, scan)) return discard(deps, guard, title, OBJECT_CHANGED, outcome);
  apply(store, scan, objectsOf(scan, outcome, files), title);
  return true;
}

/**
 * Runs `work` on the object with the progress told, unless the object can't be edited; a failure is told
 * under `title` while the case that was open is still open. Answers what `work` answers, else false.
 */
async function onObject(
  deps: MeshToolDeps, scanId: string, title: string, progress: string,
  work: (scan: ScanObject, meshId: number, guard: GenerationGuard) => Promise<boolean>,
): Promise<boolean> {
  const { store } = deps;
  const scan = store.read().scans.find((each) => each.id === scanId);
  if (!scan) return false;
  const refused = refusalFor(scan);
  if (refused !== null) {
    tell(store, title, refused);
    return false;
  }
  const guard = generationGuard(store);
  store.update({ progress });
  try {
    return await work(scan, scan.meshId!, guard);
  } catch (failure) {
    if (guard.holds()) tell(store, title, messageOf(failure));
    return false;
  } finally {
    if (guard.holds()) store.update({ progress: '' });
  }
}

/** Runs one command on the object; answers whether the case took its result. */
export function runMeshTool(deps: MeshToolDeps, scanId: string, tool: MeshTool): Promise<boolean> {
  return onObject(deps, scanId, TOOL_TITLES[tool.kind], PROGRESS[tool.kind], async (scan, meshId, guard) => {
    const outcome = await ask(deps.engine, meshId, tool);
    return guard.holds() && finish(deps, guard, scan, tool, outcome);
  });
}

/** Analyses the object's mesh (its defects and border loops) and remembers the report with that mesh. */
export function analyseScan(deps: MeshToolDeps, scanId: string): Promise<boolean> {
  return onObject(deps, scanId, ANALYSE_TITLE, ANALYSING, async (scan, meshId, guard) => {
    const found = await deps.engine.analyse(meshId);
    const loops = await deps.engine.holes(meshId);
    if (!guard.holds()) return false;
    rememberReport(scan.mesh!, reportOf(found, loops.length));
    return true;
  });
}
