// How the 2D views move through the volume, as changes of the case store: a wheel notch or arrow key in
// a view, the view's slider, the panoramic arrows, the main screen's left and right keys, and a click
// that centres the views on a point.

import type { CasePatch, CaseState, Vec3 } from '../store/state';
import { clickCentre, clickPano } from './crosshair';
import { panoShows, type Frame, type ViewKind } from './frames';
import {
  crossFromSlider, crossSliderValue, depthFromSlider, depthSliderValue, stepAxial, stepCross, stepPano,
  stepPanoArrows, stepTangent,
} from './navigation';
import { caseViewCurve, isMpr, navigationOf, viewCentre } from './slice-pane-frame';
import { centreMoved, depthLimits, depthWithin, heightLimits } from './slice-pane-limits';

const clamp = (x: number, lo: number, hi: number): number => Math.min(Math.max(x, lo), hi);

const depthOf = (state: CaseState) => ({ tanOffset: state.tanOffset, panoOffset: state.panoOffset });

/** The change after `steps` wheel notches or arrow keys in a view (negative: backwards); null when it cannot move. */
export function stepView(view: ViewKind, state: CaseState, steps: number, frame?: Frame): CasePatch | null {
  const volume = state.volume;
  const curve = caseViewCurve(state);
  if (!volume) return null;
  if (view === 'axial') return { axialOffset: stepAxial(state.axialOffset, steps, heightLimits(curve, state.s, volume), state.step === 'cpr') };
  if (!curve) return null;
  if (view === 'cross') return { s: stepCross(state.s, steps, curve.sampled.length) };
  if (view === 'tangent') return stepTangent(depthOf(state), steps, depthLimits(curve, state.s, volume));
  if (view === 'pano') return stepPano(depthOf(state), steps, depthLimits(curve, state.s, volume));
  if (isMpr(view) && frame?.plane) {
    const voxel = Math.min(...volume.spacing);
    return centreMoved(curve, volume, viewCentre(state, volume), frame.plane.n, steps * voxel);
  }
  return null;
}

export interface SliderPosition {
  max: number;
  value: number;
}

/** Where a view's slider stands and how far it goes (from 0); null for views without one. */
export function sliderOf(view: ViewKind, state: CaseState): SliderPosition | null {
  const volume = state.volume;
  const curve = caseViewCurve(state);
  if (!volume) return null;
  if (view === 'axial') {
    const limits = heightLimits(curve, state.s, volume);
    const max = depthSliderValue(limits[1], limits);
    const value = clamp(depthSliderValue(state.axialOffset, limits), 0, max);
    return { max, value: state.step === 'cpr' ? value : max - value };
  }
  if (!curve) return null;
  if (view === 'cross') return { max: Math.floor(curve.sampled.length / 0.35 + 1e-9), value: crossSliderValue(state.s) };
  if (view !== 'tangent' && view !== 'pano') return null;
  const limits = depthLimits(curve, state.s, volume);
  const max = depthSliderValue(limits[1], limits);
  return { max, value: clamp(depthSliderValue(state.tanOffset, limits), 0, max) };
}

/** The change for moving a view's slider to `value`. */
export function fromSlider(view: ViewKind, state: CaseState, value: number): CasePatch | null {
  const volume = state.volume;
  const curve = caseViewCurve(state);
  const position = sliderOf(view, state);
  if (!volume || !position) return null;
  if (view === 'axial') {
    const limits = heightLimits(curve, state.s, volume);
    return { axialOffset: depthFromSlider(state.step === 'cpr' ? value : position.max - value, limits) };
  }
  if (!curve) return null;
  if (view === 'cross') return { s: crossFromSlider(value, curve.sampled.length) };
  const limits = depthLimits(curve, state.s, volume);
  return depthWithin(depthOf(state), depthFromSlider(value, limits), limits);
}

/** The panoramic arrows pressed `presses` times (negative: "Back one step") with the arrows' step. */
export function panoArrows(state: CaseState, presses: number, arrowStep: number): CasePatch | null {
  const curve = caseViewCurve(state);
  return curve ? { s: stepPanoArrows(state.s, presses, arrowStep, curve.sampled.length) } : null;
}

/** ArrowLeft / ArrowRight on the main screen: the arc position by ∓1 mm. */
export function nudgeArc(state: CaseState, mm: number): CasePatch | null {
  const curve = caseViewCurve(state);
  return curve ? { s: clamp(state.s + mm, 0, curve.sampled.length) } : null;
}

/** The selection a crosshair click leaves: cleared unless the implant library is open. */
const clearedSelection = (state: CaseState): CasePatch => (state.library ? {} : { selected: null, selectedPin: null });

/** A click at frame position (a, b) of a view: the views centre on the clicked point; null when nothing moves. */
export function clickAt(view: ViewKind, state: CaseState, frame: Frame, a: number, b: number): CasePatch | null {
  const curve = caseViewCurve(state);
  if (!curve) return null;
  const nav = navigationOf(state);
  if (view === 'pano') return panoShows(curve, nav, a, b) ? { ...clickPano(curve, a, b), ...clearedSelection(state) } : null;
  const q: Vec3 = frame.toWorld(a, b);
  const centre = clickCentre(view, curve, nav, q, state.step === 'nerves');
  return centre ? { ...centre, ...clearedSelection(state) } : null;
}
