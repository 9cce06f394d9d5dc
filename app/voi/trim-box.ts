// The trim box of VOI Settings: shown in millimetres along the grid's axes (from the first voxel) or in
// voxel indices, and read back from the fields as an inclusive voxel box inside the volume.

import type { Vec3 } from '../store/state';

export type TrimUnit = 'mm' | 'voxels';

export interface VoxelBox {
  min: Vec3;
  max: Vec3;
}

const AXIS_NAMES = ['x', 'y', 'z'] as const;

export const wholeBox = (dims: Vec3): VoxelBox => ({ min: [0, 0, 0], max: dims.map((n) => n - 1) as Vec3 });

/** One edge of the box as the fields show it. */
export function shownValue(index: number, axis: number, unit: TrimUnit, spacing: Vec3): number {
  return unit === 'voxels' ? index : Math.round(index * spacing[axis] * 100) / 100;
}

function voxelIndex(text: string, axis: number, unit: TrimUnit, spacing: Vec3, dims: Vec3): number {
  const value = Number(text.trim());
  if (text.trim() === '' || !Number.isFinite(value)) {
    throw new Error(`The trim box's ${AXIS_NAMES[axis]} limits must be numbers.`);
  }
  const index = Math.round(unit === 'voxels' ? value : value / spacing[axis]);
  return Math.min(Math.max(index, 0), dims[axis] - 1);
}

/**
 * The voxel box of the fields' texts (min and max per axis), clamped to the volume; fails with a message
 * a clinician can act on when a text is not a number or a minimum lies above its maximum.
 */
export function readBox(min: string[], max: string[], unit: TrimUnit, spacing: Vec3, dims: Vec3): VoxelBox {
  const box: VoxelBox = {
    min: min.map((text, axis) => voxelIndex(text, axis, unit, spacing, dims)) as Vec3,
    max: max.map((text, axis) => voxelIndex(text, axis, unit, spacing, dims)) as Vec3,
  };
  box.min.forEach((lo, axis) => {
    if (lo > box.max[axis]) throw new Error(`The trim box's ${AXIS_NAMES[axis]} minimum is above its maximum.`);
  });
  return box;
}

export const isWhole = (box: VoxelBox, dims: Vec3): boolean =>
  box.min.every((lo) => lo === 0) && box.max.every((hi, axis) => hi === dims[axis] - 1);
