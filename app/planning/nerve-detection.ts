// "Automatic Nerve Detection": the engine traces the mandibular canals, and each side it answers with at
// least two points becomes a nerve of 2.1 mm (a canal from the AI labels carries its review: unconfirmed,
// with the stretches its line bridged). A canal whose side the engine could not establish is previewed,
// the views move to its middle, and the user says which side it is (or drops it) while a side is still
// free. Sides that already have a nerve are not added again. The additions wait until no interactive edit
// is open and form one undo step; the result is told in a sentence, a failure goes to the error line.

import type { NervesValue } from '../engine-host/decoders';
import type { CaseStore } from '../store/case-store';
import { generationGuard, whenIdle, type GenerationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { Nerve, Vec3 } from '../store/objects';
import type { CasePatch, CaseState } from '../store/state';
import { centreOn } from '../views/frames';
import { caseViewCurve } from '../views/slice-pane-frame';
import { addScaled, length, sub } from '../views/vec3';
import { takenSides } from './nerve-edits';

export interface NerveEngine {
  nerves(): Promise<NervesValue>;
}

export type CanalSide = 'right' | 'left';

export const DETECTION_LABEL = 'Automatic Nerve Detection';
export const DETECTING = 'Automatic Nerve Detection...';
export const SIDE_QUESTION = 'Which side is this canal?';
export const NO_VOLUME = 'Open a CBCT first.';
export const BOTH_FOUND = 'Both nerves found.';
export const NONE_FOUND = 'No nerve was found: draw it by points.';
export const oneFound = (side: CanalSide): string => `The ${side} nerve was found.`;
/** Diameter of a canal the engine found, mm. */
export const FOUND_DIAMETER = 2.1;

export interface DetectionDeps {
  store: CaseStore;
  engine: NerveEngine;
  /** Asks which side the previewed canal is; null (the question closed) drops it. */
  askSide(): Promise<CanalSide | null>;
  newId?: () => string;
}

/** A canal of the engine's answer. */
interface Canal {
  side: CanalSide;
  points: Vec3[];
  uncertain: boolean;
  /** Per segment, for a canal from the AI labels; absent for classical detection. */
  bridged?: boolean[];
}

function canalsOf(found: NervesValue): Canal[] {
  return (['right', 'left'] as const)
    .filter((side) => found[side].length >= 2)
    .map((side) => ({
      side,
      points: found[side].map((p): Vec3 => [p[0], p[1], p[2]]),
      uncertain: found.uncertain?.[side] === true,
      bridged: found.ai ? found.bridged?.[side] ?? [] : undefined,
    }));
}

/** The point halfway along a polyline. */
export function middlePoint(points: Vec3[]): Vec3 {
  const lengths = points.slice(1).map((p, i) => length(sub(p, points[i])));
  let left = lengths.reduce((sum, l) => sum + l, 0) / 2;
  for (let i = 0; i < lengths.length; i++) {
    if (left <= lengths[i] && lengths[i] > 0) return addScaled(points[i], sub(points[i + 1], points[i]), left / lengths[i]);
    left -= lengths[i];
  }
  return points[points.length - 1];
}

/** The canal shown as the preview, the views centred on its middle when there is a curve. */
function previewPatch(state: CaseState, canal: Canal): CasePatch {
  const curve = caseViewCurve(state);
  const patch: CasePatch = { nervePreview: { points: canal.points, diameter: FOUND_DIAMETER } };
  return curve ? { ...patch, ...centreOn(curve, middlePoint(canal.points)) } : patch;
}

/**
 * The canals with their sides settled: an uncertain one is asked about while a side is free (and dropped
 * when the answer is none); with no side free it keeps the side the engine placed it on, which the case
 * has already. Null when the case changed meanwhile.
 */
async function settleSides(deps: DetectionDeps, canals: Canal[], guard: GenerationGuard): Promise<Canal[] | null> {
  const settled: Canal[] = [];
  for (const canal of canals) {
    const taken = takenSides(deps.store.read().nerves);
    for (const other of settled) taken.add(other.side);
    if (!canal.uncertain || (taken.has('right') && taken.has('left'))) {
      settled.push(canal);
      continue;
    }
    deps.store.update((state) => previewPatch(state, canal));
    const side = await deps.askSide();
    if (!guard.holds()) return null;
    deps.store.update({ nervePreview: null });
    if (side !== null) settled.push({ ...canal, side });
  }
  return settled;
}

function nerveOf(canal: Canal, id: string): Nerve {
  const nerve: Nerve = { id, side: canal.side, points: canal.points, diameter: FOUND_DIAMETER };
  if (canal.bridged) nerve.ai = { confirmed: false, bridged: canal.bridged };
  return nerve;
}

/** The canals as new nerves of the case, one undo step, leaving out the sides it has already. */
function addCanals(store: CaseStore, canals: Canal[], newId: () => string): void {
  const taken = takenSides(store.read().nerves);
  const added: Nerve[] = [];
  for (const canal of canals) {
    if (taken.has(canal.side)) continue;
    taken.add(canal.side);
    added.push(nerveOf(canal, newId()));
  }
  if (added.length === 0) return;
  store.history.markUndo(DETECTION_LABEL);
  store.update((state) => ({ nerves: [...state.nerves, ...added] }));
}

function reportOf(canals: Canal[]): string {
  const sides = new Set(canals.map((canal) => canal.side));
  if (sides.size === 2) return BOTH_FOUND;
  const [side] = [...sides];
  return side ? oneFound(side) : NONE_FOUND;
}

async function engineCanals(deps: DetectionDeps, guard: GenerationGuard): Promise<Canal[] | null> {
  const { store } = deps;
  store.update({ progress: DETECTING });
  try {
    const found = await deps.engine.nerves();
    if (!guard.holds()) return null;
    store.update({ progress: '' });
    return canalsOf(found);
  } catch (failure) {
    if (guard.holds()) store.update((state) => ({ error: joinMessage(state.error, messageOf(failure)), progress: '' }));
    return null;
  }
}

/**
 * Runs the detection on the open case; answers the sentence telling what was found, or null when it did
 * not run (another operation runs), failed (the error line says why) or the case changed meanwhile.
 */
export async function detectNerves(deps: DetectionDeps): Promise<string | null> {
  const { store } = deps;
  const state = store.read();
  if (state.progress !== '') return null;
  if (!state.volume) {
    store.update({ error: joinMessage(state.error, NO_VOLUME) });
    return null;
  }
  const guard = generationGuard(store);
  const canals = await engineCanals(deps, guard);
  const settled = canals && (await settleSides(deps, canals, guard));
  if (!settled || !(await whenIdle(store, guard))) return null;
  addCanals(store, settled, deps.newId ?? (() => crypto.randomUUID()));
  return reportOf(settled);
}
