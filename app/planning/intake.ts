// Sorting the files the user brings (picked, dropped, or a folder walked) into DICOM slices, meshes and
// texture images, zips unpacked on the way; anything else is skipped by its name. The bytes read and
// unpacked are counted against what one tab can hold.

import { filesOverLimit } from '../library/tab-limit';
import { pathOf, rememberPath } from '../store/file-paths';
import { TooMuchToHold, endsWithAny, isMeshName, isZipName, unpackZip } from './zip-intake';

export type FileKind = 'dicom' | 'mesh' | 'image' | 'zip' | 'other';

const DICOM_NAMES = ['.dcm', '.dicom', '.ima'];
const IMAGE_NAMES = ['.png', '.jpg', '.jpeg', '.mtl'];
const DICOM_MARK_AT = 128;

/** The kind a name tells, or null when only the bytes can tell (the DICOM mark). */
function kindByName(name: string): FileKind | null {
  if (endsWithAny(name, DICOM_NAMES)) return 'dicom';
  if (isMeshName(name)) return 'mesh';
  if (endsWithAny(name, IMAGE_NAMES)) return 'image';
  if (isZipName(name)) return 'zip';
  return null;
}

const markedDicom = (head: Uint8Array) =>
  head.length >= DICOM_MARK_AT + 4 && String.fromCharCode(...head.subarray(DICOM_MARK_AT, DICOM_MARK_AT + 4)) === 'DICM';

/** True when the file holds "DICM" at byte 128, the mark of a DICOM file whatever its name. */
export async function hasDicomMark(file: Blob): Promise<boolean> {
  if (file.size < DICOM_MARK_AT + 4) return false;
  return markedDicom(new Uint8Array(await file.slice(0, DICOM_MARK_AT + 4).arrayBuffer()));
}

export async function kindOf(file: File): Promise<FileKind> {
  return kindByName(file.name) ?? ((await hasDicomMark(file)) ? 'dicom' : 'other');
}

/** A file to read: brought in as it is, or unpacked from a zip. */
export interface IntakeFile {
  /** The path it came under; for an entry, its path inside the zip (nested zips joined by "/"). */
  name: string;
  file: File;
  /** The zip, as brought in, that held it; null for a file brought in as it is. */
  holder: File | null;
}

export interface SortedFiles {
  dicom: IntakeFile[];
  meshes: IntakeFile[];
  images: IntakeFile[];
  /** The zips brought in. */
  zips: File[];
  /** Bytes read and unpacked. */
  bytes: number;
}

/** The last part of a path: the file's own name. */
export const baseName = (name: string): string => name.slice(name.lastIndexOf('/') + 1);

function entryFile(name: string, bytes: Uint8Array): File {
  const file = new File([bytes as Uint8Array<ArrayBuffer>], baseName(name));
  rememberPath(file, name);
  return file;
}

/** Sorts the entries of one zip into `sorted`. */
async function sortZip(zip: File, sorted: SortedFiles, count: (bytes: number) => void): Promise<void> {
  const entries = unpackZip(new Uint8Array(await zip.arrayBuffer()), pathOf(zip), count);
  for (const entry of entries) {
    const kind = kindByName(entry.name) ?? (markedDicom(entry.bytes.subarray(0, DICOM_MARK_AT + 4)) ? 'dicom' : 'other');
    if (kind === 'dicom' || kind === 'mesh' || kind === 'image') {
      const unpacked = { name: entry.name, file: entryFile(entry.name, entry.bytes), holder: zip };
      (kind === 'dicom' ? sorted.dicom : kind === 'mesh' ? sorted.meshes : sorted.images).push(unpacked);
    }
  }
}

/**
 * Sorts the files by kind, zips unpacked. Throws `TooMuchToHold` (its message for the user) as soon as the
 * bytes read and unpacked come to more than the tab can hold, and a plain error for a zip it can't read.
 */
export async function sortFiles(files: readonly File[]): Promise<SortedFiles> {
  const kinds = await Promise.all(files.map(kindOf));
  const sorted: SortedFiles = { dicom: [], meshes: [], images: [], zips: [], bytes: 0 };
  const count = (bytes: number) => {
    sorted.bytes += bytes;
    const tooMuch = filesOverLimit(sorted.bytes);
    if (tooMuch !== null) throw new TooMuchToHold(tooMuch);
  };
  const loose = files.filter((_, i) => kinds[i] !== 'other');
  count(loose.reduce((total, file) => total + file.size, 0));
  for (const [i, file] of files.entries()) {
    const kind = kinds[i];
    const intake = { name: pathOf(file), file, holder: null };
    if (kind === 'dicom') sorted.dicom.push(intake);
    else if (kind === 'mesh') sorted.meshes.push(intake);
    else if (kind === 'image') sorted.images.push(intake);
    else if (kind === 'zip') sorted.zips.push(file);
  }
  for (const zip of sorted.zips) await sortZip(zip, sorted, count);
  return sorted;
}

/** The files as brought in that gave some of these: loose files themselves, and the zips that held entries. */
export function broughtIn(files: readonly IntakeFile[]): File[] {
  return [...new Set(files.map((file) => file.holder ?? file.file))];
}

/** "Nothing to open in {first three names}{…}." */
export function nothingToOpen(files: readonly File[]): string {
  const names = files.slice(0, 3).map(pathOf).join(', ');
  return `Nothing to open in ${names}${files.length > 3 ? '…' : ''}.`;
}

export { TooMuchToHold };
