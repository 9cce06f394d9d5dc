// Texture space of the 3D view's volume: the unit cube [0,1]³ over the strided byte volume, the matrix
// placing it in the patient frame, and the trim box and section plane carried into it.

import { Matrix4, Plane, Vector3 } from 'three';
import type { Vec3, VolumeDescription } from '../store/state';

export type VolumeGeometry = Pick<VolumeDescription, 'spacing' | 'origin' | 'axes'>;

/** A trim box in voxel indices of the full volume, both ends inclusive. */
export interface TrimBox {
  min: Vec3;
  max: Vec3;
}

/**
 * The matrix taking texture space into the world: column n is axis n × spacing n × stride × texture
 * dim n, the translation is the origin moved half a voxel back along each axis (the texture's outer edge).
 */
export function textureToWorld(volume: VolumeGeometry, stride: number, texDims: Vec3): Matrix4 {
  const columns = [0, 1, 2].map((n) => new Vector3(...volume.axes[n]).multiplyScalar(volume.spacing[n] * stride * texDims[n]));
  const corner = new Vector3(...volume.origin);
  for (let n = 0; n < 3; n++) corner.addScaledVector(new Vector3(...volume.axes[n]), -0.5 * volume.spacing[n]);
  return new Matrix4().makeBasis(columns[0], columns[1], columns[2]).setPosition(corner);
}

/** The volume's extent in millimetres along each texture axis. */
export const textureSize = (volume: VolumeGeometry, stride: number, texDims: Vec3): Vec3 =>
  [0, 1, 2].map((n) => volume.spacing[n] * stride * texDims[n]) as Vec3;

/** A trim box in texture space; none is the whole cube. The far end covers its last voxel (max + 1). */
export function trimToTexture(trim: TrimBox | null, stride: number, texDims: Vec3): { min: Vector3; max: Vector3 } {
  if (!trim) return { min: new Vector3(0, 0, 0), max: new Vector3(1, 1, 1) };
  const scale = (value: number, n: number) => value / (stride * texDims[n]);
  return {
    min: new Vector3(...(trim.min.map((value, n) => scale(value, n)) as Vec3)),
    max: new Vector3(...(trim.max.map((value, n) => scale(value + 1, n)) as Vec3)),
  };
}

/** A world plane (the kept side is where n · x + w ≥ 0) carried into texture space. */
export const planeToTexture = (plane: Plane, worldToTexture: Matrix4): Plane => plane.clone().applyMatrix4(worldToTexture);

/**
 * The ray parameters [enter, leave] of o + t d inside the box (slab method), or null when it misses.
 * An axis the ray does not move along rejects it when the origin lies outside the box on that axis.
 */
export function boxInterval(o: Vector3, d: Vector3, min: Vector3, max: Vector3): [number, number] | null {
  let enter = -Infinity;
  let leave = Infinity;
  for (const axis of ['x', 'y', 'z'] as const) {
    if (Math.abs(d[axis]) < 1e-12) {
      if (o[axis] < min[axis] || o[axis] > max[axis]) return null;
      continue;
    }
    const a = (min[axis] - o[axis]) / d[axis];
    const b = (max[axis] - o[axis]) / d[axis];
    enter = Math.max(enter, Math.min(a, b));
    leave = Math.min(leave, Math.max(a, b));
  }
  return enter <= leave ? [enter, leave] : null;
}

/**
 * Narrows [start, end] of o + t d to the plane's kept side: a ray entering it from the near side starts on
 * the plane, one leaving it ends there, one running parallel on the near side is empty (null).
 */
export function sectionInterval(o: Vector3, d: Vector3, plane: Plane, start: number, end: number): [number, number] | null {
  const dn = plane.normal.dot(d);
  const h = plane.normal.dot(o) + plane.constant;
  if (dn > 0) return [Math.max(start, -h / dn), end];
  if (dn < 0) return [start, Math.min(end, -h / dn)];
  return h < 0 ? null : [start, end];
}
