// What dragging another view's handles does: a turn handle turns that view about this view's normal
// (the cross-section's turn or tilt, the tangential turn, the axial rotation, or an orthogonal view's
// turn), a slide handle moves that view's plane along its own normal by the pointer's movement across
// the line, never further than the wheel would take it: the arc position stays on the curve and the
// centre within the volume.

import type { Mat3, Vec3 } from '../../store/state';
import { stationAt } from '../curve';
import type { Plane, ViewKind } from '../frames';
import { setCrossTurn, setTanTurn, typedTilt, type Turns } from '../navigation';
import type { NavigationChange, OverlayScene } from '../overlay-scene';
import { isMpr } from '../slice-pane-frame';
import { centreMoved, depthLimits, depthWithin, heightLimits } from '../slice-pane-limits';
import { dot, rotate } from '../vec3';

/** A turn or slide a view's handle can make, as a change of the navigation state. */
export type TurnRule = (degrees: number) => NavigationChange;
export type SlideRule = (shift: Vec3) => NavigationChange;

/** Below this share of a turn axis along the view normal a turn handle is not offered. */
const TURN_AXIS_MIN = 0.5;
/** Below this share of a moved plane's travel along its normal a slide handle is not offered. */
const SLIDE_AXIS_MIN = 0.25;

const turnsOf = (scene: OverlayScene): Turns => ({
  crossTurn: scene.nav.crossTurn,
  crossTilt: scene.nav.crossTilt,
  tanTurn: scene.nav.tanTurn,
});

const turnChange = (turns: Turns): NavigationChange => ({ crossTurn: turns.crossTurn, tanTurn: turns.tanTurn });

const clamp = (x: number, lo: number, hi: number): number => Math.min(Math.max(x, lo), hi);

/** The row-major rotation by `degrees` about the unit axis. */
export function rotationAbout(axis: Vec3, degrees: number): Mat3 {
  const columns = ([[1, 0, 0], [0, 1, 0], [0, 0, 1]] as Vec3[]).map((e) => rotate(e, axis, degrees));
  return [0, 1, 2].flatMap((row) => columns.map((column) => column[row])) as Mat3;
}

/** The row-major product a × b. */
export function multiply3(a: Mat3, b: Mat3): Mat3 {
  const out: number[] = [];
  for (let r = 0; r < 3; r++) for (let c = 0; c < 3; c++) out.push(a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c]);
  return out as Mat3;
}

/** The cross-section's horizontal axis, about which it tilts. */
function crossTiltAxis(scene: OverlayScene): Vec3 | null {
  if (!scene.curve) return null;
  const { normal, sampled } = scene.curve;
  return rotate(stationAt(sampled, normal, scene.nav.s).out, normal, scene.nav.crossTurn);
}

/**
 * How a turn of `degrees` about this view's normal changes view `of`; null when that view cannot turn
 * about this view's normal (the turn would need an axis the view does not have).
 */
export function turnRule(scene: OverlayScene, of: ViewKind): TurnRule | null {
  const viewNormal = scene.frame.plane?.n;
  if (!viewNormal) return null;
  if (of === 'axial') return (degrees) => ({ axialRot: multiply3(rotationAbout(viewNormal, degrees), scene.nav.axialRot) });
  if (isMpr(of)) {
    return (degrees) => ({ mprTurn: { ...scene.mprTurn, [of]: multiply3(rotationAbout(viewNormal, degrees), scene.mprTurn[of]) } });
  }
  if (!scene.curve || (of !== 'cross' && of !== 'tangent')) return null;
  const upright = dot(viewNormal, scene.curve.normal);
  if (Math.abs(upright) >= TURN_AXIS_MIN) {
    const sign = Math.sign(upright);
    if (of === 'cross') return (degrees) => turnChange(setCrossTurn(turnsOf(scene), scene.nav.crossTurn + sign * degrees));
    return (degrees) => turnChange(setTanTurn(turnsOf(scene), scene.nav.tanTurn + sign * degrees));
  }
  const tiltAxis = crossTiltAxis(scene);
  const across = tiltAxis ? dot(viewNormal, tiltAxis) : 0;
  if (of !== 'cross' || Math.abs(across) < TURN_AXIS_MIN) return null;
  return (degrees) => ({ crossTilt: typedTilt(scene.nav.crossTilt + Math.sign(across) * degrees) });
}

/** The direction each arch view's position moves its plane: along the curve, out of it, up the normal. */
function travelOf(scene: OverlayScene, of: ViewKind): Vec3 | null {
  if (!scene.curve) return null;
  const { normal, sampled } = scene.curve;
  const at = stationAt(sampled, normal, scene.nav.s);
  if (of === 'cross') return at.tangent;
  if (of === 'tangent') return at.out;
  if (of === 'axial') return normal;
  return null;
}

/**
 * How moving the pointer by `shift` (mm in space) moves view `of`, whose plane is `plane`, so that its
 * line follows the pointer; null when the view cannot slide here. An orthogonal view slides by moving the
 * centre all views pass through, which only a curve holds (without one they stay on the volume centre).
 */
export function slideRule(scene: OverlayScene, of: ViewKind, plane: Plane): SlideRule | null {
  const curve = scene.curve;
  if (!curve) return null;
  const { nav, volume } = scene;
  if (isMpr(of)) return (shift) => centreMoved(curve, volume, scene.centre, plane.n, dot(shift, plane.n));
  const travel = travelOf(scene, of);
  const rate = travel ? dot(travel, plane.n) : 0;
  if (Math.abs(rate) < SLIDE_AXIS_MIN) return null;
  return (shift) => {
    const moved = dot(shift, plane.n) / rate;
    if (of === 'cross') return { s: clamp(nav.s + moved, 0, curve.sampled.length) };
    if (of === 'tangent') return depthWithin(nav, nav.tanOffset + moved, depthLimits(curve, nav.s, volume));
    const [lowest, highest] = heightLimits(curve, nav.s, volume);
    return { axialOffset: clamp(nav.axialOffset + moved, lowest, highest) };
  };
}
