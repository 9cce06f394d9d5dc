// Unpacking the zips the user brings: every entry worth reading, nested zips unpacked in turn. Folders,
// empty entries and documents, pictures and programs are skipped by their names, except that a zip
// holding a mesh keeps its pictures and material files, which may be the mesh's texture.

import { unzipSync, type UnzipFileInfo } from 'fflate';

const SKIPPED_ENDINGS = [
  '.jpg', '.jpeg', '.png', '.bmp', '.gif', '.tif', '.tiff', '.pdf', '.txt', '.xml', '.htm', '.html', '.json', '.csv',
  '.md', '.ini', '.log', '.exe', '.dll', '.db', '.ds_store',
];
const TEXTURE_ENDINGS = ['.png', '.jpg', '.jpeg', '.mtl'];
const MESH_ENDINGS = ['.stl', '.ply', '.obj'];

export const endsWithAny = (name: string, endings: readonly string[]): boolean => {
  const lower = name.toLowerCase();
  return endings.some((ending) => lower.endsWith(ending));
};

export const isMeshName = (name: string): boolean => endsWithAny(name, MESH_ENDINGS);
export const isZipName = (name: string): boolean => endsWithAny(name, ['.zip']);

/** An entry unpacked from a zip: its path inside the outermost zip (nested zips joined by "/") and its bytes. */
export interface ZipEntry {
  name: string;
  bytes: Uint8Array;
}

/** Counts the bytes unpacked so far; throws (with the sentence for the user) when they come to too much. */
export type UnpackBudget = (bytes: number) => void;

/** Whether an entry is read: not a folder, not empty, not skipped by its name (unless a picture of a mesh). */
function wanted(entry: UnzipFileInfo, holdsMesh: boolean): boolean {
  if (entry.name.endsWith('/') || entry.originalSize === 0) return false;
  if (!endsWithAny(entry.name, SKIPPED_ENDINGS)) return true;
  return holdsMesh && endsWithAny(entry.name, TEXTURE_ENDINGS);
}

/** The entries of the zip, without unpacking any. */
function listing(bytes: Uint8Array): UnzipFileInfo[] {
  const entries: UnzipFileInfo[] = [];
  unzipSync(bytes, {
    filter: (entry) => {
      entries.push(entry);
      return false;
    },
  });
  return entries;
}

function unpackOne(bytes: Uint8Array, prefix: string, budget: UnpackBudget): ZipEntry[] {
  const entries = listing(bytes);
  const holdsMesh = entries.some((entry) => isMeshName(entry.name));
  const kept = entries.filter((entry) => wanted(entry, holdsMesh));
  budget(kept.reduce((total, entry) => total + entry.originalSize, 0));
  const names = new Set(kept.map((entry) => entry.name));
  const unpacked = unzipSync(bytes, { filter: (entry) => names.has(entry.name) });
  return kept.flatMap((entry) => {
    const name = `${prefix}${entry.name}`;
    const content = unpacked[entry.name];
    return isZipName(entry.name) ? unpackOne(content, `${name}/`, budget) : [{ name, bytes: content }];
  });
}

/**
 * The entries worth reading of a zip, nested zips unpacked; `budget` is told the bytes of each zip's entries
 * before they are unpacked. A zip that can't be read throws, naming it.
 */
export function unpackZip(bytes: Uint8Array, zipName: string, budget: UnpackBudget): ZipEntry[] {
  try {
    return unpackOne(bytes, '', budget);
  } catch (failure) {
    if (!(failure instanceof Error) || failure instanceof TooMuchToHold) throw failure;
    throw new Error(`${zipName} can't be unpacked (${failure.message})`);
  }
}

/** The files come to more than one tab can hold; the message says so. */
export class TooMuchToHold extends Error {}
