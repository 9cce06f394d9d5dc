// The scans a plan being put into the open case needs that aren't open yet, read from the files kept with
// the case: a file of that name, or the zip that held it.

import type { Plan } from '../plan/document';
import { sortFiles } from '../planning/intake';
import { generationGuard } from '../store/generation';
import { keptAsFile, type KeptFile } from '../store/keeper';
import type { ScanObject } from '../store/objects';
import type { ScanDeps } from './add-scans';
import { loadMeshes, scanFilesOf } from './load-meshes';
import { scanObjectOf } from './scan-objects';

/** The plan's scan files no open object was read from, with the zips said to hold them. */
function wantedFiles(plan: Plan, open: readonly ScanObject[]): { names: Set<string>; holders: Set<string> } {
  const openSources = new Set(open.map((scan) => scan.source));
  const wanted = plan.scans.filter((scan) => scan.source !== undefined && !openSources.has(scan.source));
  return {
    names: new Set(wanted.flatMap((scan) => [scan.source as string, ...(scan.texture ?? [])])),
    holders: new Set(wanted.flatMap((scan) => (scan.holder ? [scan.holder] : []))),
  };
}

const holds = (kept: KeptFile, names: Set<string>, holders: Set<string>) =>
  holders.has(kept.digest) || [kept.name, ...kept.aliases].some((name) => names.has(name));

/** Reads the scans the plan needs from the case's kept files; none when the case keeps no files. */
export async function loadPlanScans(deps: ScanDeps, plan: Plan): Promise<ScanObject[]> {
  const { store, shelf } = deps;
  const state = store.read();
  const guard = generationGuard(store);
  if (shelf === null || state.caseId === null) return [];
  const { names, holders } = wantedFiles(plan, state.scans);
  if (names.size === 0) return [];
  const kept = (await shelf.caseFiles(state.caseId)).filter((file) => holds(file, names, holders));
  // A file kept under another name stands for the name the plan knows it by.
  const planName = new Map(kept.map((file) => [file.name, [file.name, ...file.aliases].find((name) => names.has(name)) ?? file.name]));
  const sorted = await sortFiles(kept.map(keptAsFile));
  const meshes = sorted.meshes
    .map((mesh) => (mesh.holder === null ? { ...mesh, name: planName.get(mesh.name) ?? mesh.name } : mesh))
    .filter((mesh) => names.has(mesh.name));
  const files = await scanFilesOf(meshes, sorted.images);
  const read = await loadMeshes(store, deps.reader, guard, files, new Set(plan.removed ?? []));
  if (read === null) return [];
  store.update({ progress: '' });
  return read.loaded.map((loaded) => scanObjectOf(loaded, plan.arch));
}
