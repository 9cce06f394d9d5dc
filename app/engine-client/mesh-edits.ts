// The mesh edit operations: each sends one `meshEdit` request and shapes its reply the
// way the editing tools use it.
import type { analysis, MeshEntry } from '../engine-host/decoders';
import type { EngineClient } from './client';
import type { Point } from './ops';

export const NO_MESH = 'The engine answered no mesh.';

/** The defects an analysis found, in the engine's answer order. */
export type MeshAnalysis = ReturnType<typeof analysis>;

export interface CutOptions { closeHole?: boolean; saveCutPart?: boolean; invert?: boolean }
export interface View { viewProj: number[]; width: number; height: number }

function first(entries: MeshEntry[]): MeshEntry {
  if (!entries?.length) throw new Error(NO_MESH);
  return entries[0];
}

/** The kept part and, when a second object came back, the cut-off part. */
function cut(entries: MeshEntry[]): { kept: MeshEntry; cutPart?: MeshEntry } {
  const kept = first(entries);
  return entries.length > 1 ? { kept, cutPart: entries[1] } : { kept };
}

export function meshEditsFor(client: EngineClient) {
  const edit = <T = unknown>(fields: { op: string; [field: string]: unknown }) =>
    client.call<T>({ kind: 'meshEdit', edit: fields });
  const one = (fields: { op: string; [field: string]: unknown }) => edit<MeshEntry[]>(fields).then(first);
  const cutting = (fields: { op: string; [field: string]: unknown }) => edit<MeshEntry[]>(fields).then(cut);
  return {
    /** Frees an engine object; an object the engine no longer knows is not an error. */
    free: (id: number) => edit<null>({ op: 'free', id }).catch(() => null),
    analyse: (id: number) => edit<MeshAnalysis>({ op: 'analyse', id }),
    holes: (id: number) => edit<number[][]>({ op: 'holes', id }),
    split: (id: number) => edit<MeshEntry[]>({ op: 'split', id }),
    near: (id: number, center: Point, radius: number, facing?: Point) =>
      edit<number[]>({ op: 'near', id, center, radius, facing }),
    spline: (id: number, points: Point[]) => edit<[number, number, number][]>({ op: 'spline', id, points }),
    isolatedFaces: (id: number, ratio = 25) => edit<number[]>({ op: 'isolated', id, ratio }),
    repair: (id: number, fix: string[]) => one({ op: 'repair', id, fix }),
    reconstruct: (id: number, preserveBoundary: boolean) => one({ op: 'reconstruct', id, preserveBoundary }),
    remesh: (id: number) => one({ op: 'remesh', id }),
    flipNormals: (id: number) => one({ op: 'flip', id }),
    fillHoles: (id: number, loops: number[], kind: 'flat' | 'curved' | 'round' = 'flat') =>
      one({ op: 'fill', id, loops, kind }),
    straighten: (id: number, loops: number[], strength: number, distance: number) =>
      one({ op: 'straighten', id, loops, strength, distance }),
    bridge: (id: number, kind: 'flat' | 'curved' | 'round', arc: number[], via: Point[]) =>
      one({ op: 'bridge', id, kind, arc, via }),
    removeIsolated: (id: number, ratio = 25) => one({ op: 'removeIsolated', id, ratio }),
    merge: (ids: number[], matrices: number[][]) => one({ op: 'merge', ids, matrices }),
    mergeScans: (to: number, from: number, toMatrix: number[], fromMatrix: number[], distance: number,
                 smoothStrength: number, smoothDistance: number, simplify: number | boolean) =>
      one({ op: 'mergeScans', to, from, toMatrix, fromMatrix, distance, smoothStrength, smoothDistance, simplify }),
    mirror: (id: number, point: Point, normal: Point) => one({ op: 'mirror', id, point, normal }),
    sculpt: (id: number, brush: string, stroke: Point[], radius: number, strength = 20) =>
      one({ op: 'sculpt', id, brush, stroke, radius, strength }),
    paintSlices: (id: number, matrix: number[], stroke: Record<string, unknown>) =>
      one({ op: 'paintSlices', id, matrix, stroke }),
    editLabel: (id: number, matrix: number[], labelEdit: Record<string, unknown>) =>
      one({ op: 'editLabel', id, matrix, edit: labelEdit }),
    simplify: (id: number, strength = 30) => one({ op: 'simplify', id, strength }),
    cutArea: (id: number, view: View, viewDir: Point, points: Point[], options: CutOptions = {}, offset = 0, depth = 0) =>
      cutting({ op: 'cutArea', id, view, viewDir, offset, depth, options, points }),
    cutLasso: (id: number, view: View, outline: Point[], options: CutOptions = {}) =>
      cutting({ op: 'cutLasso', id, view, options, outline }),
    cutBrush: (id: number, painted: Uint8Array, options: CutOptions = {}) =>
      cutting({ op: 'cutBrush', id, painted, options }),
    cutSpline: (id: number, points: Point[], options: CutOptions = {}, straighten = true, smoothStrength = 5,
                smoothDistance = 1) =>
      cutting({ op: 'cutSpline', id, options, straighten, smoothStrength, smoothDistance, points }),
    offsetByBrush: async (id: number, painted: Uint8Array, offset = 0.1, transition = 1.5, separate = false) => {
      const entries = await edit<MeshEntry[]>({ op: 'offset', id, painted, offset, transition, separate });
      const mesh = first(entries);
      return entries.length > 1 ? { mesh, part: entries[1] } : { mesh };
    },
    boolean: (a: number, b: number, operation: string, matrixA: number[], matrixB: number[],
              options: { offset?: number; roundness?: number; removeIsolated?: boolean } = {}) =>
      edit<{ result: MeshEntry; cellMm: number }>({
        op: 'boolean', a, b, operation, matrixA, matrixB,
        offset: options.offset ?? 0, roundness: options.roundness ?? 0, removeIsolated: options.removeIsolated ?? false,
      }),
    graft: (id: number, base: number, matrix: number[]) => edit<MeshEntry[]>({ op: 'graft', id, base, matrix }),
  };
}

export type MeshEdits = ReturnType<typeof meshEditsFor>;
