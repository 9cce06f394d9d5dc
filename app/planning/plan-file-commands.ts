// The plan menu's "Plan file" commands on the open case: the plan downloaded alone as JSON or with the
// files it uses as a ZIP, and a plan file imported (a plan ZIP, else a JSON plan); a ZIP that is no plan
// ZIP is opened as files are. The case's files come from and go to the case library on this computer.

import type { CaseLibrary } from '../library/case-library';
import type { ScanTools } from '../scans/add-scans';
import { loadPlanScans } from '../scans/plan-scans';
import { downloadPlanJson, downloadPlanZip, importPlanFile, importPlanZip, type PlanFileDeps, type PlanZipFile } from '../plan';
import type { CaseStore } from '../store/case-store';
import { rememberPath } from '../store/file-paths';
import { generationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import { CASE_NOT_KEPT } from './plan-versions';

export const downloadFailed = (message: string) => `Couldn't download the plan: ${message}`;
export const importFailed = (message: string) => `Couldn't import the plan: ${message}`;

export interface PlanFileCommandDeps {
  store: CaseStore;
  /** Where the open case's files are kept; none in record mode. */
  library: Pick<CaseLibrary, 'caseFiles' | 'keepFiles'> | null;
  /** Asks the user; true when the confirming button was chosen. */
  ask(question: string, confirm: string): Promise<boolean>;
  download(name: string, bytes: Uint8Array, type: string): void;
  /** Opens files as the start screen does (for a ZIP that holds no plan). */
  openFiles(files: readonly File[]): Promise<void>;
  /** Reads the scans a plan needs from the case's files; without it none are read. */
  scans?: ScanTools;
  now?(): Date;
}

function tell(store: CaseStore, message: string): void {
  store.update((state) => ({ error: joinMessage(state.error, message) }));
}

/** One file per name of a plan ZIP's file, so that the library keeps the other names as aliases. */
function filesOf(zipFiles: readonly PlanZipFile[]): File[] {
  return zipFiles.flatMap((zipped) => [zipped.name, ...zipped.aliases].map((name) => {
    const file = new File([zipped.bytes as Uint8Array<ArrayBuffer>], name.split('/').pop() as string);
    rememberPath(file, name);
    return file;
  }));
}

/**
 * The plan module's needs, met by the library and the open case: a case that isn't kept has no files to
 * give and can't keep a ZIP's files; the scans a plan needs are read from the case's kept files.
 */
export function planFileDeps(deps: PlanFileCommandDeps): PlanFileDeps {
  const { store, library } = deps;
  const caseId = () => (library === null ? null : store.read().caseId);
  return {
    store,
    async caseFiles() {
      const id = caseId();
      if (id === null || library === null) return [];
      return (await library.caseFiles(id)).map(({ name, digest, aliases, blob }) => ({ name, digest, aliases, blob }));
    },
    async keepFiles(files) {
      if (files.length === 0) return;
      const id = caseId();
      if (id === null || library === null) throw new Error(CASE_NOT_KEPT);
      await library.keepFiles(id, filesOf(files));
    },
    loadScans: async (plan) => (deps.scans ? loadPlanScans({ ...deps.scans, store }, plan) : []),
    ask: deps.ask,
    download: deps.download,
    ...(deps.now ? { now: deps.now } : {}),
  };
}

/** "Export the plan as a file": the plan alone, as JSON. */
export function exportPlanJson(deps: PlanFileCommandDeps): boolean {
  return downloadPlanJson(planFileDeps(deps));
}

/** "Download plan with its files": the plan ZIP. */
export async function downloadPlanWithFiles(deps: PlanFileCommandDeps): Promise<boolean> {
  const guard = generationGuard(deps.store);
  try {
    return await downloadPlanZip(planFileDeps(deps));
  } catch (failure) {
    if (guard.holds()) tell(deps.store, downloadFailed(messageOf(failure)));
    return false;
  }
}

const ZIP_MAGIC = [0x50, 0x4b, 0x03, 0x04];

async function isZip(file: Blob): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, ZIP_MAGIC.length).arrayBuffer());
  return ZIP_MAGIC.every((byte, i) => head[i] === byte);
}

/** "Import a plan file": a plan ZIP, a JSON plan, or (a ZIP without a plan) files to open. */
export async function importPlan(deps: PlanFileCommandDeps, file: File): Promise<void> {
  const guard = generationGuard(deps.store);
  try {
    const planDeps = planFileDeps(deps);
    if (await importPlanZip(planDeps, file)) return;
    if (await isZip(file)) return await deps.openFiles([file]);
    await importPlanFile(planDeps, file);
  } catch (failure) {
    if (guard.holds()) tell(deps.store, importFailed(messageOf(failure)));
  }
}
