// How far the views' centre may move: every move keeps it within the volume, measured along the direction
// the move takes at the current curve point. The wheel, the sliders and the overlay handles share these
// limits, so a drag stops where the wheel stops.

import type { Vec3 } from '../store/state';
import { stationAt } from './curve';
import { centreOn, extentAlong, volumeCentre, type ViewCurve, type VolumeGeometry } from './frames';
import { headward } from './slice-pane-frame';
import { addScaled } from './vec3';

const clamp = (x: number, lo: number, hi: number): number => Math.min(Math.max(x, lo), hi);

/** The range of the centre's offset along "out" (`tanOffset`) at arc position s. */
export function depthLimits(curve: ViewCurve, s: number, volume: VolumeGeometry): [number, number] {
  const at = stationAt(curve.sampled, curve.normal, s);
  return extentAlong(volume, at.point, at.out);
}

/** The range of the axial offset: the volume along the arch normal at arc position s (about its centre without a curve). */
export function heightLimits(curve: ViewCurve | null, s: number, volume: VolumeGeometry): [number, number] {
  if (!curve) return extentAlong(volume, volumeCentre(volume), headward(volume));
  return extentAlong(volume, stationAt(curve.sampled, curve.normal, s).point, curve.normal);
}

/** The depth moved to `tanOffset` within its limits, the panoramic surface following by the same change. */
export function depthWithin(
  depth: { tanOffset: number; panoOffset: number }, tanOffset: number, limits: [number, number],
): { tanOffset: number; panoOffset: number } {
  const kept = clamp(tanOffset, limits[0], limits[1]);
  return { tanOffset: kept, panoOffset: depth.panoOffset + (kept - depth.tanOffset) };
}

/**
 * The arch position of the centre moved by `distance` mm along the unit `direction` (an orthogonal view's
 * normal), the move kept within the volume's extent along that direction.
 */
export function centreMoved(
  curve: ViewCurve, volume: VolumeGeometry, centre: Vec3, direction: Vec3, distance: number,
): { s: number; tanOffset: number; axialOffset: number } {
  const [lo, hi] = extentAlong(volume, centre, direction);
  return centreOn(curve, addScaled(centre, direction, clamp(distance, lo, hi)));
}
