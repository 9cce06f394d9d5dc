// What each 2D view shows for the case as it stands: its frame built from the case store (the arch views
// from the panoramic curve, the orthogonal views through the arch centre or the volume centre), the
// multi-slice panels with their frames, and the notice shown instead while the curve is missing.

import type { CaseState, Vec3 } from '../store/state';
import { missingCurveNotice, stationAt, type PanoCurve } from './curve';
import {
  axialFrame, crossFrame, mprFrame, panoFrame, tangentFrame, viewCurve, volumeCentre,
  type Frame, type MprViewKind, type Navigation, type ViewCurve, type ViewKind, type VolumeGeometry,
} from './frames';
import { multiPanels, type MultiPanels, type MultiSetting } from './multi-slice';
import { addScaled, scale } from './vec3';

export const MPR_VIEWS: readonly MprViewKind[] = ['mprAxial', 'mprCoronal', 'mprSagittal'];
export const isMpr = (view: ViewKind): view is MprViewKind => (MPR_VIEWS as readonly ViewKind[]).includes(view);

/** The case's panoramic curve when it has enough points to follow. */
export function drawnCurve(state: CaseState): PanoCurve | null {
  const curve = state.curve as PanoCurve | null;
  return curve && Array.isArray(curve.ctrl) && curve.ctrl.length >= 2 ? curve : null;
}

let remembered: { curve: PanoCurve; jaw: string; view: ViewCurve } | null = null;

/** The view curve of the case, sampled once per curve and jaw. */
export function caseViewCurve(state: CaseState): ViewCurve | null {
  const curve = drawnCurve(state);
  if (!curve) return null;
  if (remembered?.curve !== curve || remembered.jaw !== state.arch) {
    remembered = { curve, jaw: state.arch, view: viewCurve(curve, state.arch) };
  }
  return remembered.view;
}

export function navigationOf(state: CaseState): Navigation {
  const { s, tanOffset, axialOffset, panoOffset, crossTurn, crossTilt, tanTurn, axialRot, panoHeight } = state;
  return { s, tanOffset, axialOffset, panoOffset, crossTurn, crossTilt, tanTurn, axialRot, panoHeight };
}

/** The point all views pass through: the curve point moved by the offsets, or the volume centre without a curve. */
export function viewCentre(state: CaseState, volume: VolumeGeometry): Vec3 {
  const curve = caseViewCurve(state);
  if (!curve) return volumeCentre(volume);
  const at = stationAt(curve.sampled, curve.normal, state.s);
  return addScaled(addScaled(at.point, at.out, state.tanOffset), curve.normal, state.axialOffset);
}

/** The volume axis nearest the patient's head-to-foot line, pointing to the head. */
function headAxis(volume: VolumeGeometry): number {
  const lean = volume.axes.map((axis) => Math.abs(axis[2]));
  return lean.indexOf(Math.max(...lean));
}

/** The head-ward volume axis: the normal of a curve drawn on the unturned axial view. */
export function headward(volume: VolumeGeometry): Vec3 {
  const axis = volume.axes[headAxis(volume)];
  return axis[2] < 0 ? scale(axis, -1) : axis;
}

/**
 * Before there is a curve the axial view shows the volume's own axial plane through its centre, raised by
 * `axialOffset`, so that the curve can be drawn on it: the arch axial view about a short straight line
 * across the volume centre.
 */
export function axialBeforeCurve(state: CaseState, volume: VolumeGeometry): Frame {
  const centre = volumeCentre(volume);
  const across = volume.axes[headAxis(volume) === 0 ? 1 : 0];
  const line: PanoCurve = { ctrl: [addScaled(centre, across, -1), addScaled(centre, across, 1)], normal: headward(volume), side: 1 };
  return axialFrame(viewCurve(line, 'maxilla'), { ...navigationOf(state), s: 1, tanOffset: 0 }, volume);
}

export type PaneContent =
  | { notice: string }
  | { frame: Frame; curve: ViewCurve | null; panels: MultiPanels; panelFrames: Frame[] };

function baseFrame(view: ViewKind, state: CaseState, volume: VolumeGeometry, curve: ViewCurve | null, crossSize: number): Frame | null {
  if (isMpr(view)) return mprFrame(view, state.mprTurn[view], volume, viewCentre(state, volume));
  if (view === 'axial') return curve ? axialFrame(curve, navigationOf(state), volume) : axialBeforeCurve(state, volume);
  if (!curve) return null;
  const nav = navigationOf(state);
  if (view === 'pano') return panoFrame(curve, nav, volume);
  if (view === 'cross') return crossFrame(curve, nav, volume, crossSize);
  return tangentFrame(curve, nav, volume, crossSize);
}

/** The direction the multi-slice rows of a view count along: the way the view steps forward. */
function rowReference(view: ViewKind, curve: ViewCurve | null, state: CaseState): Vec3 | undefined {
  if (!curve) return undefined;
  const at = stationAt(curve.sampled, curve.normal, state.s);
  if (view === 'cross') return at.tangent;
  if (view === 'tangent') return at.out;
  return view === 'axial' ? curve.normal : undefined;
}

/** The content of a view pane: its frame and panels, or the notice shown instead. */
export function paneContent(view: ViewKind, state: CaseState, crossSize = 50): PaneContent {
  const volume = state.volume;
  if (!volume) return { notice: 'Open a CBCT first.' };
  const curve = caseViewCurve(state);
  const frame = baseFrame(view, state, volume, curve, crossSize);
  if (!frame) return { notice: missingCurveNotice(drawnCurve(state)) ?? '' };
  const setting = state.multi[view] as MultiSetting | undefined;
  const panels = multiPanels(view, setting, frame.plane?.n, rowReference(view, curve, state));
  const panelFrames = panels.panels.map((panel) => (panel.offset === 0 ? frame : frame.moved(panel.offset)));
  return { frame, curve, panels, panelFrames };
}
