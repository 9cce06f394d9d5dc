// The files a plan uses, looked up among the files kept with its case: the files list that travels with
// a plan (in a plan ZIP or a save to the patient's record) and the names the case cannot supply.

import type { Plan } from './document';
import { madeFileCheck } from './made-files';

/** A file kept with the case, as the plan's file lookup sees it. */
export interface CaseFile {
  name: string;
  /** Lower-case hex SHA-256 of the bytes. */
  digest: string;
  /** Other names the same bytes were imported under. */
  aliases?: readonly string[];
  /** Names the bytes were seen under in other ways (record mode). */
  seen?: readonly string[];
  /** The entry names of a zip file. */
  entries?: readonly string[];
  origin?: 'import' | 'made';
}

export interface FilesListEntry {
  name: string;
  sha256: string;
  aliases?: string[];
  /** The name the plan uses, when it is a path inside this file or otherwise none of its names. */
  entry?: string;
  origin: 'import' | 'made';
}

export interface PlanFiles {
  files: FilesListEntry[];
  missing: string[];
}

/** The names a plan uses, each with the digests of the files that held it (null: any file). */
function namesOf(plan: Plan): { names: Map<string, Set<string> | null>; missing: string[] } {
  const names = new Map<string, Set<string> | null>();
  const missing: string[] = [];
  const use = (name: string, holder?: string) => {
    const holders = names.has(name) ? names.get(name) ?? null : new Set<string>();
    if (holders === null || holder === undefined) names.set(name, null);
    else names.set(name, holders.add(holder));
  };
  for (const scan of plan.scans) {
    if (scan.source === undefined) missing.push(scan.name);
    else use(scan.source, scan.holder);
    for (const texture of scan.texture ?? []) use(texture);
  }
  if (plan.guideDesign?.blockout !== undefined) use(plan.guideDesign.blockout);
  if (plan.modelDesign?.copy !== undefined) use(plan.modelDesign.copy);
  for (const waxup of plan.waxups ?? []) {
    for (const crown of waxup.crowns) if (crown.sculpt !== undefined) use(crown.sculpt);
  }
  return { names, missing };
}

/** The file names a plan uses: its objects' files and textures, and the designs' files. */
export const namesUsed = (plan: Plan): string[] => [...namesOf(plan).names.keys()];

const namesOfFile = (file: CaseFile) => [file.name, ...(file.aliases ?? []), ...(file.seen ?? [])];

/** Case files for a name not tied to a holder: by name, then inside a zip, then by check number. */
function filesNamed(caseFiles: readonly CaseFile[], name: string): { file: CaseFile; inside: boolean }[] {
  const byName = caseFiles.filter((file) => namesOfFile(file).includes(name));
  if (byName.length > 0) return byName.slice(0, 1).map((file) => ({ file, inside: false }));
  const holder = caseFiles.find((file) => file.entries?.includes(name));
  if (holder !== undefined) return [{ file: holder, inside: true }];
  const check = madeFileCheck(name);
  const byCheck = check === null ? undefined : caseFiles.find((file) => file.digest.startsWith(check));
  return byCheck === undefined ? [] : [{ file: byCheck, inside: false }];
}

const originOf = (file: CaseFile): 'import' | 'made' =>
  file.origin ?? (madeFileCheck(file.name) !== null || file.name.endsWith('.vtr2.gz') ? 'made' : 'import');

/** The files list of a plan and the names its case's files cannot supply. */
export function planFiles(caseFiles: readonly CaseFile[], plan: Plan): PlanFiles {
  const { names, missing } = namesOf(plan);
  const listed = new Map<string, FilesListEntry>();
  const list = (file: CaseFile, entry?: string) => {
    if (listed.has(file.digest)) return;
    const aliases = [...(file.aliases ?? [])];
    listed.set(file.digest, {
      name: file.name,
      sha256: file.digest,
      ...(aliases.length > 0 ? { aliases } : {}),
      ...(entry !== undefined ? { entry } : {}),
      origin: originOf(file),
    });
  };
  for (const [name, holders] of names) {
    const found = holders === null
      ? filesNamed(caseFiles, name).map(({ file, inside }) => ({ file, entry: inside ? name : undefined }))
      : caseFiles.filter((file) => holders.has(file.digest)).map((file) => ({ file, entry: name }));
    if (found.length === 0) missing.push(name);
    for (const { file, entry } of found) list(file, entry !== undefined && !namesOfFile(file).includes(entry) ? entry : undefined);
  }
  for (const run of plan.aiRuns ?? []) {
    if (run.reply === undefined || run.reply.gone) continue;
    const sha256 = run.reply.sha256;
    const file = caseFiles.find((candidate) => candidate.digest === sha256);
    if (file === undefined) missing.push(`${sha256}.vtr2.gz`);
    else list(file);
  }
  return { files: [...listed.values()], missing };
}
