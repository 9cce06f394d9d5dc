// Going to a measurement (centring its row in the objects panel): the views are centred on its first
// point — the arc position moved to the curve point nearest it, refined along the tangent, with the
// tangential and axial offsets taken from it — and the view it was made in is turned so that its plane
// has the measurement's normal: an orthogonal view by the rotation from its own axis to the normal, the
// axial, tangential or cross-sectional view by the turns a pick in a view of that normal gives.

import type { CasePatch, CaseState, Measurement, Vec3 } from '../store/state';
import { identity3 } from '../store/state';
import { centreOn, mprFrame, type MprViewKind, type ViewCurve } from '../views/frames';
import { setCrossTurn, setTanTurn } from '../views/navigation';
import { axialRotFor, crossAnglesFor, tanTurnFor } from '../views/picked-view';
import { MPR_VIEWS, caseViewCurve } from '../views/slice-pane-frame';
import { rotationBetween } from '../views/vec3';

const isMprView = (view: string): view is MprViewKind => (MPR_VIEWS as readonly string[]).includes(view);

function mprTurnPatch(state: CaseState, view: MprViewKind, normal: Vec3): CasePatch {
  const base = mprFrame(view, identity3(), state.volume!).plane!.n;
  return { mprTurn: { ...state.mprTurn, [view]: rotationBetween(base, normal) } };
}

function archTurnPatch(state: CaseState, curve: ViewCurve, view: string, s: number, normal: Vec3): CasePatch {
  if (view === 'axial') return { axialRot: axialRotFor(curve, normal) };
  const turns = { crossTurn: state.crossTurn, crossTilt: state.crossTilt, tanTurn: state.tanTurn };
  if (view === 'tangent') {
    const tanTurn = tanTurnFor(curve, s, normal);
    return tanTurn === null ? {} : setTanTurn(turns, tanTurn);
  }
  if (view !== 'cross') return {};
  const angles = crossAnglesFor(curve, s, normal);
  return angles ? { ...setCrossTurn(turns, angles.crossTurn), crossTilt: angles.crossTilt } : {};
}

/** The change that brings a measurement into its view; empty when there is nothing to go to. */
export function goToPatch(state: CaseState, measurement: Measurement): CasePatch {
  const first = measurement.points[0];
  if (!first || !state.volume) return {};
  const curve = caseViewCurve(state);
  const centre = curve ? centreOn(curve, first) : null;
  const patch: CasePatch = centre ? { ...centre } : {};
  const { view, normal } = measurement;
  if (!normal) return patch;
  if (isMprView(view)) return { ...patch, ...mprTurnPatch(state, view, normal) };
  return curve && centre ? { ...patch, ...archTurnPatch(state, curve, view, centre.s, normal) } : patch;
}
