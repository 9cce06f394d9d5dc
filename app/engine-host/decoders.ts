// Decoding engine answers into plain values and typed arrays. Arrays are views into the
// answer's own buffer (copied out of engine memory once) wherever alignment allows.

export type Vec3 = [number, number, number];

export interface MeshValue {
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
  colors?: Uint8Array;
}

export interface MeshEntry {
  id: number;
  mesh: MeshValue;
}

export interface MeshList {
  entries: MeshEntry[];
  trailer: Uint8Array;
}

export interface Pose {
  rotation: number[];
  translation: number[];
  delta: number;
  fitness: number;
}

export interface VolumeSummary {
  dims: number[];
  spacing: number[];
  origin: number[];
  huMin: number;
  huMax: number;
  undo: number;
  redo: number;
  axes?: Vec3[];
}

export interface GreyImage {
  width: number;
  height: number;
  pixels: Uint8Array;
  length?: number;
}

export class MalformedAnswer extends Error {
  constructor(what: string) {
    super(`The engine's answer was cut short (${what}).`);
  }
}

function need(answer: Uint8Array, end: number, what: string): void {
  if (end > answer.byteLength) throw new MalformedAnswer(what);
}

function dataView(answer: Uint8Array): DataView {
  return new DataView(answer.buffer, answer.byteOffset, answer.byteLength);
}

/** A typed array over part of the answer: a view when aligned, else a copy. */
function typed<T extends Float32Array | Uint32Array | Float64Array>(
  kind: { new (buffer: ArrayBufferLike, offset: number, length: number): T; BYTES_PER_ELEMENT: number },
  answer: Uint8Array, offset: number, count: number): T {
  const start = answer.byteOffset + offset;
  if (start % kind.BYTES_PER_ELEMENT === 0) return new kind(answer.buffer, start, count);
  const copy = answer.slice(offset, offset + count * kind.BYTES_PER_ELEMENT);
  return new kind(copy.buffer, 0, count);
}

/** The answer read as little-endian f64 numbers. */
export function f64s(answer: Uint8Array): Float64Array {
  return typed(Float64Array, answer, 0, Math.floor(answer.byteLength / 8));
}

/** The answer read as little-endian u32 numbers. */
export function u32s(answer: Uint8Array): Uint32Array {
  return typed(Uint32Array, answer, 0, Math.floor(answer.byteLength / 4));
}

/** The answer read as little-endian f32 numbers. */
export function f32s(answer: Uint8Array): Float32Array {
  return typed(Float32Array, answer, 0, Math.floor(answer.byteLength / 4));
}

/** One mesh result starting at `offset`; gives the mesh and the offset after it. */
export function meshAt(answer: Uint8Array, offset: number): { mesh: MeshValue; end: number } {
  need(answer, offset + 12, 'mesh header');
  const view = dataView(answer);
  const vertices = view.getUint32(offset, true);
  const indexCount = view.getUint32(offset + 4, true);
  const coloured = view.getUint32(offset + 8, true) === 1;
  const positionsAt = offset + 12;
  const normalsAt = positionsAt + 12 * vertices;
  const indicesAt = normalsAt + 12 * vertices;
  const colorsAt = indicesAt + 4 * indexCount;
  const end = colorsAt + (coloured ? 4 * vertices : 0);
  need(answer, end, 'mesh');
  const mesh: MeshValue = {
    positions: typed(Float32Array, answer, positionsAt, 3 * vertices),
    normals: typed(Float32Array, answer, normalsAt, 3 * vertices),
    indices: typed(Uint32Array, answer, indicesAt, indexCount),
  };
  if (coloured) mesh.colors = answer.subarray(colorsAt, end);
  return { mesh, end };
}

/** A single mesh answer. */
export function mesh(answer: Uint8Array): MeshValue {
  return meshAt(answer, 0).mesh;
}

/** A mesh-list answer: (id, mesh) entries in answer order and the trailer after them. */
export function meshList(answer: Uint8Array): MeshList {
  need(answer, 4, 'mesh count');
  const view = dataView(answer);
  const count = view.getUint32(0, true);
  const entries: MeshEntry[] = [];
  let offset = 4;
  for (let i = 0; i < count; i++) {
    need(answer, offset + 8, 'mesh entry');
    const id = view.getUint32(offset, true);
    const length = view.getUint32(offset + 4, true);
    const start = offset + 8;
    need(answer, start + length, 'mesh entry');
    const { mesh: decoded, end } = meshAt(answer.subarray(0, start + length), start);
    if (end !== start + length) throw new MalformedAnswer('mesh entry length');
    entries.push({ id, mesh: decoded });
    offset = start + length;
  }
  return { entries, trailer: answer.subarray(offset) };
}

function numbersFrom(numbers: ArrayLike<number>, first: number, count: number): number[] {
  return Array.from({ length: count }, (_, i) => numbers[first + i]);
}

/** Numbers grouped in threes from `first` on. */
export function points(numbers: ArrayLike<number>, first: number, count: number): Vec3[] {
  return Array.from({ length: count }, (_, i) => numbersFrom(numbers, first + 3 * i, 3) as Vec3);
}

/** A registration answer of at least 14 numbers, from `first` on. */
export function pose(numbers: ArrayLike<number>, first = 0): Pose {
  if (numbers.length < first + 14) throw new MalformedAnswer('pose');
  return {
    rotation: numbersFrom(numbers, first, 9),
    translation: numbersFrom(numbers, first + 9, 3),
    delta: numbers[first + 12],
    fitness: numbers[first + 13],
  };
}

/** One pose per 14 numbers. */
export function poses(numbers: ArrayLike<number>): Pose[] {
  return Array.from({ length: Math.floor(numbers.length / 14) }, (_, i) => pose(numbers, 14 * i));
}

/** The volume summary after an edit; axes only when the answer carries them. */
export function summary(numbers: ArrayLike<number>): VolumeSummary {
  if (numbers.length < 13) throw new MalformedAnswer('volume summary');
  const value: VolumeSummary = {
    dims: numbersFrom(numbers, 0, 3),
    spacing: numbersFrom(numbers, 3, 3),
    origin: numbersFrom(numbers, 6, 3),
    huMin: numbers[9],
    huMax: numbers[10],
    undo: numbers[11],
    redo: numbers[12],
  };
  if (numbers.length >= 22) value.axes = points(numbers, 13, 3);
  return value;
}

/** A grey image with `headerCount` f64 before the pixels (3 for the panoramic view: its length). */
export function greyImage(answer: Uint8Array, headerCount: 2 | 3): GreyImage {
  need(answer, 8 * headerCount, 'image header');
  const header = dataView(answer);
  const width = header.getFloat64(0, true);
  const height = header.getFloat64(8, true);
  const start = 8 * headerCount;
  need(answer, start + width * height, 'image');
  const image: GreyImage = { width, height, pixels: answer.subarray(start, start + width * height) };
  if (headerCount === 3) image.length = header.getFloat64(16, true);
  return image;
}

/** A rendering mode as the engine's three numbers: a plain mode m, or the x-ray mode with its settings. */
export function modeNumbers(mode: number | { xray: [number, number] } | undefined): [number, number, number] {
  if (mode && typeof mode === 'object') return [3, mode.xray[0], mode.xray[1]];
  return [mode ?? 0, 0, 0];
}

export interface ArchValue {
  confidence: number;
  planePoint: Vec3;
  planeNormal: Vec3;
  points: Vec3[];
  ai: boolean;
}

export function arch(numbers: ArrayLike<number>): ArchValue {
  if (numbers.length < 8) throw new MalformedAnswer('arch');
  const count = numbers[7];
  if (numbers.length < 8 + 3 * count) throw new MalformedAnswer('arch points');
  return {
    confidence: numbers[0],
    planePoint: points(numbers, 1, 1)[0],
    planeNormal: points(numbers, 4, 1)[0],
    points: points(numbers, 8, count),
    ai: numbers[8 + 3 * count] === 1,
  };
}

export interface NervesValue {
  right: Vec3[];
  left: Vec3[];
  ai?: true;
  uncertain?: { right: boolean; left: boolean };
  bridged?: { right: boolean[]; left: boolean[] };
}

export function nerves(numbers: ArrayLike<number>): NervesValue {
  if (numbers.length < 2) throw new MalformedAnswer('nerves');
  const [r, l] = [numbers[0], numbers[1]];
  const flagsAt = 2 + 3 * (r + l);
  const rightFlags = Math.max(0, r - 1);
  const leftFlags = Math.max(0, l - 1);
  const aiAt = flagsAt + 2 + rightFlags + leftFlags;
  if (numbers.length < aiAt + 1) throw new MalformedAnswer('nerve flags');
  const value: NervesValue = { right: points(numbers, 2, r), left: points(numbers, 2 + 3 * r, l) };
  if (numbers[aiAt] !== 1) return value;
  const flags = (first: number, count: number) => numbersFrom(numbers, first, count).map((n) => n === 1);
  value.ai = true;
  value.uncertain = { right: numbers[flagsAt] === 1, left: numbers[flagsAt + 1] === 1 };
  value.bridged = { right: flags(flagsAt + 2, rightFlags), left: flags(flagsAt + 2 + rightFlags, leftFlags) };
  return value;
}

/** The trailer of a guide answer: pieces, then one held flag per sleeve. */
export function guideTrailer(trailer: Uint8Array): { pieces: number; held: boolean[] } {
  need(trailer, 8, 'guide trailer');
  const view = dataView(trailer);
  const pieces = view.getUint32(0, true);
  const sleeves = view.getUint32(4, true);
  need(trailer, 8 + sleeves, 'guide sleeves');
  return { pieces, held: Array.from(trailer.subarray(8, 8 + sleeves), (byte) => byte === 1) };
}

/** A reader of u32 lists: flat (count, then items) and nested (count, then each list). */
export class U32Lists {
  private at = 0;
  constructor(private readonly numbers: Uint32Array) {}

  flat(): number[] {
    const count = this.next();
    if (this.at + count > this.numbers.length) throw new MalformedAnswer('list');
    const items = Array.from(this.numbers.subarray(this.at, this.at + count));
    this.at += count;
    return items;
  }

  pairs(): [number, number][] {
    const items = this.flat();
    return Array.from({ length: Math.floor(items.length / 2) }, (_, i) => [items[2 * i], items[2 * i + 1]]);
  }

  nested(): number[][] {
    const count = this.next();
    return Array.from({ length: count }, () => this.flat());
  }

  private next(): number {
    if (this.at >= this.numbers.length) throw new MalformedAnswer('list');
    return this.numbers[this.at++];
  }
}

/** Defect lists of a mesh analysis, in answer order. */
export function analysis(answer: Uint8Array) {
  const lists = new U32Lists(u32s(answer));
  return {
    nonManifoldEdges: lists.pairs(),
    invertedFaces: lists.flat(),
    selfIntersectingFaces: lists.flat(),
    highCurvatureAreas: lists.nested(),
    creasedEdges: lists.pairs(),
    smallHoles: lists.nested(),
  };
}
