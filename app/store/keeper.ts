// Where cases and their plans are kept, as the case store sees it: the case library on this computer,
// or the patient's record with its in-memory case table. The in-memory table below keeps cases for the
// page's lifetime; it serves record mode, and local mode until the library on this computer is at hand.

import { pathOf, rememberPath } from './file-paths';
import type { CaseStore } from './case-store';
import type { ScanObject } from './objects';
import type { CaseState, Jaw, VolumeDescription } from './state';

export type PlanDocument = Record<string, unknown>;

/** A file kept with a case: the name it came under, the other names of the same bytes, and the bytes. */
export interface KeptFile {
  name: string;
  aliases: string[];
  /** Lower-case hex SHA-256 of the bytes. */
  digest: string;
  size: number;
  blob: Blob;
}

export interface OpenedCase {
  id: string;
  plan: PlanDocument | null;
  savedAt: number | null;
  /** Every file kept with the case, those just opened included. */
  stored: KeptFile[];
  /** What became of a stored plan this version couldn't read in full; null when nothing was left out. */
  lost: string | null;
}

/** "written": the plan is in the case row; "handed-on": a saver confirms it later; "gone": no such row. */
export type WriteOutcome = 'written' | 'handed-on' | 'gone';

export interface CaseKeeper {
  /** Finds or creates the case of a newly read volume and answers its stored plan. */
  openCase(volume: VolumeDescription, key: string, files: readonly File[]): Promise<OpenedCase>;
  writePlan(caseId: string, plan: PlanDocument, at: number): Promise<WriteOutcome>;
  /** The page is going away: write at once if that can be done before it goes; false when it can't. */
  writePlanOnHide(caseId: string, plan: PlanDocument, at: number): boolean;
  /** A case became the open one (null: none); the keeper readies its page-hide path for it. */
  caseOpened(caseId: string | null): void;
  /** True while the keeper holds plans or files not yet accepted where they go. */
  busy(): boolean;
}

/** A kept file as a file again, under the path it was first brought in under. */
export function keptAsFile(kept: KeptFile): File {
  const file = new File([kept.blob], kept.name.split('/').pop() as string);
  rememberPath(file, kept.name);
  return file;
}

/** A kept plan, read: what opening its case needs before the plan goes back, and putting it back. */
export interface ReadPlan {
  /** The bone surface level the plan was saved with. */
  boneIso?: number;
  /** The jaw the plan is made for. */
  jaw: Jaw;
  /** The file names the plan uses (its objects' files, textures and design files). */
  usedFiles: readonly string[];
  /** The file names of objects the user deleted. */
  removedFiles: readonly string[];
  /** The VOI Settings edits to redo on the volume, in order. */
  volumeOps: readonly unknown[];
  /** Puts the plan into the store as the opened case's plan: not undoable, the undo history cleared. */
  restore(store: CaseStore, extraScans: readonly ScanObject[]): void;
}

/** Turns the store into the plan it keeps, and reads a kept plan. */
export interface PlanCodec {
  write(state: CaseState): PlanDocument | null;
  /** Throws when the plan can't be read; the descriptions of parts left out are added to `warnings`. */
  read(plan: PlanDocument, warnings: string[]): ReadPlan;
}

export interface CaseRow {
  id: string;
  name: string;
  studyDate: string;
  openedAt: number;
  savedAt: number | null;
  plan: PlanDocument | null;
}

/** The case's name: the patient's name with "^" runs as spaces, else the first folder, else "Unnamed case". */
export function caseName(volume: VolumeDescription, files: readonly File[]): string {
  const patient = volume.patientName.replace(/\^+/g, ' ').trim();
  if (patient !== '') return patient;
  const path = files.length > 0 ? pathOf(files[0]) : '';
  const parts = path.split('/');
  return parts.length > 1 && parts[0] !== '' ? parts[0] : 'Unnamed case';
}

export interface MemoryCaseTable extends CaseKeeper {
  row(id: string): CaseRow | undefined;
  remove(id: string): void;
}

export function createMemoryCaseTable(now: () => number = Date.now): MemoryCaseTable {
  const rows = new Map<string, CaseRow>();
  const put = (caseId: string, plan: PlanDocument, at: number) => {
    const row = rows.get(caseId);
    if (row === undefined) return false;
    rows.set(caseId, { ...row, plan, savedAt: at });
    return true;
  };
  return {
    async openCase(volume, key, files) {
      const existing = rows.get(key);
      const row: CaseRow = existing
        ? { ...existing, openedAt: now() }
        : { id: key, name: caseName(volume, files), studyDate: volume.studyDate, openedAt: now(), savedAt: null, plan: null };
      rows.set(key, row);
      return { id: row.id, plan: row.plan, savedAt: row.savedAt, stored: [], lost: null };
    },
    async writePlan(caseId, plan, at) {
      return put(caseId, plan, at) ? 'written' : 'gone';
    },
    writePlanOnHide: put,
    caseOpened() {},
    busy: () => false,
    row: (id) => rows.get(id),
    remove: (id) => void rows.delete(id),
  };
}
