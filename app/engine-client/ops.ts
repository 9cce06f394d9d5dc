// The engine operations: one function per request kind of the engine host, with the
// defaults the application relies on and the buffers it hands over.
import type {
  ArchValue, GreyImage, MeshEntry, MeshValue, NervesValue, Pose, VolumeSummary,
} from '../engine-host/decoders';
import type { EngineClient, ProgressCallback, Request } from './client';

export type Point = ArrayLike<number> | { x: number; y: number; z?: number };
export type Mode = number | { xray: [number, number] };
export interface Window { center: number; width: number }
export interface SliceFrame { center: Point; u: Point; v: Point; pixelMm: number }
export interface Texture { rgba: ArrayBuffer | Uint8Array; width: number; height: number }
export type VolumeEdit =
  | { kind: 'crop'; min: number[]; max: number[] }
  | { kind: 'flipZ' }
  | { kind: 'rotate90'; axis: number; plus: boolean }
  | { kind: 'orient'; turn: number[] }
  | { kind: 'sculpt'; viewProj: number[]; width: number; height: number; invert: boolean; polygons: Point[][] };

export const CROWN_SHAPES = ['oval', 'square', 'triangular'] as const;
export type CrownShape = (typeof CROWN_SHAPES)[number];

/** The plain buffers under the given arrays, to be transferred (shared memory never is). */
export function buffersOf(...items: (ArrayBuffer | ArrayBufferView | undefined)[]): ArrayBuffer[] {
  const found = new Set<ArrayBuffer>();
  for (const item of items) {
    const buffer = item instanceof ArrayBuffer ? item : item?.buffer;
    if (buffer instanceof ArrayBuffer) found.add(buffer);
  }
  return [...found];
}

export function engineOpsFor(client: EngineClient) {
  const send = <T>(req: Request, transfer: Transferable[] = [], progress?: ProgressCallback) =>
    client.call<T>(req, transfer, progress);
  return {
    reset: () => {
      client.nextEpoch();
      return send<null>({ kind: 'reset' });
    },
    dicomHeaders: (heads: ArrayBuffer[]) => send<unknown[]>({ kind: 'dicomHeaders', heads }, buffersOf(...heads)),
    dicomBin: (factor: number) => send<null>({ kind: 'dicomBin', factor }),
    addDicom: (bytes: ArrayBuffer) => send<null>({ kind: 'addDicom', bytes }, buffersOf(bytes)),
    buildVolume: () => send<Record<string, unknown>>({ kind: 'buildVolume' }),
    volumeBytes: (lo: number, hi: number, stride: number) =>
      send<{ dims: number[]; stride: number; lo: number; hi: number; data: Uint8Array }>({ kind: 'volumeBytes', lo, hi, stride }),
    histogram: () => send<number[]>({ kind: 'histogram' }),
    editVolume: (edit: VolumeEdit, keep = true, start = false) =>
      send<VolumeSummary>({ ...edit, keep, start }),
    sculptUndo: (redo: boolean) => send<VolumeSummary>({ kind: 'sculptUndo', redo }),
    sculptForget: () => send<null>({ kind: 'sculptForget' }),
    slice: (frame: SliceFrame, width: number, height: number, window: Window, thickness = 0, mode: Mode = 0) =>
      send<GreyImage>({ kind: 'slice', frame, width, height, window, thickness, mode }),
    panoramic: (curve: { points: Point[]; normal: Point }, s0: number, s1: number, top: number, heightMm: number,
                pixelMm: number, window: Window, thickness = 0, offset = 0, mode: Mode = 0) =>
      send<GreyImage>({ kind: 'panoramic', curve, s0, s1, top, heightMm, pixelMm, window, thickness, offset, mode }),
    sampleLine: (from: Point, to: Point, samples: number) => send<Float32Array>({ kind: 'sampleLine', from, to, samples }),
    /** Lines given by their ends (six numbers each) and sample counts, sampled in one request, samples end to end. */
    sampleLines: (lines: Float64Array, counts: Uint32Array) =>
      send<Float32Array>({ kind: 'sampleLines', lines, counts }, buffersOf(lines, counts)),
    isosurface: (iso: number, stride: number) => send<MeshValue>({ kind: 'isosurface', iso, stride }),
    arch: (maxilla: boolean, threshold = 1500) => send<ArchValue>({ kind: 'arch', maxilla, threshold }),
    segment: () => send<{ objects: MeshEntry[]; ai: boolean }>({ kind: 'segment' }),
    nerves: () => send<NervesValue>({ kind: 'nerves' }),
    addMesh: (bytes: ArrayBuffer, texture?: Texture) =>
      send<{ id: number; mesh: MeshValue }>({ kind: 'addMesh', bytes, texture }, buffersOf(bytes, texture?.rgba)),
    register: (meshIds: number[], jaws: number[]) => send<Pose[]>({ kind: 'register', meshIds, jaws }),
    refine: (meshId: number, start: number[]) => send<Pose>({ kind: 'refine', meshId, start }),
    matchMeshes: (src: number, dst: number, dstMatrix: number[], start: number[]) =>
      send<Pose>({ kind: 'matchMeshes', src, dst, dstMatrix, start }),
    matchRegions: (src: number, dst: number, dstMatrix: number[], start: number[], radius: number,
                   invert: [boolean, boolean], pairs: number | boolean, srcMarks: Point[], dstMarks: Point[]) =>
      send<Pose>({ kind: 'matchRegions', src, dst, dstMatrix, start, radius, invert, pairs, srcMarks, dstMarks }),
    fitPoints: (start: number[], stl: Point[], dicom: Point[]) =>
      send<{ rotation: number[]; translation: number[] }>({ kind: 'fitPoints', start, stl, dicom }),
    undercutMap: (meshId: number, params: number[]) => send<Float32Array>({ kind: 'undercutMap', meshId, params }),
    blockout: (meshId: number, params: number[]) => send<MeshEntry[]>({ kind: 'blockout', meshId, params }),
    guide: (meshId: number, region: Uint8Array, params: number[]) =>
      send<{ guide: MeshEntry; pieces: number; held: boolean[] }>({ kind: 'guide', meshId, region, params }),
    guideCut: (meshId: number, params: number[]) =>
      send<{ guide: MeshEntry; pieces: number; held: boolean[] }>({ kind: 'guideCut', meshId, params }),
    surfaceDistances: (src: number, dst: number, srcMatrix: number[], dstMatrix: number[]) =>
      send<Float32Array>({ kind: 'surfaceDistances', src, dst, srcMatrix, dstMatrix }),
    analogModel: (meshId: number, params: number[]) => send<MeshEntry[]>({ kind: 'analogModel', meshId, params }),
    lettering: (params: number[]) => send<MeshEntry[] | MeshValue>({ kind: 'lettering', params }),
    crown: (fdi: number, shape: CrownShape) =>
      send<MeshValue>({ kind: 'crown', fdi, shape: Math.max(0, CROWN_SHAPES.indexOf(shape)) }),
    contacts: (reach: number,
               crowns: { group: number; positions: ArrayLike<number>; indices: ArrayLike<number>; matrix: number[] }[],
               scans: { group: number; meshId: number; matrix: number[] }[]) =>
      send<Float32Array[]>({ kind: 'contacts', reach, crowns, scans }),
    aiSupport: () => send<'no-webgpu' | 'too-small' | null>({ kind: 'aiSupport' }),
    aiCancel: () => send<null>({ kind: 'aiCancel' }),
    aiInput: () => send<{ dims: number[]; crc32: number; identity: string }>({ kind: 'aiInput' }),
    aiSegment: (model: ArrayBuffer, progress?: ProgressCallback) =>
      send<{ classes: number[]; box: number[] | null } | null>({ kind: 'aiSegment', model }, buffersOf(model), progress),
    aiExport: (request: Uint8Array, progress?: ProgressCallback) =>
      send<{ body: Blob; dims: number[]; crc32: number; identity: string } | null>({ kind: 'aiExport', request }, [], progress),
    aiInstall: (reply: Blob, request: Uint8Array, identity: string) =>
      send<unknown>({ kind: 'aiInstall', reply, request, identity }),
    engineBuild: () => send<{ threaded: boolean; threads: number }>({ kind: 'engineBuild' }),
  };
}

export type EngineOps = ReturnType<typeof engineOpsFor>;
