// Where a 2D view's surface cuts a placed scan: the line segments (in the frame's own millimetres) where
// the flat views' plane crosses the mesh's triangles, and in the panoramic view where the curved surface
// does, along the stretch of the curve that maps the mesh (not past its ends) and within its height.
// Triangles are looked at in runs whose bounding boxes the surface reaches (scanners list neighbouring
// triangles together), and each cut is kept for the placed vertices and the frame it was made for.

import type { Frame, ViewCurve } from './frames';
import { cross, normalise } from './vec3';

/** Triangles spanning more arc length than this in the panoramic sit across a fold of the mapping: left out. */
const MAX_ARC_SPAN = 5;
const CUTS_KEPT = 24;
/** Triangles per run with one bounding box. */
const RUN = 512;

/** Frame coordinates a, b and the signed distance from the view's surface of vertex `v` (its offset), into `out`. */
interface Mapping {
  map(positions: Float32Array, v: number, out: Float32Array): void;
  /** Whether the surface may reach into a box (centre, half extents). */
  reaches(centre: number[], half: number[]): boolean;
}

function flatMapping(frame: Frame): Mapping {
  const { origin: o, u, v, n } = frame.plane!;
  return {
    map(positions, i, out) {
      const x = positions[i] - o[0], y = positions[i + 1] - o[1], z = positions[i + 2] - o[2];
      out[i] = x * u[0] + y * u[1] + z * u[2];
      out[i + 1] = x * v[0] + y * v[1] + z * v[2];
      out[i + 2] = x * n[0] + y * n[1] + z * n[2];
    },
    reaches(c, h) {
      const d = (c[0] - o[0]) * n[0] + (c[1] - o[1]) * n[1] + (c[2] - o[2]) * n[2];
      return Math.abs(d) <= h[0] * Math.abs(n[0]) + h[1] * Math.abs(n[1]) + h[2] * Math.abs(n[2]);
    },
  };
}

/** The curve's samples as flat arrays: points (shift added), tangents and outward directions. */
function curveArrays(curve: ViewCurve) {
  const { points, tangents, s } = curve.sampled;
  const count = points.length;
  const p = new Float64Array(3 * count), t = new Float64Array(3 * count), out = new Float64Array(3 * count);
  for (let i = 0; i < count; i++) {
    const o = normalise(cross(tangents[i], curve.normal));
    for (let k = 0; k < 3; k++) {
      p[3 * i + k] = points[i][k] + curve.shift[k];
      t[3 * i + k] = tangents[i][k];
      out[3 * i + k] = o[k];
    }
  }
  return { p, t, out, s, count };
}

/**
 * (s, y, depth) on the panoramic surface: from the nearest curve sample in the arch plane, looked for near
 * the previous vertex's first, else over the whole curve. A vertex whose nearest sample is an end of the
 * curve gets NaN: the curve doesn't map it. Depth changes no faster than distance, so a box whose centre
 * lies further from the surface than its half diagonal is out of reach.
 */
function panoMapping(curve: ViewCurve, panoOffset: number): Mapping {
  const { p, t, out: o, s, count } = curveArrays(curve);
  const [nx, ny, nz] = curve.normal;
  const planar = (i: number, x: number, y: number, z: number) => {
    const dx = x - p[3 * i], dy = y - p[3 * i + 1], dz = z - p[3 * i + 2];
    const along = dx * nx + dy * ny + dz * nz;
    return dx * dx + dy * dy + dz * dz - along * along;
  };
  const nearest = (x: number, y: number, z: number, from: number, to: number, stride: number) => {
    let best = from;
    let bestD = Infinity;
    for (let i = from; i <= to; i += stride) {
      const d = planar(i, x, y, z);
      if (d < bestD) [best, bestD] = [i, d];
    }
    return best;
  };
  let guess = 0;
  const sampleNear = (x: number, y: number, z: number) => {
    const [from, to] = [Math.max(0, guess - 16), Math.min(count - 1, guess + 16)];
    let i = nearest(x, y, z, from, to, 1);
    if (i === from || i === to) {
      const rough = nearest(x, y, z, 0, count - 1, 8);
      i = nearest(x, y, z, Math.max(0, rough - 8), Math.min(count - 1, rough + 8), 1);
    }
    guess = i;
    return i;
  };
  const depthOf = (i: number, dx: number, dy: number, dz: number) => dx * o[3 * i] + dy * o[3 * i + 1] + dz * o[3 * i + 2] - panoOffset;
  return {
    map(positions, v, mapped) {
      const x = positions[v], y = positions[v + 1], z = positions[v + 2];
      const i = sampleNear(x, y, z);
      const dx = x - p[3 * i], dy = y - p[3 * i + 1], dz = z - p[3 * i + 2];
      const atEnd = i === 0 || i === count - 1;
      mapped[v] = atEnd ? NaN : s[i] + dx * t[3 * i] + dy * t[3 * i + 1] + dz * t[3 * i + 2];
      mapped[v + 1] = -(dx * nx + dy * ny + dz * nz);
      mapped[v + 2] = depthOf(i, dx, dy, dz);
    },
    reaches(c, h) {
      const i = sampleNear(c[0], c[1], c[2]);
      return Math.abs(depthOf(i, c[0] - p[3 * i], c[1] - p[3 * i + 1], c[2] - p[3 * i + 2])) <= Math.hypot(h[0], h[1], h[2]);
    },
  };
}

/** The bounding box of each run of triangles: centre and half extents, six numbers a run. */
function runBoxes(positions: Float32Array, indices: Uint32Array): Float32Array {
  const runs = Math.ceil(indices.length / 3 / RUN);
  const boxes = new Float32Array(6 * runs);
  for (let r = 0; r < runs; r++) {
    const lo = [Infinity, Infinity, Infinity];
    const hi = [-Infinity, -Infinity, -Infinity];
    for (let k = r * RUN * 3; k < Math.min(indices.length, (r + 1) * RUN * 3); k++) {
      const v = indices[k] * 3;
      for (let a = 0; a < 3; a++) {
        lo[a] = Math.min(lo[a], positions[v + a]);
        hi[a] = Math.max(hi[a], positions[v + a]);
      }
    }
    for (let a = 0; a < 3; a++) {
      boxes[6 * r + a] = (lo[a] + hi[a]) / 2;
      boxes[6 * r + 3 + a] = (hi[a] - lo[a]) / 2;
    }
  }
  return boxes;
}

/** The point (a, b) where the edge from vertex offset i to j crosses depth 0, pushed onto `into`. */
function edgeCrossing(mapped: Float32Array, i: number, j: number, into: number[]): void {
  const f = mapped[i + 2] / (mapped[i + 2] - mapped[j + 2]);
  into.push(mapped[i] + (mapped[j] - mapped[i]) * f, mapped[i + 1] + (mapped[j + 1] - mapped[i + 1]) * f);
}

/** The segment a0, b0, a1, b1 cut to the band lo ≤ b ≤ hi, pushed onto `into` when any of it is left. */
function pushWithin(segment: number[], lo: number, hi: number, into: number[]): void {
  const [a0, b0, a1, b1] = segment;
  let [t0, t1] = [0, 1];
  for (const [edge, sign] of [[lo, 1], [hi, -1]]) {
    const from = sign * (b0 - edge);
    const to = sign * (b1 - edge);
    if (from < 0 && to < 0) return;
    if (from < 0) t0 = Math.max(t0, from / (from - to));
    else if (to < 0) t1 = Math.min(t1, from / (from - to));
  }
  if (t0 >= t1) return;
  into.push(a0 + (a1 - a0) * t0, b0 + (b1 - b0) * t0, a0 + (a1 - a0) * t1, b0 + (b1 - b0) * t1);
}

/** A triangle the panoramic maps whole: its corners within the curve and close together along it. */
function mapsTriangle(a: number, b: number, c: number): boolean {
  if (Number.isNaN(a) || Number.isNaN(b) || Number.isNaN(c)) return false;
  return Math.max(a, b, c) - Math.min(a, b, c) <= MAX_ARC_SPAN;
}

/**
 * The segments a0, b0, a1, b1, … where the surface (depth 0) crosses the triangles of the runs it reaches:
 * per triangle, the two edges from the corner alone on its side of the surface. The panoramic's segments are
 * cut to the height of its surface (`band`).
 */
function crossings(positions: Float32Array, indices: Uint32Array, boxes: Float32Array, mapping: Mapping, band: [number, number] | null): Float32Array {
  const mapped = new Float32Array(positions.length);
  const done = new Uint8Array(positions.length / 3);
  const mappedVertex = (v: number) => {
    if (!done[v / 3]) {
      mapping.map(positions, v, mapped);
      done[v / 3] = 1;
    }
    return v;
  };
  const segments: number[] = [];
  for (let r = 0; r < boxes.length / 6; r++) {
    if (!mapping.reaches([boxes[6 * r], boxes[6 * r + 1], boxes[6 * r + 2]], [boxes[6 * r + 3], boxes[6 * r + 4], boxes[6 * r + 5]])) continue;
    for (let k = r * RUN * 3; k < Math.min(indices.length, (r + 1) * RUN * 3); k += 3) {
      const i = mappedVertex(indices[k] * 3), j = mappedVertex(indices[k + 1] * 3), l = mappedVertex(indices[k + 2] * 3);
      const ai = mapped[i + 2] >= 0, aj = mapped[j + 2] >= 0, al = mapped[l + 2] >= 0;
      if (ai === aj && aj === al) continue;
      if (band && !mapsTriangle(mapped[i], mapped[j], mapped[l])) continue;
      const [alone, x, y] = ai !== aj && ai !== al ? [i, j, l] : aj !== ai && aj !== al ? [j, i, l] : [l, i, j];
      const segment: number[] = [];
      edgeCrossing(mapped, alone, x, segment);
      edgeCrossing(mapped, alone, y, segment);
      if (band) pushWithin(segment, band[0], band[1], segments);
      else segments.push(...segment);
    }
  }
  return Float32Array.from(segments);
}

interface KeptCuts {
  boxes: Float32Array;
  cuts: Map<string, Float32Array>;
}

const kept = new WeakMap<Float32Array, KeptCuts>();

/**
 * The segments (frame a, b pairs) where the frame's surface cuts the mesh whose placed vertices are
 * `positions`; for the panoramic, `curve` and `panoOffset` give its surface. Kept per placed mesh and frame.
 */
export function outlineSegments(positions: Float32Array, indices: Uint32Array, frame: Frame, curve: ViewCurve | null, panoOffset: number): Float32Array {
  let known = kept.get(positions);
  if (!known) kept.set(positions, (known = { boxes: runBoxes(positions, indices), cuts: new Map() }));
  const cut = known.cuts.get(frame.key);
  if (cut) return cut;
  const mapping = frame.plane ? flatMapping(frame) : curve ? panoMapping(curve, panoOffset) : null;
  const band: [number, number] | null = frame.plane ? null : [frame.extent[1], frame.extent[3]];
  const segments = mapping ? crossings(positions, indices, known.boxes, mapping, band) : new Float32Array(0);
  if (known.cuts.size >= CUTS_KEPT) known.cuts.delete(known.cuts.keys().next().value as string);
  known.cuts.set(frame.key, segments);
  return segments;
}
