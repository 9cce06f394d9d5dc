// Scan objects made from meshes read into the engine: the jaw a scan is of, guessed from its file name,
// its object name by the jaw planned ("Anatomy" or "Antagonist"), and the segmentation results the
// application made, recognised by the check number in their names, placed where they were made.

import type { MeshValue } from '../engine-host/decoders';
import { isSegmentationFile } from '../plan/made-files';
import { baseName } from '../planning/intake';
import type { ScanObject } from '../store/objects';
import type { Jaw } from '../store/state';

export type ScanKind = NonNullable<ScanObject['kind']>;

/** The object names a scan may take (free text aside). */
export const OBJECT_TYPES = [
  'Marker Scan', 'Anatomy', 'Antagonist', 'Waxup-Prosthesis', 'Bone Surface', 'Bone Graft', 'Surgical Guide',
  'Bone Reduction Guide', 'Acrylic Flange', 'Bar', 'Other',
] as const;

export const IDENTITY_MATRIX: readonly number[] = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

const KIND_WORDS: [ScanKind, string[]][] = [
  ['upper', ['upper', 'maxill', 'oberkiefer', 'superiore']],
  ['lower', ['lower', 'mandib', 'unterkiefer', 'inferiore']],
  ['bite', ['bite', 'total', 'buccal', 'occlu']],
];

/** The jaw a scan is of, by the words in its file name (checked in this order), else "other". */
export function guessKind(fileName: string): ScanKind {
  const lower = fileName.toLowerCase();
  return KIND_WORDS.find(([, words]) => words.some((word) => lower.includes(word)))?.[0] ?? 'other';
}

/** An upper or lower scan is "Anatomy" in the jaw planned and "Antagonist" in the other; others have no name. */
export function typeFor(kind: ScanKind, jaw: Jaw): string | undefined {
  if (kind === 'upper') return jaw === 'maxilla' ? 'Anatomy' : 'Antagonist';
  if (kind === 'lower') return jaw === 'mandible' ? 'Anatomy' : 'Antagonist';
  return undefined;
}

/** A mesh read into the engine, with what is known of its file. */
export interface LoadedMesh {
  /** The file's full name (a path inside its zip for an entry). */
  source: string;
  /** SHA-256 of the mesh file's own bytes. */
  digest: string;
  meshId: number;
  mesh: MeshValue;
  /** The names of its texture image and material file. */
  texture: string[];
  /** SHA-256 of the zip that held the mesh. */
  holder?: string;
}

/** The scan object of a mesh just read: unplaced, or placed as made for a segmentation result. */
export function scanObjectOf(loaded: LoadedMesh, jaw: Jaw): ScanObject {
  const name = baseName(loaded.source);
  const object: ScanObject = {
    id: crypto.randomUUID(),
    name,
    source: loaded.source,
    meshId: loaded.meshId,
    mesh: loaded.mesh,
    matrix: null,
    delta: null,
    visible: true,
  };
  if (loaded.texture.length > 0) object.texture = loaded.texture;
  if (loaded.holder !== undefined) object.holder = loaded.holder;
  if (isSegmentationFile(name, loaded.digest)) {
    return { ...object, kind: 'other', segment: true, matrix: [...IDENTITY_MATRIX], type: 'Bone Surface' };
  }
  const kind = guessKind(name);
  const type = typeFor(kind, jaw);
  return type === undefined ? { ...object, kind } : { ...object, kind, type };
}
