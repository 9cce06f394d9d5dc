// Keeps the plan's objects in the 3D view in step with the case store: the implants (with abutments and
// sleeves as the 3D switches say) and the pins in the colours of their looks and the nerves as tubes (the
// one being drawn even while hidden, and the canal previewed while its side is asked), each made again only
// when it or its look changes. A click on an implant or pin selects it in the implant
// planning step; pressing the selected one and dragging moves it in the view's plane (one undo step
// "Move Object"), the collision report running when the drag ends.

import { beginMove } from '../implants/moves';
import type { CaseStore } from '../store/case-store';
import type { Settings, SettingsStore } from '../store/settings';
import type { CaseState, Implant, Nerve, Pin } from '../store/state';
import type { Group } from 'three';
import type { PanoCurve } from './curve';
import type { ImplantLook } from './placed-parts';
import type { PlacedKind } from './overlay-scene';
import { pickable, selectionOf, withMoved } from './placed-moves';
import { implantGroup, nerveGroup, pinGroup, type PlanObjectData } from './plan-meshes';
import { PREVIEW_ID } from './scene-nerves';
import type { View3d } from './view3d';
import { addScaled } from './vec3';
import { listenToPointer } from './canvas-pointer';

/** The colours the plan's objects are drawn in, from the case and the user settings. */
export interface PlanLooks {
  /** The look of each implant, by id. */
  implants(state: CaseState, settings: Settings): Map<string, ImplantLook>;
  /** The look of each pin, by id. */
  pins(state: CaseState, settings: Settings): Map<string, ImplantLook>;
  nerveColour(nerve: Nerve, settings: Settings): string;
}

export interface Plan3dDeps {
  store: CaseStore;
  settings: SettingsStore;
  looks: PlanLooks;
  /** Called when a drag of an implant or pin ends. */
  placedDragEnded(): void;
}

/** How far the pointer may move between press and release for a click, px. */
const CLICK_SLOP = 4;

/** The fields the plan's meshes are made from. */
const planKey = (state: CaseState, settings: Settings): unknown[] =>
  [state.implants, state.pins, state.nerves, state.nervePreview, state.drawingNerve, state.show3d, state.curve, state.scans, settings];

/** A group made for an object, kept while the object and what it was drawn with stay the same. */
interface Made {
  object: unknown;
  drawnWith: string;
  curve: unknown;
  group: Group;
}

/**
 * The plan's groups for the case: those of unchanged objects (same record, look and curve) are kept, so that
 * a drag makes again only the implant dragged (and those whose colour its collisions change).
 */
function makeObjects(state: CaseState, settings: Settings, looks: PlanLooks, made: Map<string, Made>): Group[] {
  const curve = state.curve as PanoCurve | null;
  const implantLooks = looks.implants(state, settings);
  const options = { abutments: state.show3d.abutments !== false, sleeves: state.show3d.sleeves === true };
  const reuse = (id: string, object: unknown, drawnWith: string, make: () => Group | null): Group[] => {
    const before = made.get(id);
    if (before && before.object === object && before.drawnWith === drawnWith && before.curve === curve) return [before.group];
    const group = make();
    if (group) made.set(id, { object, drawnWith, curve, group });
    return group ? [group] : [];
  };
  const nerves = state.nerves.filter((nerve) => !nerve.hidden || nerve.id === state.drawingNerve).flatMap((nerve) => {
    const colour = looks.nerveColour(nerve, settings);
    return reuse(`nerve:${nerve.id}`, nerve, colour, () => nerveGroup(nerve, colour));
  });
  const preview = state.nervePreview;
  if (preview) {
    const colour = settings.colors.nerves;
    nerves.push(...reuse(`nerve:${PREVIEW_ID}`, preview, colour, () => nerveGroup({ ...preview, id: PREVIEW_ID, side: 'custom' }, colour)));
  }
  const implants = state.show3d.implants === false ? [] : state.implants.flatMap((implant) => {
    const look = implantLooks.get(implant.id);
    if (!look || implant.hidden) return [];
    const drawnWith = JSON.stringify([look.body, look.sleeve, look.abutment, options]);
    return reuse(`implant:${implant.id}`, implant, drawnWith, () => implantGroup(implant, curve, look, options));
  });
  const pinLooks = looks.pins(state, settings);
  const pins = state.show3d.implants === false ? [] : state.pins.flatMap((pin) => {
    const look = pinLooks.get(pin.id);
    if (!look || pin.hidden) return [];
    const drawnWith = JSON.stringify([look.body, look.sleeve, options]);
    return reuse(`pin:${pin.id}`, pin, drawnWith, () => pinGroup(pin, look, options));
  });
  const shown = [...nerves, ...implants, ...pins];
  for (const [id, entry] of made) if (!shown.includes(entry.group)) made.delete(id);
  return shown;
}

/** The object moved by a drag of `dx`, `dy` canvas pixels across the view. */
function movedInView<T extends Implant | Pin>(view: View3d, object: T, dx: number, dy: number): T {
  const { right, up, mmPerPixel } = view.screenAxes();
  const shifted = addScaled(addScaled(object.apex, right, dx * mmPerPixel), up, -dy * mmPerPixel);
  return { ...object, apex: shifted };
}

export function connectPlan3d(view: View3d, deps: Plan3dDeps): () => void {
  const { store, settings, looks } = deps;
  const made = new Map<string, Made>();
  let shown: unknown[] = [];
  const apply = () => {
    const state = store.read();
    const key = planKey(state, settings.settings());
    if (key.every((value, i) => value === shown[i])) return;
    shown = key;
    view.setPlanObjects(makeObjects(state, settings.settings(), looks, made));
  };
  const stops = [listenForPicks(view, deps), store.subscribe(apply), settings.subscribe(apply)];
  apply();
  return () => {
    for (const stop of stops) stop();
  };
}

type Held = { of: PlacedKind; object: Implant | Pin };
type Press = { x: number; y: number; held: Held | null; moved: boolean };

/** The implant or pin drawn at a canvas pixel. */
function placedAt(view: View3d, x: number, y: number): { of: PlacedKind; id: string } | null {
  const data = view.planObjectAt(x, y)?.userData as PlanObjectData | undefined;
  return data && data.kind !== 'nerve' ? { of: data.kind, id: data.id } : null;
}

/** The selected implant or pin, when it is the one picked and may be moved. */
function heldObject(state: CaseState, picked: { of: PlacedKind; id: string } | null): Held | null {
  if (!picked) return null;
  const object = picked.of === 'implant'
    ? state.implants.find((implant) => implant.id === picked.id && implant.id === state.selected)
    : state.pins.find((pin) => pin.id === picked.id && pin.id === state.selectedPin);
  return object && !object.locked ? { of: picked.of, object } : null;
}

/** Click to select; press on the selected implant or pin and drag to move it across the view. */
function listenForPicks(view: View3d, { store, placedDragEnded }: Plan3dDeps): () => void {
  const canvas = view.canvas;
  let press: Press | null = null;
  const local = (event: PointerEvent): [number, number] => {
    const box = canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  };
  const down = (event: PointerEvent) => {
    const state = store.read();
    if (event.button !== 0 || state.step !== 'implants' || view.windowTool) return;
    const [x, y] = local(event);
    const held = heldObject(state, placedAt(view, x, y));
    press = { x, y, held, moved: false };
    if (!held) return;
    // The selected object is held: the drag moves it instead of turning the view.
    event.stopImmediatePropagation();
    canvas.setPointerCapture(event.pointerId);
  };
  const move = (event: PointerEvent) => {
    const held = press?.held;
    if (!press || !held) return;
    const [x, y] = local(event);
    if (!press.moved && Math.hypot(x - press.x, y - press.y) <= CLICK_SLOP) return;
    if (!press.moved) beginMove(store);
    press.moved = true;
    event.stopImmediatePropagation();
    const moved = movedInView(view, held.object, x - press.x, y - press.y);
    store.update((state) => withMoved(state, held.of, moved));
  };
  const up = (event: PointerEvent) => {
    const ended = press;
    press = null;
    if (!ended) return;
    if (ended.moved) {
      placedDragEnded();
      return;
    }
    const [x, y] = local(event);
    if (Math.hypot(x - ended.x, y - ended.y) > CLICK_SLOP || store.read().step !== 'implants') return;
    const picked = placedAt(view, x, y);
    if (picked && pickable(store.read(), picked)) store.update(selectionOf(picked));
  };
  return listenToPointer(canvas, { down, move, up });
}
