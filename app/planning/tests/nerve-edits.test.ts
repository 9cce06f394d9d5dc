import { describe, expect, it } from 'vitest';
import { createCaseStore } from '../../store/case-store';
import type { Nerve, Vec3 } from '../../store/objects';
import { startState, type CaseState } from '../../store/state';
import {
  addNervePointPatch, addPointLabel, confirmNervePatch, deleteNervePointPatch, deletePointLabel, diameterPatch, drawNervePatch,
  hiddenPatch, keptDiameter, moveNervePointPatch, renameNervePatch, sidePatch, startNervePatch,
} from '../nerve-edits';

const P: Vec3[] = [[0, 0, 0], [10, 0, 0], [20, 0, 0]];

const found = (over: Partial<Nerve> = {}): Nerve =>
  ({ id: 'r', side: 'right', points: P, diameter: 2.1, ai: { confirmed: false, bridged: [false, true] }, ...over });

const withNerves = (...nerves: Nerve[]): CaseState => ({ ...startState(), nerves });
const only = (patch: Partial<CaseState>) => patch.nerves![0];

describe('a nerve diameter', () => {
  it.each([
    ['kept to the tenth', 2.3, 2.3],
    ['rounded down to 0.1 mm', 2.39, 2.3],
    ['a tenth that binary fractions miss', 0.7, 0.7],
    ['raised to 0.1 mm', 0.04, 0.1],
    ['lowered to 10 mm', 12.5, 10],
    ['refused when not a number', Number.NaN, null],
  ])('%s', (_what, typed, kept) => {
    expect(keptDiameter(typed)).toBe(kept);
  });

  it('changes only when the kept value differs', () => {
    const state = withNerves(found());
    expect(only(diameterPatch(state, 'r', 3.05)).diameter).toBe(3);
    expect(diameterPatch(state, 'r', 2.14)).toEqual({});
    expect(diameterPatch(state, 'r', Number.NaN)).toEqual({});
  });
});

describe('drawing a nerve by points', () => {
  it('starts a nerve of 2 mm without points, dropping other nerves left without points', () => {
    const empty: Nerve = { id: 'e', side: 'custom', points: [], diameter: 2 };
    const patch = startNervePatch(withNerves(found(), empty), 'left', 'l');
    expect(patch.nerves!.map((n) => n.id)).toEqual(['r', 'l']);
    expect(patch.nerves![1]).toEqual({ id: 'l', side: 'left', points: [], diameter: 2 });
    expect(patch.drawingNerve).toBe('l');
  });

  it('adds and inserts points; the first point is the nerve\'s own addition', () => {
    let state: CaseState = { ...withNerves({ id: 'l', side: 'left', points: [], diameter: 2 }), drawingNerve: 'l' };
    expect(addPointLabel(state.nerves[0])).toBe('Add Left Nerve');
    state = { ...state, ...addNervePointPatch(state, 'l', [0, 0, 0], 0) };
    state = { ...state, ...addNervePointPatch(state, 'l', [20, 0, 0], 1) };
    state = { ...state, ...addNervePointPatch(state, 'l', [10, 1, 0], 1) };
    state = { ...state, ...addNervePointPatch(state, 'l', [-5, 0, 0], 0) };
    expect(state.nerves[0].points).toEqual([[-5, 0, 0], [0, 0, 0], [10, 1, 0], [20, 0, 0]]);
    expect(addPointLabel(state.nerves[0])).toBe('Add point');
  });

  it('editing a point of a found canal makes it unconfirmed and forgets its bridged stretches', () => {
    const confirmed = withNerves(found({ ai: { confirmed: true, bridged: [false, true], run: 'run-1' } }));
    for (const patch of [
      moveNervePointPatch(confirmed, 'r', 1, [10, 2, 0]),
      addNervePointPatch(confirmed, 'r', [25, 0, 0], 3),
      deleteNervePointPatch(confirmed, 'r', 0),
    ]) {
      expect(only(patch).ai).toEqual({ confirmed: false, bridged: [], run: 'run-1' });
    }
    expect(only(moveNervePointPatch(confirmed, 'r', 1, [10, 2, 0])).points[1]).toEqual([10, 2, 0]);
    expect(moveNervePointPatch(confirmed, 'r', 5, [0, 0, 0])).toEqual({});
  });

  it('deleting the last point deletes the nerve ("Delete Object") and ends its drawing', () => {
    const state: CaseState = { ...withNerves(found({ points: [[1, 2, 3]] }), found({ id: 'x', side: 'left' })), drawingNerve: 'r' };
    expect(deletePointLabel(state.nerves[0])).toBe('Delete Object');
    expect(deletePointLabel(state.nerves[1])).toBe('Delete point');
    const patch = deleteNervePointPatch(state, 'r', 0);
    expect(patch.nerves!.map((n) => n.id)).toEqual(['x']);
    expect(patch.drawingNerve).toBeNull();
  });

  it('ending the drawing or switching nerves drops nerves left without points', () => {
    const empty: Nerve = { id: 'e', side: 'right', points: [], diameter: 2 };
    const state: CaseState = { ...withNerves(empty, found({ id: 'x', side: 'left' })), drawingNerve: 'e' };
    expect(drawNervePatch(state, null).nerves!.map((n) => n.id)).toEqual(['x']);
    expect(drawNervePatch(state, 'x')).toMatchObject({ drawingNerve: 'x', nerves: [state.nerves[1]] });
    const full = withNerves(found());
    expect(drawNervePatch(full, 'r')).toEqual({ drawingNerve: 'r' });
  });

  it('a drawn point is one undo step with its addition, and undo brings the nerve back without it', () => {
    const store = createCaseStore();
    store.update((state) => startNervePatch(state, 'right', 'n'));
    const nerve = store.read().nerves[0];
    store.history.markUndo(addPointLabel(nerve));
    store.update((state) => addNervePointPatch(state, 'n', [1, 1, 1], 0));
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Add Right Nerve' });
    store.history.undo();
    expect(store.read().nerves).toEqual([{ id: 'n', side: 'right', points: [], diameter: 2 }]);
    expect(store.read().drawingNerve).toBe('n');
  });
});

describe('the nerve list', () => {
  it('cuts the name to 100 characters, never inside a character, and an empty name gives the default back', () => {
    const state = withNerves(found({ name: 'Canal' }));
    expect(only(renameNervePatch(state, 'r', `  ${'a'.repeat(120)} `)).name).toBe('a'.repeat(100));
    expect(only(renameNervePatch(state, 'r', `${'b'.repeat(99)}😀`)).name).toBe('b'.repeat(99));
    expect(only(renameNervePatch(state, 'r', '   '))).not.toHaveProperty('name');
    expect(renameNervePatch(state, 'r', 'Canal')).toEqual({});
  });

  it('refuses a side another canal has; custom objects may be many', () => {
    const state = withNerves(found(), found({ id: 'l', side: 'left' }), found({ id: 'c', side: 'custom' }));
    expect(sidePatch(state, 'l', 'right')).toEqual({});
    expect(sidePatch(state, 'l', 'custom').nerves![1].side).toBe('custom');
    expect(sidePatch(state, 'c', 'left')).toEqual({});
  });

  it('hides, shows and confirms, changing nothing when there is nothing to change', () => {
    const state = withNerves(found());
    const hidden = { ...state, ...hiddenPatch(state, 'r', true) };
    expect(hidden.nerves[0].hidden).toBe(true);
    expect(hiddenPatch(hidden, 'r', true)).toEqual({});
    expect(only(hiddenPatch(hidden, 'r', false))).not.toHaveProperty('hidden');
    expect(only(confirmNervePatch(state, 'r')).ai).toEqual({ confirmed: true, bridged: [false, true] });
    expect(confirmNervePatch(withNerves(found({ ai: undefined })), 'r')).toEqual({});
  });
});
