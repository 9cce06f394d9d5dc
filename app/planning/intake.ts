// Sorting the files the user brings (picked, dropped, or a folder walked) into DICOM slices, meshes and
// texture images; anything else is skipped by its name.

import { pathOf } from '../store/file-paths';

export type FileKind = 'dicom' | 'mesh' | 'image' | 'zip' | 'other';

const DICOM_NAMES = ['.dcm', '.dicom', '.ima'];
const MESH_NAMES = ['.stl', '.ply', '.obj'];
const IMAGE_NAMES = ['.png', '.jpg', '.jpeg', '.mtl'];

const endsWithAny = (name: string, endings: readonly string[]) => {
  const lower = name.toLowerCase();
  return endings.some((ending) => lower.endsWith(ending));
};



/** True when the file holds "DICM" at byte 128, the mark of a DICOM file whatever its name. */
export async function hasDicomMark(file: Blob): Promise<boolean> {
  if (file.size < 132) return false;
  const mark = new Uint8Array(await file.slice(128, 132).arrayBuffer());
  return String.fromCharCode(...mark) === 'DICM';
}

export async function kindOf(file: File): Promise<FileKind> {
  if (endsWithAny(file.name, DICOM_NAMES)) return 'dicom';
  if (endsWithAny(file.name, MESH_NAMES)) return 'mesh';
  if (endsWithAny(file.name, IMAGE_NAMES)) return 'image';
  if (endsWithAny(file.name, ['.zip'])) return 'zip';
  return (await hasDicomMark(file)) ? 'dicom' : 'other';
}

export interface SortedFiles {
  dicom: File[];
  meshes: File[];
  images: File[];
  zips: File[];
  skipped: File[];
}

export async function sortFiles(files: readonly File[]): Promise<SortedFiles> {
  const kinds = await Promise.all(files.map(kindOf));
  const sorted: SortedFiles = { dicom: [], meshes: [], images: [], zips: [], skipped: [] };
  const bucket: Record<FileKind, File[]> = {
    dicom: sorted.dicom, mesh: sorted.meshes, image: sorted.images, zip: sorted.zips, other: sorted.skipped,
  };
  files.forEach((file, i) => bucket[kinds[i]].push(file));
  return sorted;
}

/** "Nothing to open in {first three names}{…}." */
export function nothingToOpen(files: readonly File[]): string {
  const names = files.slice(0, 3).map(pathOf).join(', ');
  return `Nothing to open in ${names}${files.length > 3 ? '…' : ''}.`;
}
