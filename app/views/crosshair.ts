// Clicking a view's crosshair: where the centre of the arch views moves, per view, so that a click
// never shifts what the clicked view itself keeps fixed.

import { identity3, type Vec3 } from '../store/state';
import { stationAt } from './curve';
import { centreOn, type Navigation, type ViewCurve, type ViewKind } from './frames';
import { dot, sub } from './vec3';

export type CentreChange = Pick<Navigation, 's' | 'tanOffset' | 'axialOffset'>;

const isIdentity = (m: Navigation['axialRot']): boolean => identity3().every((x, i) => m[i] === x);

/** Offsets of q from the curve point at arc position s. */
function offsetsAt(curve: ViewCurve, s: number, q: Vec3): CentreChange {
  const at = stationAt(curve.sampled, curve.normal, s);
  const d = sub(q, at.point);
  return { s: at.s, tanOffset: dot(d, at.out), axialOffset: dot(d, curve.normal) };
}

/**
 * The new centre after a click at patient point q in a flat view; null when the click does nothing
 * (the cross-section while a nerve is being drawn).
 */
export function clickCentre(view: Exclude<ViewKind, 'pano'>, curve: ViewCurve, nav: Navigation, q: Vec3, nerveStep: boolean): CentreChange | null {
  if (view === 'cross') {
    if (nerveStep) return null;
    return nav.crossTurn === 0 && nav.crossTilt === 0 ? offsetsAt(curve, nav.s, q) : centreOn(curve, q);
  }
  const centre = centreOn(curve, q);
  if (view === 'tangent' && nav.tanTurn === 0) return { ...centre, tanOffset: nav.tanOffset };
  if (view === 'axial' && isIdentity(nav.axialRot)) return { ...centre, axialOffset: nav.axialOffset };
  return centre;
}

/** A click at (s, y) on the panoramic view: the arc position and the height of the clicked point. */
export function clickPano(curve: ViewCurve, s: number, y: number): Pick<Navigation, 's' | 'axialOffset'> {
  const at = stationAt(curve.sampled, curve.normal, s);
  return { s: at.s, axialOffset: dot(curve.shift, curve.normal) - y };
}
