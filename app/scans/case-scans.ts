// The scans of a case as it opens: those brought in with its CBCT, and those kept with it on an earlier
// occasion that weren't brought in again, less the files the application made that its plan no longer
// uses.

import { madeFileCheck } from '../plan/made-files';
import { baseName, broughtIn, sortFiles, type SortedFiles } from '../planning/intake';
import { isMeshName, isZipName } from '../planning/zip-intake';
import { pathOf } from '../store/file-paths';
import type { GenerationGuard } from '../store/generation';
import { keptAsFile, type KeptFile, type ReadPlan } from '../store/keeper';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import { keepWithCase, type ScanDeps } from './add-scans';
import { loadMeshes, scanFilesOf, scanSources, unreadableMeshes, type ScanFile } from './load-meshes';
import { scanObjectOf } from './scan-objects';

const IMAGE_NAMES = /\.(png|jpe?g|mtl)$/i;

/** Whether a kept file may hold scans or their textures. */
const mayHoldScans = (name: string) => isMeshName(name) || isZipName(name) || IMAGE_NAMES.test(name);

/** The kept files that may hold scans and weren't brought in now (no file of the same name and size was). */
function keptElsewhere(stored: readonly KeptFile[], brought: readonly File[]): File[] {
  const broughtIn = new Set(brought.map((file) => `${file.size}|${pathOf(file)}`));
  return stored
    .filter((kept) => mayHoldScans(kept.name) && ![kept.name, ...kept.aliases].some((name) => broughtIn.has(`${kept.size}|${name}`)))
    .map(keptAsFile);
}

/** The scans a case's plan lets in: files the application made only when the plan still uses them. */
function lettedIn(files: readonly ScanFile[], plan: ReadPlan | null): ScanFile[] {
  if (plan === null) return [...files];
  const used = new Set(plan.usedFiles);
  return files.filter(({ mesh }) => madeFileCheck(baseName(mesh.name)) === null || used.has(mesh.name));
}

/** Every file as it was brought in: loose files and zips. */
const allBroughtIn = (sorted: SortedFiles): File[] =>
  [...new Set([...broughtIn([...sorted.dicom, ...sorted.meshes, ...sorted.images]), ...sorted.zips])];

/** The scans kept with the case that weren't brought in now, each with its texture; none when they can't be read. */
async function keptScans(deps: ScanDeps, sorted: SortedFiles, stored: readonly KeptFile[]): Promise<ScanFile[]> {
  const elsewhere = keptElsewhere(stored, allBroughtIn(sorted));
  if (elsewhere.length === 0) return [];
  try {
    const kept = await sortFiles(elsewhere);
    return await scanFilesOf(kept.meshes, [...kept.images, ...sorted.images]);
  } catch (failure) {
    deps.store.update((state) => ({ error: joinMessage(state.error, messageOf(failure)) }));
    return [];
  }
}

/**
 * The scans of a case being opened: those brought in (kept with the case first) and those kept with it
 * before that weren't brought in again.
 */
export async function gatherScans(deps: ScanDeps, sorted: SortedFiles, stored: readonly KeptFile[]): Promise<ScanFile[]> {
  const brought = await scanFilesOf(sorted.meshes, sorted.images);
  if (brought.length > 0) await keepWithCase(deps, scanSources(brought));
  return [...brought, ...(await keptScans(deps, sorted, stored))];
}

/**
 * Reads the scans the plan lets in (their textures unless the user deleted objects using them) as objects
 * for the plan to take; null when another case opened meanwhile.
 */
export async function readCaseScans(
  deps: ScanDeps, guard: GenerationGuard, files: readonly ScanFile[], plan: ReadPlan | null,
): Promise<ScanObject[] | null> {
  const wanted = lettedIn(files, plan);
  if (wanted.length === 0) return [];
  const read = await loadMeshes(deps.store, deps.reader, guard, wanted, new Set(plan?.removedFiles ?? []));
  if (read === null) return null;
  if (read.unreadable.length > 0) deps.store.update((state) => ({ error: joinMessage(state.error, unreadableMeshes(read.unreadable)) }));
  const jaw = plan?.jaw ?? deps.store.read().arch;
  return read.loaded.map((loaded) => scanObjectOf(loaded, jaw));
}
