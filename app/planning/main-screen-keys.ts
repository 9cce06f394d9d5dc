// The main screen's keys (not while typing, nor while a dialog is open): Ctrl or Cmd + Z undoes the plan's
// last step, with Shift redoes it (in VOI Settings the sculpts instead; nothing in 3D Settings); Delete or
// Backspace removes the selected implant or pin; the nudge keys move and turn it in the view last under the
// pointer (else the cross-section), each a step of its own, and the collision report runs after. ArrowLeft
// and ArrowRight move along the curve by 1 mm when they nudge nothing, unless a measurement is in progress.
// Escape ends the "Ruler" tool with the measurement in progress.

import { centreOf } from '../implants/geometry';
import { isNudgeKey, normaliseKey, nudge, nudgeTarget, type ViewAxes } from '../implants/moves';
import { deleteSelected } from '../implants/placement';
import { endTool } from '../measure/commands';
import { activeKind, measuringNow } from '../measure/ruler';
import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { CaseState, Vec3 } from '../store/state';
import type { Frame, ViewKind } from '../views/frames';
import { paneContent } from '../views/slice-pane-frame';
import { isTyping } from '../views/slice-pane-pointer';
import { nudgeArc } from '../views/slice-pane-steps';
import { normalise, sub } from '../views/vec3';
import type { ImplantSession } from './implant-session';
import { planHistoryIn } from './main-screen-toolbar';

/** Where the pointer was last: a 2D view, the 3D view, or nowhere yet. */
export type PointedView = ViewKind | '3d' | null;

export interface MainKeysDeps {
  store: CaseStore;
  settings: SettingsStore;
  session: ImplantSession;
  pointedView(): PointedView;
  /** The 3D view's right vector and normal (towards the viewer), when it is on screen. */
  view3dAxes(): ViewAxes | null;
  /** VOI Settings' own undo: takes back (or repeats) the last sculpt. */
  sculptUndo(redo: boolean): void;
}

/** The centre of the selected implant or pin. */
function objectCentre(state: CaseState): Vec3 | null {
  const implant = state.implants.find((candidate) => candidate.id === state.selected);
  const pin = state.pins.find((candidate) => candidate.id === state.selectedPin);
  const object = implant ?? pin;
  return object ? centreOf(object) : null;
}

/** A 2D view's right vector and normal at a point: the plane's for flat views, the curve's there for the panoramic. */
export function frameAxes(frame: Frame, at: Vec3): ViewAxes {
  if (frame.plane) return { right: frame.plane.u, normal: frame.plane.n };
  const [a, b] = frame.toView(at);
  return { right: normalise(sub(frame.toWorld(a + 0.5, b), frame.toWorld(a - 0.5, b))), normal: frame.normalAt(a) };
}

function nudgeAxes(deps: MainKeysDeps, state: CaseState, at: Vec3): ViewAxes | null {
  const pointed = deps.pointedView();
  if (pointed === '3d') {
    const axes = deps.view3dAxes();
    if (axes) return axes;
  }
  const view: ViewKind = pointed && pointed !== '3d' ? pointed : 'cross';
  const content = paneContent(view, state, deps.settings.settings().crossSectionSize);
  return 'frame' in content ? frameAxes(content.frame, at) : null;
}

function undoKey(deps: MainKeysDeps, event: KeyboardEvent): boolean {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || normaliseKey(event) !== 'z') return false;
  const { step } = deps.store.read();
  if (step === 'voi') {
    deps.sculptUndo(event.shiftKey);
    return true;
  }
  if (!planHistoryIn(step)) return false;
  if (event.shiftKey) deps.store.history.redo();
  else deps.store.history.undo();
  return true;
}

function objectKey(deps: MainKeysDeps, event: KeyboardEvent): boolean {
  const { store, session } = deps;
  if (event.key === 'Delete' || event.key === 'Backspace') {
    if (!deleteSelected(store).done) return false;
    session.report();
    return true;
  }
  const key = normaliseKey(event);
  const state = store.read();
  const at = objectCentre(state);
  if (!isNudgeKey(key) || !nudgeTarget(state) || !at) return false;
  const axes = nudgeAxes(deps, state, at);
  if (!axes || !nudge(store, key, axes, deps.settings.settings())) return false;
  session.report();
  return true;
}

function arcKey(store: CaseStore, event: KeyboardEvent): boolean {
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return false;
  const state = store.read();
  const patch = measuringNow(state) ? null : nudgeArc(state, event.key === 'ArrowRight' ? 1 : -1);
  if (!patch) return false;
  store.update(patch);
  return true;
}

function rulerKey(store: CaseStore, event: KeyboardEvent): boolean {
  if (event.key !== 'Escape' || !activeKind(store.read())) return false;
  endTool(store);
  return true;
}

const dialogOpen = (): boolean => document.querySelector('dialog[open]') !== null;

/** The key handler; a key it acts on is not passed on (the view under the pointer does not step with it). */
export function mainScreenKeys(deps: MainKeysDeps): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.defaultPrevented || isTyping(event.target) || dialogOpen()) return;
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
    const handled = undoKey(deps, event) || (plain && (rulerKey(deps.store, event) || objectKey(deps, event) || arcKey(deps.store, event)));
    if (handled) event.preventDefault();
  };
}
