// The 3D view's volume read on the CPU: trilinear samples of the byte volume, table opacity at a grey,
// and picking the first visible point along a ray the way the ray caster shows it.

import { type Matrix4, type Plane, Vector3 } from 'three';
import type { Vec3 } from '../store/state';
import { boxInterval, sectionInterval } from './volume-space';

export const PICK_THRESHOLD = 0.5;
export const LOOSE_PICK_THRESHOLD = 0.15;
/** Samples whose table opacity is below this are skipped, as the ray caster does. */
export const MIN_ALPHA = 0.003;

export interface ProbeState {
  data: Uint8Array;
  dims: Vec3;
  table: Uint8Array;
  mode: number;
  grey: [number, number];
  opacity: number;
  baseStep: number;
  worldToTexture: Matrix4;
  box: { min: Vector3; max: Vector3 };
  section: Plane | null;
}

/** The trilinear grey (0 … 1) of the byte volume at a texture point, clamped at the edges. */
export function sampleAt(data: Uint8Array, dims: Vec3, p: Vector3): number {
  const [nx, ny, nz] = dims;
  const coord = (value: number, n: number) => Math.min(Math.max(value * n - 0.5, 0), n - 1);
  const x = coord(p.x, nx);
  const y = coord(p.y, ny);
  const z = coord(p.z, nz);
  const x0 = Math.floor(x), y0 = Math.floor(y), z0 = Math.floor(z);
  const x1 = Math.min(x0 + 1, nx - 1), y1 = Math.min(y0 + 1, ny - 1), z1 = Math.min(z0 + 1, nz - 1);
  const fx = x - x0, fy = y - y0, fz = z - z0;
  const at = (i: number, j: number, k: number) => data[i + nx * (j + ny * k)];
  const lerp = (a: number, b: number, f: number) => a + (b - a) * f;
  const plane = (k: number) =>
    lerp(lerp(at(x0, y0, k), at(x1, y0, k), fx), lerp(at(x0, y1, k), at(x1, y1, k), fx), fy);
  return lerp(plane(z0), plane(z1), fz) / 255;
}

/** The table's opacity at texture value v, linear between neighbouring entries. */
export function alphaAt(table: Uint8Array, v: number): number {
  const t = Math.min(Math.max(v * 256 - 0.5, 0), 255);
  const i = Math.floor(t);
  const j = Math.min(i + 1, 255);
  const f = t - i;
  return (table[i * 4 + 3] * (1 - f) + table[j * 4 + 3] * f) / 255;
}

const windowed = (v: number, grey: [number, number]) =>
  Math.min(Math.max((v - grey[0]) / Math.max(grey[1] - grey[0], 1e-4), 0), 1);

/**
 * The ray parameter (world units along `direction`) of the first point of the ray the rendering shows as
 * visible at `threshold`, or null when there is none.
 */
export function pickAlong(state: ProbeState, origin: Vector3, direction: Vector3, threshold: number): number | null {
  const o = origin.clone().applyMatrix4(state.worldToTexture);
  const d = origin.clone().add(direction).applyMatrix4(state.worldToTexture).sub(o);
  const length = d.length();
  if (length === 0) return null;
  let span = boxInterval(o, d, state.box.min, state.box.max);
  if (span && state.section) span = sectionInterval(o, d, state.section, span[0], span[1]);
  if (!span) return null;
  const step = state.baseStep / length;
  // Table opacities are per millimetre of tissue: the correction uses the step's length in the world.
  const stepMm = step * direction.length();
  const point = new Vector3();
  let acc = 0;
  for (let t = Math.max(span[0], 0); t <= span[1]; t += step) {
    const v = sampleAt(state.data, state.dims, point.copy(o).addScaledVector(d, t));
    if (state.mode !== 0) {
      if (windowed(v, state.grey) * state.opacity >= threshold) return t;
      continue;
    }
    const alpha = alphaAt(state.table, v);
    if (alpha < MIN_ALPHA) continue;
    acc += (1 - acc) * (1 - (1 - alpha) ** stepMm);
    if (acc * state.opacity >= threshold) return t;
  }
  return null;
}
