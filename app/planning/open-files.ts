// Opening files from this computer: sort what was picked or dropped (zips unpacked), check that the tab
// can hold them, read the DICOM headers, choose full or half resolution by the memory the scan needs, and
// open the CBCT as the new case with the scans brought in with it; scans brought in alone are added to the
// case open when they came. Files kept with a case open at the resolution the case was planned at. Opens
// run one after the other: a new one waits for the one before it.

import { addScans } from '../scans/add-scans';
import { scanFilesOf } from '../scans/load-meshes';
import { generationGuard, type GenerationGuard } from '../store/generation';
import { READING_THE_CBCT } from '../store/lifecycle';
import { joinMessage, messageOf } from '../store/messages';
import type { AppMode } from '../store/mode';
import { TooMuchToHold, nothingToOpen, sortFiles, type SortedFiles } from './intake';
import { openCase, type CaseOpening, type OpenOutcome } from './open-case';
import { largestSeries, readHeaders, resolutionFor } from './resolution';

export const TOO_LARGE = 'This scan is too large to open on this computer, even at half resolution.';
export const SCANS_NEED_A_CASE = 'Open the CBCT first: scans are added to the case it opens.';
export const RECORD_CASE_REFUSES_DICOM =
  "Veltrane opens this patient's CBCT from their record: add it to their Files tab in Orsenna, then open Veltrane from there";

export interface FileOpening extends CaseOpening {
  mode: AppMode;
  /** "Volume too large": answers true when the user chooses to open at half resolution. */
  askHalfResolution(): Promise<boolean>;
}

export interface FileOpener {
  openFiles(files: readonly File[]): Promise<void>;
  /** Opens the files kept with a case at the reduction factor (1 or 2) its plan was made at. */
  openKept(files: readonly File[], factor: number): Promise<void>;
}

function tell(opening: FileOpening, message: string) {
  opening.store.update((state) => ({ progress: '', error: joinMessage(state.error, message) }));
}

/** The reduction factor to open at (1 or 2), or null when the scan is not opened. */
async function chooseFactor(opening: FileOpening, dicom: readonly File[]): Promise<number | null> {
  const headers = await readHeaders(opening.engine, dicom);
  const series = largestSeries(headers, dicom.map((file) => file.size));
  const resolution = resolutionFor(series);
  if (resolution === 'too-large') {
    tell(opening, TOO_LARGE);
    return null;
  }
  if (resolution === 'full') return 1;
  return (await opening.askHalfResolution()) ? 2 : null;
}

/**
 * Opens at the chosen factor. Out of memory at full resolution asks again and retries at half (declined,
 * the engine's message stays); out of memory at half resolution says the scan is too large.
 */
async function openDicom(opening: FileOpening, sorted: SortedFiles, factor: number): Promise<OpenOutcome> {
  const outcome = await openCase(opening, sorted, factor);
  if (outcome !== 'out-of-memory') return outcome;
  if (factor === 1) {
    if (!(await opening.askHalfResolution())) return outcome;
    const retried = await openCase(opening, sorted, 2);
    if (retried !== 'out-of-memory') return retried;
  }
  opening.store.update({ error: TOO_LARGE });
  return outcome;
}

/** The files sorted by kind, or null (and the user told) when they can't be read or held. */
async function sortedFiles(opening: FileOpening, files: readonly File[]): Promise<SortedFiles | null> {
  try {
    return await sortFiles(files);
  } catch (failure) {
    tell(opening, failure instanceof TooMuchToHold ? failure.message : `Couldn't read these files: ${messageOf(failure)}`);
    return null;
  }
}

/** Scans brought in without a CBCT go to the case that was open when they came (`guard`). */
async function addToCase(opening: FileOpening, sorted: SortedFiles, files: readonly File[], guard: GenerationGuard) {
  if (sorted.meshes.length === 0 || !opening.scans) return tell(opening, nothingToOpen(files));
  if (opening.store.read().volume === null) return tell(opening, SCANS_NEED_A_CASE);
  const scans = await scanFilesOf(sorted.meshes, sorted.images);
  await addScans({ ...opening.scans, store: opening.store }, scans, guard);
}

/** Opens the files; at `factor` when given, else at the resolution the scan's size allows. */
async function openNow(opening: FileOpening, files: readonly File[], factor: number | null, guard: GenerationGuard): Promise<void> {
  const sorted = await sortedFiles(opening, files);
  if (sorted === null) return;
  if (sorted.dicom.length === 0) return addToCase(opening, sorted, files, guard);
  if (opening.mode.kind === 'record') return tell(opening, RECORD_CASE_REFUSES_DICOM);
  opening.store.update({ progress: READING_THE_CBCT });
  try {
    const chosen = factor ?? (await chooseFactor(opening, sorted.dicom.map((slice) => slice.file)));
    if (chosen === null) return opening.store.update({ progress: '' });
    await openDicom(opening, sorted, chosen);
  } catch (failure) {
    tell(opening, messageOf(failure));
  }
}

export function createFileOpener(opening: FileOpening): FileOpener {
  let previous: Promise<void> = Promise.resolve();
  const queued = (files: readonly File[], factor: number | null) => {
    // Scans brought in alone belong to the case open now, whatever opens before their turn comes.
    const guard = generationGuard(opening.store);
    const run = previous.then(() => openNow(opening, files, factor, guard));
    previous = run.catch(() => undefined);
    return run;
  };
  return {
    openFiles: (files) => queued(files, null),
    openKept: (files, factor) => queued(files, factor),
  };
}
