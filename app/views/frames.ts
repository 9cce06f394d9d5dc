// The frames of the 2D views: for the panoramic, cross-section, tangential, arch-axial and the three
// orthogonal views, the plane (or curved surface) each shows, its extent in mm, its cache key, the
// mappings between view and patient coordinates, slab offsets, and the engine request that renders it.

import type { EngineOps, Mode, Window } from '../engine-client/ops';
import type { Jaw, Mat3, Vec3, VolumeDescription } from '../store/state';
import {
  VIEW_STEP, closestArc, closestArcCoarse, orderedCtrl, sampleCurve, sideInUse, stationAt,
  type PanoCurve, type SampledCurve,
} from './curve';
import { sideSettled } from './curve-side';
import { add, addScaled, apply, cross, dot, inPlane, length, normalise, rotate, scale, sub } from './vec3';

export type VolumeGeometry = Pick<VolumeDescription, 'dims' | 'spacing' | 'origin' | 'axes'>;
export type ArchViewKind = 'pano' | 'cross' | 'tangent' | 'axial';
export type MprViewKind = 'mprAxial' | 'mprCoronal' | 'mprSagittal';
export type ViewKind = ArchViewKind | MprViewKind;
/** [a0, b0, a1, b1] in mm in the frame's own coordinates. */
export type Extent = [number, number, number, number];

/** The curve as the arch views use it. */
export interface ViewCurve {
  sampled: SampledCurve;
  normal: Vec3;
  /** Applied to the panoramic surface and the cross-section's curve point. */
  shift: Vec3;
  /** The cheek side is not settled: no cheek/tongue labels. */
  untold: boolean;
}

/** The navigation fields of the case store the frames depend on. */
export interface Navigation {
  s: number;
  tanOffset: number;
  axialOffset: number;
  panoOffset: number;
  crossTurn: number;
  crossTilt: number;
  tanTurn: number;
  axialRot: Mat3;
  panoHeight: number;
}

export interface Plane {
  origin: Vec3;
  u: Vec3;
  v: Vec3;
  n: Vec3;
}

export type ViewRequest =
  | { op: 'slice'; args: Parameters<EngineOps['slice']> }
  | { op: 'panoramic'; args: Parameters<EngineOps['panoramic']> };

/** How to render a frame: the request, and where the returned image's corner goes in frame coordinates. */
export type RenderPlan = { request: ViewRequest; corner: [number, number] } | { empty: true };

export interface SlabRender {
  /** mm; Infinity spans the whole volume along the view normal. */
  thickness: number;
  mode: Mode;
  window: Window;
}

export interface Frame {
  kind: ViewKind;
  key: string;
  extent: Extent;
  /** The volume's smallest spacing: the default pixel size. */
  voxel: number;
  /** The flat views' plane; absent for the panoramic surface. */
  plane?: Plane;
  /** Cheek (B) and tongue (L) marks at the cross-section's left and right edges. */
  edges?: { left: 'B' | 'L'; right: 'B' | 'L' };
  toWorld(a: number, b: number): Vec3;
  toView(p: Vec3): Vec3;
  normalAt(a: number): Vec3;
  /** The request for the part `visible` (default: the whole extent) at pixel size px. */
  render(px: number, slab: SlabRender, visible?: Extent): RenderPlan;
  /** The same frame moved by delta mm along its normal. */
  moved(delta: number): Frame;
}

const CROSS_SIZE = 50;
const MANDIBLE_SHIFT = -8;

const fixed = (values: number[], digits: number): string => values.map((x) => x.toFixed(digits)).join(',');

/** The curve sampled for the views, in reverse point order for the −1 side so "out" faces the cheek. */
export function viewCurve(curve: PanoCurve, jaw: Jaw): ViewCurve {
  return {
    sampled: sampleCurve(orderedCtrl(curve.ctrl, sideInUse(curve)), VIEW_STEP),
    normal: curve.normal,
    shift: scale(curve.normal, jaw === 'mandible' ? MANDIBLE_SHIFT : 0),
    untold: !sideSettled(curve),
  };
}

/** The eight corner voxel centres of the volume. */
export function volumeCorners(volume: VolumeGeometry): Vec3[] {
  const edge = volume.axes.map((axis, i) => scale(axis, (volume.dims[i] - 1) * volume.spacing[i]));
  const corners: Vec3[] = [];
  for (let k = 0; k < 8; k++) {
    let p = volume.origin;
    for (let i = 0; i < 3; i++) if (k & (1 << i)) p = add(p, edge[i]);
    corners.push(p);
  }
  return corners;
}

export function volumeCentre(volume: VolumeGeometry): Vec3 {
  return volume.axes.reduce((p, axis, i) => addScaled(p, axis, ((volume.dims[i] - 1) * volume.spacing[i]) / 2), volume.origin);
}

/** The smallest and largest projection of the volume's corners onto a direction through a point. */
export function extentAlong(volume: VolumeGeometry, point: Vec3, direction: Vec3): [number, number] {
  const projections = volumeCorners(volume).map((c) => dot(sub(c, point), direction));
  return [Math.min(...projections), Math.max(...projections)];
}

const smallestSpacing = (volume: VolumeGeometry): number => Math.min(...volume.spacing);

/** A square extent of the given side centred on the projection of `focus` into the plane. */
function squareAround(plane: Plane, focus: Vec3, side: number): Extent {
  const d = sub(focus, plane.origin);
  const a = dot(d, plane.u);
  const b = dot(d, plane.v);
  return [a - side / 2, b - side / 2, a + side / 2, b + side / 2];
}

function flatFrame(kind: ViewKind, plane: Plane, extent: Extent, volume: VolumeGeometry, key?: string): Frame {
  const frame: Frame = {
    kind,
    key: key ?? `${kind}|${fixed(plane.origin, 3)}|${fixed(plane.u, 5)}|${fixed(plane.v, 5)}|${fixed(extent, 3)}`,
    extent,
    voxel: smallestSpacing(volume),
    plane,
    toWorld: (a, b) => addScaled(addScaled(plane.origin, plane.u, a), plane.v, b),
    toView: (p) => {
      const d = sub(p, plane.origin);
      return [dot(d, plane.u), dot(d, plane.v), dot(d, plane.n)];
    },
    normalAt: () => plane.n,
    render: (px, slab, visible = extent) => renderFlat(plane, visible, px, slab, volume),
    moved: (delta) => ({
      ...flatFrame(kind, { ...plane, origin: addScaled(plane.origin, plane.n, delta) }, extent, volume, `${frame.key}|+${delta.toFixed(3)}`),
      edges: frame.edges,
    }),
  };
  return frame;
}

function makePlane(origin: Vec3, u: Vec3, v: Vec3): Plane {
  return { origin, u, v, n: normalise(cross(u, v)) };
}

/** The slab spanning the whole volume along n: its thickness and how far its centre sits from `origin`. */
export function wholeVolumeSlab(volume: VolumeGeometry, origin: Vec3, n: Vec3): { thickness: number; centre: number } {
  const [lo, hi] = extentAlong(volume, origin, n);
  return { thickness: hi - lo, centre: (lo + hi) / 2 };
}

function renderFlat(plane: Plane, extent: Extent, px: number, slab: SlabRender, volume: VolumeGeometry): RenderPlan {
  const [a0, b0, a1, b1] = extent;
  const width = Math.max(1, Math.round((a1 - a0) / px));
  const height = Math.max(1, Math.round((b1 - b0) / px));
  const ma = (a0 + a1) / 2;
  const mb = (b0 + b1) / 2;
  let centre = addScaled(addScaled(plane.origin, plane.u, ma), plane.v, mb);
  let thickness = slab.thickness;
  if (!Number.isFinite(thickness)) {
    const whole = wholeVolumeSlab(volume, centre, plane.n);
    centre = addScaled(centre, plane.n, whole.centre);
    thickness = whole.thickness;
  }
  const sliceFrame = { center: centre, u: plane.u, v: plane.v, pixelMm: px };
  return {
    request: { op: 'slice', args: [sliceFrame, width, height, slab.window, thickness, slab.mode] },
    corner: [ma - (width / 2) * px - px / 2, mb - (height / 2) * px - px / 2],
  };
}

function centreOf(curve: ViewCurve, nav: Navigation): { station: ReturnType<typeof stationAt>; centre: Vec3 } {
  const station = stationAt(curve.sampled, curve.normal, nav.s);
  const centre = addScaled(addScaled(station.point, station.out, nav.tanOffset), curve.normal, nav.axialOffset);
  return { station, centre };
}

/** The cross-section at the current arc position, turned and tilted. */
export function crossFrame(curve: ViewCurve, nav: Navigation, volume: VolumeGeometry, size = CROSS_SIZE): Frame {
  const { station, centre } = centreOf(curve, nav);
  const d = station.s < curve.sampled.length / 2 ? -1 : 1;
  const f = rotate(station.out, curve.normal, nav.crossTurn);
  const p = rotate(curve.normal, f, nav.crossTilt);
  const plane = makePlane(centre, scale(f, d), scale(p, -1));
  const frame = flatFrame('cross', plane, squareAround(plane, add(station.point, curve.shift), size), volume);
  if (!curve.untold) frame.edges = d === -1 ? { left: 'B', right: 'L' } : { left: 'L', right: 'B' };
  return frame;
}

/** The tangential section along the curve at the current arc position. */
export function tangentFrame(curve: ViewCurve, nav: Navigation, volume: VolumeGeometry, size = CROSS_SIZE): Frame {
  const { station, centre } = centreOf(curve, nav);
  const plane = makePlane(centre, rotate(station.tangent, curve.normal, nav.tanTurn), scale(curve.normal, -1));
  return flatFrame('tangent', plane, squareAround(plane, add(station.point, curve.shift), size), volume);
}

/** The axial section through the centre, across the arch normal turned by `axialRot`. */
export function axialFrame(curve: ViewCurve, nav: Navigation, volume: VolumeGeometry): Frame {
  const { centre } = centreOf(curve, nav);
  const x = normalise(apply(nav.axialRot, curve.normal));
  const across = inPlane(volume.axes[0], x);
  const u = normalise(length(across) > 1e-6 ? across : inPlane(volume.axes[1], x));
  const plane = makePlane(centre, u, normalise(cross(x, u)));
  const side = Math.max(volume.dims[0] * volume.spacing[0], volume.dims[1] * volume.spacing[1]);
  return flatFrame('axial', plane, squareAround(plane, volumeCentre(volume), side), volume);
}

const MPR_AXES: Record<MprViewKind, (a: VolumeGeometry['axes']) => [Vec3, Vec3]> = {
  mprAxial: (a) => [a[0], a[1]],
  mprCoronal: (a) => [a[0], scale(a[2], -1)],
  mprSagittal: (a) => [scale(a[1], -1), scale(a[2], -1)],
};

/** One of the three orthogonal views through the volume centre (or a given centre), turned by its matrix. */
export function mprFrame(kind: MprViewKind, turn: Mat3, volume: VolumeGeometry, centre?: Vec3): Frame {
  const [u, v] = MPR_AXES[kind](volume.axes);
  const middle = volumeCentre(volume);
  const plane = makePlane(centre ?? middle, apply(turn, u), apply(turn, v));
  const side = Math.max(...volume.dims.map((n, i) => n * volume.spacing[i]));
  return flatFrame(kind, plane, squareAround(plane, middle, side), volume);
}

/** FNV-1a hash of the sampled points (coordinates in µm), in base 36 after the point count. */
export function curveHash(points: Vec3[]): string {
  let hash = 2166136261;
  for (const p of points) {
    for (const x of p) {
      hash ^= Math.round(x * 1000) | 0;
      hash = Math.imul(hash, 16777619) >>> 0;
    }
  }
  return `${points.length}:${(hash >>> 0).toString(36)}`;
}

/** The panoramic surface: arc position across, height down the normal, at depth `panoOffset` along "out". */
export function panoFrame(curve: ViewCurve, nav: Navigation, volume: VolumeGeometry, hash = curveHash(curve.sampled.points)): Frame {
  const { sampled, normal, shift } = curve;
  const half = nav.panoHeight / 2;
  const extent: Extent = [0, -half, sampled.length, half];
  const key = `pano|${hash}|${fixed([...normal, ...shift, nav.panoOffset, nav.panoHeight], 3)}`;
  const frame: Frame = {
    kind: 'pano',
    key,
    extent,
    voxel: smallestSpacing(volume),
    toWorld: (s, y) => {
      const at = stationAt(sampled, normal, s);
      return addScaled(addScaled(add(at.point, shift), at.out, nav.panoOffset), normal, -y);
    },
    toView: (q) => {
      const at = stationAt(sampled, normal, closestArcCoarse(sampled, normal, q));
      const d = sub(q, add(at.point, shift));
      return [at.s, -dot(d, normal), dot(d, at.out) - nav.panoOffset];
    },
    normalAt: (s) => scale(stationAt(sampled, normal, s).out, -1),
    render: (px, slab, visible = extent) => renderPano(curve, nav, visible, px, slab),
    moved: (delta) => {
      const moved = panoFrame(curve, { ...nav, panoOffset: nav.panoOffset - delta }, volume, hash);
      return { ...moved, key: `${key}|+${delta.toFixed(3)}` };
    },
  };
  return frame;
}

/** Whether a panoramic view position (s, y) lies on the shown surface. */
export function panoShows(curve: ViewCurve, nav: Navigation, s: number, y: number): boolean {
  return s >= 0 && s <= curve.sampled.length && Math.abs(y) <= nav.panoHeight / 2;
}

function renderPano(curve: ViewCurve, nav: Navigation, extent: Extent, px: number, slab: SlabRender): RenderPlan {
  const half = nav.panoHeight / 2;
  const [a0, rawB0, a1, rawB1] = extent;
  const b0 = Math.max(rawB0, -half);
  const b1 = Math.min(rawB1, half);
  if (b1 < b0) return { empty: true };
  const points = curve.sampled.points.map((p) => add(p, curve.shift));
  return {
    request: {
      op: 'panoramic',
      args: [{ points, normal: curve.normal }, a0, a1, -b0, Math.max(px, b1 - b0), px, slab.window, slab.thickness, nav.panoOffset, slab.mode],
    },
    corner: [a0 - px / 2, b0 - px / 2],
  };
}

/** Offsets of a row of k slices at spacing g, negated when `reference` points against the frame normal. */
export function sliceOffsets(k: number, g: number, normal?: Vec3, reference?: Vec3): number[] {
  const sign = normal && reference && dot(normal, reference) < 0 ? -1 : 1;
  return Array.from({ length: k }, (_, i) => sign * (i - (k - 1) / 2) * g);
}

/** The arc position nearest to q: the closest sample, then `times` steps along the tangent. */
export function arcNear(curve: ViewCurve, q: Vec3, times: number): number {
  const { sampled, normal } = curve;
  let s = closestArc(sampled, normal, q);
  for (let i = 0; i < times; i++) {
    const at = stationAt(sampled, normal, s);
    s = Math.min(Math.max(s + dot(sub(q, at.point), at.tangent), 0), sampled.length);
  }
  return s;
}

/** The position that centres the arch views on a picked point q. */
export function centreOn(curve: ViewCurve, q: Vec3): { s: number; tanOffset: number; axialOffset: number } {
  const at = stationAt(curve.sampled, curve.normal, arcNear(curve, q, 8));
  const d = sub(q, at.point);
  return { s: at.s, tanOffset: dot(d, at.out), axialOffset: dot(d, curve.normal) };
}
