// Opening a CBCT as the new case: the engine reads the slices and builds the volume, the case is found
// or made where cases are kept, its stored plan's VOI Settings edits are redone on the volume, the scans
// brought in with it and those kept with it are read, its stored plan comes back into the store with them,
// and the scans without a placement are matched to the CBCT.
// Every step checks that no other case opened meanwhile and drops its result silently when one did.

import { gatherScans, readCaseScans } from '../scans/case-scans';
import type { ScanTools } from '../scans/add-scans';
import type { ScanFile } from '../scans/load-meshes';
import { matchToCbct } from '../scans/matching';
import type { CaseStore } from '../store/case-store';
import { caseKey } from '../store/case-key';
import { generationGuard, type GenerationGuard } from '../store/generation';
import type { CaseKeeper, OpenedCase, PlanCodec, PlanDocument, ReadPlan } from '../store/keeper';
import { beginOpening } from '../store/lifecycle';
import { joinMessage, messageOf } from '../store/messages';
import type { Settings } from '../store/settings';
import type { CaseVolume, VolumeDescription } from '../store/state';
import type { VolumeEdit } from '../engine-client/ops';
import { redoEdits, REDOING_EDITS, type ReplayEngine } from '../voi/replay';
import { broughtIn, type SortedFiles } from './intake';
import { isOutOfMemory, type HeaderEngine } from './resolution';

export interface CaseEngine extends HeaderEngine, ReplayEngine {
  reset(): Promise<unknown>;
  dicomBin(factor: number): Promise<unknown>;
  addDicom(bytes: ArrayBuffer): Promise<unknown>;
  buildVolume(): Promise<VolumeDescription>;
  isosurface(iso: number, stride: number): Promise<unknown>;
}

export interface CaseOpening {
  store: CaseStore;
  engine: CaseEngine;
  keeper: CaseKeeper;
  codec: PlanCodec;
  settings(): Settings;
  /** Reading and matching scans; without it the scans brought in are left aside. */
  scans?: ScanTools;
}

/** "superseded": another case opened (or this one closed) meanwhile; nothing of this open was kept. */
export type OpenOutcome = 'opened' | 'failed' | 'out-of-memory' | 'superseded';

const FILES_IN_FLIGHT = 8;
const PROGRESS_EVERY = 20;

export const BUILDING_THE_BONE = 'Building the bone surface…';
const BONE_LEVEL = 600;

export const readingProgress = (n: number, total: number) => `Reading the CBCT… ${n} of ${total} slices`;

class Superseded extends Error {}

const checked = (guard: GenerationGuard) => {
  if (!guard.holds()) throw new Superseded();
};

async function readFile(file: File): Promise<ArrayBuffer> {
  try {
    return await file.arrayBuffer();
  } catch (failure) {
    throw new Error(`Couldn't read these files: ${messageOf(failure)}`);
  }
}

/** Hands every file to the engine, a few at a time, telling the progress after every 20 files. */
async function addSlices(opening: CaseOpening, files: readonly File[], guard: GenerationGuard) {
  let next = 0;
  let added = 0;
  let stopped = false;
  const sendFiles = async () => {
    while (next < files.length && !stopped) {
      const bytes = await readFile(files[next++]);
      checked(guard);
      await opening.engine.addDicom(bytes);
      checked(guard);
      added += 1;
      if (added % PROGRESS_EVERY === 0) opening.store.update({ progress: readingProgress(added, files.length) });
    }
  };
  const senders = Array.from({ length: Math.min(FILES_IN_FLIGHT, files.length) }, () =>
    sendFiles().catch((failure) => {
      stopped = true;
      throw failure;
    }),
  );
  await Promise.all(senders);
}

interface KeptCase {
  /** null when the case couldn't be kept: it stays open until the page closes. */
  opened: OpenedCase | null;
  message: string | null;
}

async function keepCase(opening: CaseOpening, volume: VolumeDescription, files: readonly File[]): Promise<KeptCase> {
  try {
    const opened = await opening.keeper.openCase(volume, caseKey(volume), files);
    return { opened, message: opened.lost };
  } catch (failure) {
    return {
      opened: null,
      message: `This case can't be kept on this computer (${messageOf(failure)}), so a refresh will close it.`,
    };
  }
}

function caseVolume(description: VolumeDescription, factor: number): CaseVolume {
  const volume: CaseVolume = { ...description, edits: { ops: [], readDims: description.dims } };
  if (factor > 1) volume.reduced = factor;
  return volume;
}

/** The volume with the VOI Settings edits of the kept plan redone; those that could not be are told. */
async function redoVoiEdits(opening: CaseOpening, volume: CaseVolume, plan: ReadPlan | null, guard: GenerationGuard) {
  const ops = (plan?.volumeOps ?? []) as readonly VolumeEdit[];
  if (ops.length === 0) return volume;
  opening.store.update({ progress: REDOING_EDITS });
  const replay = await redoEdits(opening.engine, volume, ops, guard.holds);
  if (replay === null) throw new Superseded();
  const { message } = replay;
  if (message !== null) opening.store.update((state) => ({ error: joinMessage(state.error, message) }));
  return replay.volume;
}

/** The bone surface's grid step: coarser on a device that reports less than 8 GB of memory. */
export function boneStride(deviceMemoryGb: number | undefined): number {
  return (deviceMemoryGb ?? 8) < 8 ? 3 : 2;
}

const deviceMemoryGb = () => (globalThis.navigator as { deviceMemory?: number } | undefined)?.deviceMemory;

/** The bone surface shown in 3D; the case opens without it when the engine can't make it. */
async function buildBone(opening: CaseOpening, level: number, guard: GenerationGuard) {
  opening.store.update({ progress: BUILDING_THE_BONE });
  try {
    const bone = await opening.engine.isosurface(level, boneStride(deviceMemoryGb()));
    checked(guard);
    opening.store.update({ bone, boneIso: level });
  } catch (failure) {
    if (failure instanceof Superseded) throw failure;
    checked(guard);
    opening.store.update((state) => ({ error: joinMessage(state.error, messageOf(failure)) }));
  }
}

async function readCase(opening: CaseOpening, sorted: SortedFiles, factor: number, guard: GenerationGuard) {
  const { store, engine } = opening;
  await engine.reset();
  checked(guard);
  if (factor > 1) await engine.dicomBin(factor);
  await addSlices(opening, sorted.dicom.map((slice) => slice.file), guard);
  const description = await engine.buildVolume();
  checked(guard);
  store.update({ volumeKey: caseKey(description) });
  const { opened, message } = await keepCase(opening, description, broughtIn(sorted.dicom));
  checked(guard);
  store.update((state) => ({
    caseId: opened?.id ?? null,
    savedAt: opened?.savedAt ?? null,
    error: message === null ? state.error : joinMessage(state.error, message),
  }));
  const scanFiles = opening.scans ? await gatherScans({ ...opening.scans, store }, sorted, opened?.stored ?? []) : [];
  checked(guard);
  const plan = opened?.plan ? readKeptPlan(opening, opened.plan) : null;
  store.update({ volume: await redoVoiEdits(opening, caseVolume(description, factor), plan, guard) });
  await buildBone(opening, plan?.boneIso ?? BONE_LEVEL, guard);
  await putScansAndPlan(opening, scanFiles, plan, guard);
  store.update({ status: 'ready', progress: '' });
  if (opening.scans) await matchToCbct(store, opening.scans.engine);
}

/** Reads the case's scans and puts them into the store with its plan (which matches its objects to them). */
async function putScansAndPlan(opening: CaseOpening, files: readonly ScanFile[], plan: ReadPlan | null, guard: GenerationGuard) {
  const { store } = opening;
  const scans = opening.scans ? await readCaseScans({ ...opening.scans, store }, guard, files, plan) : [];
  if (scans === null) throw new Superseded();
  if (plan) plan.restore(store, scans);
  else store.update({ scans });
}

/** The case's stored plan, read; what can't be read of it is told, and the case opens without it. */
function readKeptPlan(opening: CaseOpening, stored: PlanDocument): ReadPlan | null {
  const warnings: string[] = [];
  const tell = (message: string) => opening.store.update((state) => ({ error: joinMessage(state.error, message) }));
  try {
    const plan = opening.codec.read(stored, warnings);
    if (warnings.length > 0) {
      tell(`Parts of this case's saved plan can't be read by this version (${[...new Set(warnings)].join(', ')}): they are left out.`);
    }
    return plan;
  } catch (failure) {
    tell(`This case's saved plan can't be read by this version (${messageOf(failure)}): a new plan is open.`);
    return null;
  }
}

/**
 * Opens the DICOM files as the new case, at reduction factor 1 (full) or 2 (half resolution), with the
 * scans brought in with them.
 */
export async function openCase(opening: CaseOpening, sorted: SortedFiles, factor: number): Promise<OpenOutcome> {
  beginOpening(opening.store, opening.settings());
  const guard = generationGuard(opening.store);
  try {
    await readCase(opening, sorted, factor, guard);
    return 'opened';
  } catch (failure) {
    if (failure instanceof Superseded || !guard.holds()) return 'superseded';
    const message = messageOf(failure);
    opening.store.update((state) => ({
      status: state.volume === null ? 'empty' : 'ready',
      progress: '',
      error: joinMessage(state.error, message),
    }));
    return isOutOfMemory(message) ? 'out-of-memory' : 'failed';
  }
}
