// Editing the nerves of the case as changes of the case store: starting to draw one ("Add Right Nerve",
// "Add Left Nerve", "Add Custom Object"), adding, inserting, moving and deleting its points, its name,
// side, diameter and visibility, confirming an automatically found canal, deleting it, and dropping the
// nerves left without points when drawing ends.

import type { Nerve, NerveSide, Vec3 } from '../store/objects';
import type { CasePatch, CaseState } from '../store/state';

/** Diameter of a nerve drawn by points, mm. */
export const DRAWN_DIAMETER = 2;
export const DIAMETER_LIMITS: readonly [number, number] = [0.1, 10];
export const NAME_LIMIT = 100;

export const ADD_LABELS: Record<NerveSide, string> = { right: 'Add Right Nerve', left: 'Add Left Nerve', custom: 'Add Custom Object' };
export const DELETE_LABEL = 'Delete Object';

/** A diameter as kept: clamped to 0.1 … 10 mm and rounded down to 0.1 mm; null for what is not a number. */
export function keptDiameter(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  const [lo, hi] = DIAMETER_LIMITS;
  const clamped = Math.min(Math.max(value, lo), hi);
  // The small allowance keeps 2.3 at 2.3 although 2.3 × 10 is not exactly 23 in binary.
  return Math.floor(clamped * 10 + 1e-9) / 10;
}

export const nerveById = (state: CaseState, id: string | null): Nerve | undefined =>
  id === null ? undefined : state.nerves.find((nerve) => nerve.id === id);

/** The sides already taken by a canal (custom objects take none). */
export const takenSides = (nerves: readonly Nerve[]): Set<NerveSide> =>
  new Set(nerves.filter((nerve) => nerve.side !== 'custom').map((nerve) => nerve.side));

function replaced(state: CaseState, id: string, change: (nerve: Nerve) => Nerve): CasePatch {
  const nerve = nerveById(state, id);
  if (!nerve) return {};
  return { nerves: state.nerves.map((other) => (other === nerve ? change(nerve) : other)) };
}

/** The nerves without those that have no points, other than `keep`; unchanged lists are kept as they are. */
function withoutEmpty(nerves: Nerve[], keep: string | null): Nerve[] {
  const kept = nerves.filter((nerve) => nerve.points.length > 0 || nerve.id === keep);
  return kept.length === nerves.length ? nerves : kept;
}

/** Drawing ends (or moves to nerve `next`): nerves left without points go. */
export function drawNervePatch(state: CaseState, next: string | null): CasePatch {
  const nerves = withoutEmpty(state.nerves, next);
  return nerves === state.nerves ? { drawingNerve: next } : { drawingNerve: next, nerves };
}

/** A new nerve of the side, without points yet, being drawn. */
export function startNervePatch(state: CaseState, side: NerveSide, id: string): CasePatch {
  const nerve: Nerve = { id, side, points: [], diameter: DRAWN_DIAMETER };
  return { nerves: [...withoutEmpty(state.nerves, null), nerve], drawingNerve: id };
}

/** New points for a nerve; an automatically found canal becomes unconfirmed and loses its bridged stretches. */
function withPoints(nerve: Nerve, points: Vec3[]): Nerve {
  const edited = { ...nerve, points };
  if (nerve.ai) edited.ai = { ...nerve.ai, confirmed: false, bridged: [] };
  return edited;
}

/** The undo label of adding a point: the first one is the nerve's own addition. */
export const addPointLabel = (nerve: Nerve): string => (nerve.points.length === 0 ? ADD_LABELS[nerve.side] : 'Add point');

/** A point added at `index` (0 before the first, the count after the last). */
export function addNervePointPatch(state: CaseState, id: string, point: Vec3, index: number): CasePatch {
  return replaced(state, id, (nerve) => {
    const points = nerve.points.slice();
    points.splice(Math.min(Math.max(index, 0), points.length), 0, point);
    return withPoints(nerve, points);
  });
}

export function moveNervePointPatch(state: CaseState, id: string, index: number, point: Vec3): CasePatch {
  const nerve = nerveById(state, id);
  if (!nerve || index < 0 || index >= nerve.points.length) return {};
  return replaced(state, id, () => withPoints(nerve, nerve.points.map((p, i) => (i === index ? point : p))));
}

/** The undo label of deleting a point: the nerve goes with its last one. */
export const deletePointLabel = (nerve: Nerve): string => (nerve.points.length <= 1 ? DELETE_LABEL : 'Delete point');

/** A point deleted; deleting the last one deletes the nerve. */
export function deleteNervePointPatch(state: CaseState, id: string, index: number): CasePatch {
  const nerve = nerveById(state, id);
  if (!nerve || index < 0 || index >= nerve.points.length) return {};
  if (nerve.points.length === 1) return deleteNervePatch(state, id);
  return replaced(state, id, () => withPoints(nerve, nerve.points.filter((_, i) => i !== index)));
}

export function deleteNervePatch(state: CaseState, id: string): CasePatch {
  if (!nerveById(state, id)) return {};
  const patch: CasePatch = { nerves: state.nerves.filter((nerve) => nerve.id !== id) };
  if (state.drawingNerve === id) patch.drawingNerve = null;
  return patch;
}

/** Text cut to at most `limit` UTF-16 units (as plans count them) without splitting a character. */
function cutText(text: string, limit: number): string {
  let cut = '';
  for (const character of text) {
    if (cut.length + character.length > limit) break;
    cut += character;
  }
  return cut;
}

/** The name cut to 100 characters; an empty name gives the nerve its default name back. */
export function renameNervePatch(state: CaseState, id: string, name: string): CasePatch {
  const cut = cutText(name.trim(), NAME_LIMIT);
  if ((nerveById(state, id)?.name ?? '') === cut) return {};
  return replaced(state, id, ({ name: _old, ...nerve }) => (cut === '' ? nerve : { ...nerve, name: cut }));
}

export function diameterPatch(state: CaseState, id: string, value: number): CasePatch {
  const diameter = keptDiameter(value);
  const nerve = nerveById(state, id);
  if (diameter === null || !nerve || nerve.diameter === diameter) return {};
  return replaced(state, id, () => ({ ...nerve, diameter }));
}

/** A canal's side; a side another canal has is refused. */
export function sidePatch(state: CaseState, id: string, side: NerveSide): CasePatch {
  const nerve = nerveById(state, id);
  if (!nerve || nerve.side === side) return {};
  if (side !== 'custom' && takenSides(state.nerves.filter((other) => other !== nerve)).has(side)) return {};
  return replaced(state, id, () => ({ ...nerve, side }));
}

export function hiddenPatch(state: CaseState, id: string, hidden: boolean): CasePatch {
  if ((nerveById(state, id)?.hidden === true) === hidden) return {};
  return replaced(state, id, ({ hidden: _old, ...nerve }) => (hidden ? { ...nerve, hidden: true } : nerve));
}

/** The user checked an automatically found canal. */
export function confirmNervePatch(state: CaseState, id: string): CasePatch {
  const nerve = nerveById(state, id);
  if (!nerve?.ai || nerve.ai.confirmed) return {};
  return replaced(state, id, () => ({ ...nerve, ai: { ...nerve.ai!, confirmed: true } }));
}
