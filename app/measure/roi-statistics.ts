// A region's grey-value statistics by scan lines: the polygon taken in its view's 2D coordinates (the
// plane of its normal, or the panoramic surface), rows one pixel apart from half a pixel above its lowest
// point, each row's edge crossings paired into inside intervals, each interval (cut into pieces of at most
// 2 mm on the curved panoramic surface) sampled at pixel centres along a line; then the mean, maximum,
// minimum and population standard deviation of all samples. The lines go to the engine in few requests.

import type { CaseState, Measurement, Vec3 } from '../store/state';
import { addScaled, cross, dot, inPlane, length, normalise, sub } from '../views/vec3';
import { paneContent } from '../views/slice-pane-frame';
import type { RoiStatistics } from './values';

export type Point2 = [number, number];

/** A row piece to sample: its first and last sample positions and how many samples it takes. */
export interface RowPiece {
  from: Point2;
  to: Point2;
  samples: number;
}

/** A region's view coordinates: the plane or surface its polygon is taken in. */
export interface RoiSurface {
  toView(p: Vec3): Point2;
  toWorld(a: number, b: number): Vec3;
  /** The longest piece a row is sampled in one straight line, mm (Infinity on a plane). */
  longestPiece: number;
}

/** The longest straight piece on the curved panoramic surface, mm. */
export const CURVED_PIECE = 2;

/** Where the rows at height y cross the polygon's edges, left to right. */
function crossings(polygon: readonly Point2[], y: number): number[] {
  const xs: number[] = [];
  polygon.forEach((a, i) => {
    const b = polygon[(i + 1) % polygon.length];
    if (a[1] <= y !== b[1] <= y) xs.push(a[0] + ((y - a[1]) * (b[0] - a[0])) / (b[1] - a[1]));
  });
  return xs.sort((p, q) => p - q);
}

/** The interval x0…x1 of row y in pieces of at most `longest` mm, each sampled at its pixel centres. */
function intervalPieces(x0: number, x1: number, y: number, r: number, longest: number): RowPiece[] {
  const span = x1 - x0;
  const count = Number.isFinite(longest) ? Math.max(1, Math.ceil(span / longest)) : 1;
  const pieces: RowPiece[] = [];
  for (let k = 0; k < count; k++) {
    const start = x0 + (span * k) / count;
    const piece = span / count;
    const samples = Math.max(1, Math.round(piece / r));
    const step = piece / samples;
    pieces.push({ from: [start + step / 2, y], to: [start + piece - step / 2, y], samples });
  }
  return pieces;
}

/** The row pieces that cover the polygon at pixel size r. */
export function scanPieces(polygon: readonly Point2[], r: number, longest = Infinity): RowPiece[] {
  if (polygon.length < 3 || !(r > 0)) return [];
  const ys = polygon.map((p) => p[1]);
  const [low, high] = [Math.min(...ys), Math.max(...ys)];
  const pieces: RowPiece[] = [];
  for (let row = 0; low + (row + 0.5) * r < high; row++) {
    const y = low + (row + 0.5) * r;
    const xs = crossings(polygon, y);
    for (let i = 0; i + 1 < xs.length; i += 2) pieces.push(...intervalPieces(xs[i], xs[i + 1], y, r, longest));
  }
  return pieces;
}

/** Mean, maximum, minimum and population standard deviation; null without samples. */
export function statisticsOf(values: ArrayLike<number>): RoiStatistics | null {
  const count = values.length;
  if (count === 0) return null;
  let sum = 0;
  let max = -Infinity;
  let min = Infinity;
  for (let i = 0; i < count; i++) {
    sum += values[i];
    max = Math.max(max, values[i]);
    min = Math.min(min, values[i]);
  }
  const mean = sum / count;
  let squares = 0;
  for (let i = 0; i < count; i++) squares += (values[i] - mean) ** 2;
  return { mean, max, min, std: Math.sqrt(squares / count), count };
}

/** The normal of the polygon's best plane (Newell's method). */
function polygonNormal(points: readonly Vec3[]): Vec3 {
  const n: Vec3 = [0, 0, 0];
  points.forEach((p, i) => {
    const c = cross(p, points[(i + 1) % points.length]);
    for (let k = 0; k < 3; k++) n[k] += c[k];
  });
  return normalise(n);
}

/** The plane through the first point with the given normal, its axes fixed by the patient's x (or y) axis. */
export function planeSurface(origin: Vec3, normal: Vec3): RoiSurface {
  const n = normalise(normal);
  const across = inPlane([1, 0, 0], n);
  const u = normalise(length(across) > 0.1 ? across : inPlane([0, 1, 0], n));
  const v = cross(n, u);
  return {
    toView: (p) => [dot(sub(p, origin), u), dot(sub(p, origin), v)],
    toWorld: (a, b) => addScaled(addScaled(origin, u, a), v, b),
    longestPiece: Infinity,
  };
}

/** Where a 2D region is measured: its plane, or the panoramic surface as the view shows it now; null in 3D. */
export function roiSurface(state: CaseState, measurement: Measurement): RoiSurface | null {
  if (measurement.view === '3d' || measurement.points.length < 3) return null;
  if (measurement.view !== 'pano') {
    return planeSurface(measurement.points[0], measurement.normal ?? polygonNormal(measurement.points));
  }
  const content = paneContent('pano', state);
  if (!('frame' in content)) return null;
  const frame = content.frame;
  const toView = (p: Vec3): Point2 => {
    const [s, y] = frame.toView(p);
    return [s, y];
  };
  return { toView, toWorld: frame.toWorld, longestPiece: CURVED_PIECE };
}

/** The lines the engine samples for a region: six numbers (from, to) and a count per piece. */
export interface SampleLines {
  lines: Float64Array;
  counts: Uint32Array;
  total: number;
}

export function sampleLinesOf(surface: RoiSurface, points: readonly Vec3[], r: number): SampleLines {
  const pieces = scanPieces(points.map(surface.toView), r, surface.longestPiece);
  const lines = new Float64Array(pieces.length * 6);
  const counts = new Uint32Array(pieces.length);
  pieces.forEach((piece, i) => {
    lines.set([...surface.toWorld(...piece.from), ...surface.toWorld(...piece.to)], i * 6);
    counts[i] = piece.samples;
  });
  return { lines, counts, total: counts.reduce((sum, n) => sum + n, 0) };
}
