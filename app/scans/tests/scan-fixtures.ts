// An engine stand-in for the scan tests: it reads a "mesh file" whose text names its vertices' offset (any
// text starting "bad" fails to read), places scans with poses the test sets per mesh id, and records the
// calls; and the small files and stores the tests build on.

import { vi } from 'vitest';
import type { MeshValue, Pose } from '../../engine-host/decoders';
import { sha256Hex } from '../../plan/made-files';
import type { IntakeFile } from '../../planning/intake';
import { rememberPath } from '../../store/file-paths';
import type { ScanDeps, ScanShelf } from '../add-scans';
import type { ManualEngine } from '../manual';
import type { MeshEngine, ScanFile } from '../load-meshes';

export const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

/** A pose turning a quarter turn about z and moving by `t`, with the delta and fitness given. */
export function quarterTurn(t: number[], delta = 0.1, fitness = 0.9): Pose {
  return { rotation: [0, -1, 0, 1, 0, 0, 0, 0, 1], translation: t, delta, fitness };
}

/** The column-major matrix of `quarterTurn(t)`. */
export const quarterTurnMatrix = (t: number[]) => [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1];

/** A mesh of one triangle shifted by the number in the file's text. */
function meshOf(text: string): MeshValue {
  const at = Number(text.replace(/\D+/g, '')) || 0;
  return {
    positions: new Float32Array([at, 0, 0, at + 1, 0, 0, at, 1, 0]),
    normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1]),
    indices: new Uint32Array([0, 1, 2]),
  };
}

export interface FakeScanEngine extends ManualEngine, MeshEngine {
  calls: string[];
  /** The pose `register` answers for a mesh id; a mesh without one makes `register` fail. */
  registered: Map<number, Pose>;
  /** The pose `refine` answers for a mesh id, by the start's translation x. */
  refined: Map<string, Pose>;
  registerFailure: string;
}

export function fakeScanEngine(): FakeScanEngine {
  let next = 0;
  const engine: FakeScanEngine = {
    calls: [],
    registered: new Map(),
    refined: new Map(),
    registerFailure: "Couldn't match: too few teeth found in the CBCT or the scans.",
    addMesh: vi.fn(async (bytes: ArrayBuffer) => {
      const text = new TextDecoder().decode(bytes);
      engine.calls.push(`addMesh ${text}`);
      if (text.startsWith('bad')) throw new Error('The file is malformed: it is not an STL, PLY or OBJ mesh.');
      return { id: next++, mesh: meshOf(text) };
    }),
    register: vi.fn(async (meshIds: number[], jaws: number[]) => {
      engine.calls.push(`register ${meshIds.join(',')} jaws ${jaws.join(',')}`);
      if (meshIds.some((id) => !engine.registered.has(id))) throw new Error(engine.registerFailure);
      return meshIds.map((id) => engine.registered.get(id)!);
    }),
    refine: vi.fn(async (meshId: number, start: number[]) => {
      engine.calls.push(`refine ${meshId} from ${start[9]}`);
      const pose = engine.refined.get(`${meshId}@${start[9]}`);
      if (!pose) throw new Error('Open a CBCT first.');
      return pose;
    }),
    fitPoints: vi.fn(async () => ({ rotation: [1, 0, 0, 0, 1, 0, 0, 0, 1], translation: [5, 6, 7] })),
    matchMeshes: vi.fn(async () => quarterTurn([1, 2, 3], 0.02, 0.99)),
    matchRegions: vi.fn(async () => quarterTurn([3, 2, 1], Number.NaN, 0)),
  };
  return engine;
}

/** A file with text bytes under a path. */
export function fileAt(path: string, text: string | Uint8Array): File {
  const file = new File([text as BlobPart], path.split('/').pop() as string);
  rememberPath(file, path);
  return file;
}

export const loose = (path: string, text: string): IntakeFile => ({ name: path, file: fileAt(path, text), holder: null });

/** A scan file of a loose mesh without texture. */
export const meshFile = (path: string, text = path): ScanFile => ({ mesh: loose(path, text), texture: null });

/** A shelf that keeps files in memory under the case id, or fails with `failure`. */
export function memoryShelf(failure?: string): ScanShelf & { kept: Map<string, File[]> } {
  const kept = new Map<string, File[]>();
  return {
    kept,
    keepFiles: vi.fn(async (id: string, files: readonly File[]) => {
      if (failure) throw new Error(failure);
      kept.set(id, [...(kept.get(id) ?? []), ...files]);
    }),
    caseFiles: vi.fn(async (id: string) => Promise.all((kept.get(id) ?? []).map(async (file) => ({
      name: file.name, aliases: [], digest: await sha256Hex(await file.arrayBuffer()), size: file.size, blob: file,
    })))),
  };
}

export function scanDeps(store: ScanDeps['store'], engine = fakeScanEngine(), shelf: ScanShelf | null = memoryShelf()): ScanDeps & { engine: FakeScanEngine } {
  return {
    store,
    engine,
    shelf,
    reader: { engine, decodeTexture: async () => null, sha256: sha256Hex },
  };
}
