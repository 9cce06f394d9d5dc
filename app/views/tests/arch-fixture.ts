// A U-shaped lower arch in the xy plane, drawn from the patient's left to right, opening towards +y:
// its cheek side is +1 ("out" points away from the arms).
import type { Vec3 } from '../../store/state';
import type { VolumeGeometry } from '../frames';

export const NORMAL: Vec3 = [0, 0, 1];

export const uArch = (): Vec3[] => [
  [-25, 40, 0], [-25, 20, 0], [-20, 6, 0], [0, 0, 0], [20, 6, 0], [25, 20, 0], [25, 40, 0],
];

/** 120 × 100 × 60 voxels of 0.5 mm (0.4 mm across slices) round the arch. */
export const volume = (): VolumeGeometry => ({
  dims: [120, 100, 60],
  spacing: [0.5, 0.5, 0.4],
  origin: [-30, -5, -12],
  axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
});
