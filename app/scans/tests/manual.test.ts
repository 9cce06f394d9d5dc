import { describe, expect, it } from 'vitest';
import { aScan, openStore } from '../../plan/tests/plan-fixtures';
import { AUTOMATIC_FAILED, bestFit, fitToCbct, matchOnto } from '../manual';
import { deleteScan, keepOriginalPosition, sameAs } from '../object-edits';
import { MARK_DIAMETER, openWizard, withMark, type MatchingWizard } from '../wizard';
import { IDENTITY, fakeScanEngine, quarterTurn, quarterTurnMatrix } from './scan-fixtures';

const shifted = (t: number[]) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1];

function setup() {
  const from = aScan('from', 'bite.stl', { meshId: 4, matrix: shifted([10, 0, 0]), delta: 0.3, coverage: 0.5 });
  const to = aScan('to', 'upper.stl', { meshId: 7, matrix: quarterTurnMatrix([0, 0, 5]) });
  const store = openStore({ scans: [from, to] });
  return { store, engine: fakeScanEngine(), from, to };
}

describe('marking for a matching wizard', () => {
  it("keeps marks on an object in its own coordinates and marks on the CBCT as they are", () => {
    const { store } = setup();
    store.update({ meshPoints: openWizard('from', 'cbct', 'points') });
    const marked = withMark(store.read(), 'from', [11, 2, 3])!;
    expect(marked.from).toEqual([[1, 2, 3]]);
    store.update({ meshPoints: marked });
    expect(withMark(store.read(), null, [4, 5, 6])!.to).toEqual([[4, 5, 6]]);
    expect(withMark(store.read(), 'to', [0, 0, 0])).toBeNull();
  });

  it('paints marks apart by a share of the brush, on either object and never on the CBCT', () => {
    const { store } = setup();
    store.update({ meshPoints: openWizard('from', 'to', 'paint') });
    const first = withMark(store.read(), 'to', [0, 0, 5])!;
    expect(first.to).toEqual([[0, 0, 0]]);
    store.update({ meshPoints: first });
    expect(withMark(store.read(), 'to', [0.5, 0, 5])).toBeNull();
    expect(withMark(store.read(), 'to', [0, 3, 5])!.to).toHaveLength(2);
    expect(withMark(store.read(), null, [0, 3, 5])).toBeNull();
  });
});

describe('matching an object by hand', () => {
  it('fits marker pairs onto the CBCT from where the object stands, as one undo step without a residual', async () => {
    const { store, engine } = setup();
    const wizard: MatchingWizard = { ...openWizard('from', 'cbct', 'points'), from: [[1, 0, 0], [2, 0, 0]], to: [[5, 5, 5], [6, 6, 6]] };
    expect(await fitToCbct(store, engine, wizard)).toBe(true);
    expect(engine.fitPoints).toHaveBeenCalledWith([1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0], wizard.from, wizard.to);
    const placed = store.read().scans[0];
    expect(placed.matrix).toEqual(shifted([5, 6, 7]));
    expect(placed.delta).toBeNull();
    expect(placed.coverage).toBeUndefined();
    expect(store.history.state().undoLabel).toBe('Fit Points');
  });

  it('matches onto another object by pairs placed as the other stands, a mark radius round each', async () => {
    const { store, engine } = setup();
    const wizard: MatchingWizard = { ...openWizard('from', 'to', 'points'), from: [[1, 0, 0], [2, 0, 0], [3, 0, 0]], to: [[1, 0, 0], [0, 1, 0]] };
    await matchOnto(store, engine, wizard, 'points');
    expect(engine.matchRegions).toHaveBeenCalledWith(4, 7, quarterTurnMatrix([0, 0, 5]), shifted([10, 0, 0]), MARK_DIAMETER / 2,
      [false, false], true, [[1, 0, 0], [2, 0, 0]], [[0, 1, 5], [-1, 0, 5]]);
    // The engine measured no surface for these marks: no residual, no coverage.
    expect(store.read().scans[0]).toMatchObject({ matrix: quarterTurnMatrix([3, 2, 1]), delta: null });
    expect(store.history.state().undoLabel).toBe('Match Objects');
  });

  it.each([
    ['paint', [true, false], false, 2],
    ['surface', [false, false], true, 0],
  ] as const)('matches onto another object by %s', async (method, invert, pairs, radius) => {
    const { store, engine } = setup();
    const wizard: MatchingWizard = { ...openWizard('from', 'to', 'paint'), from: [[1, 0, 0]], to: [], invertFrom: true };
    await matchOnto(store, engine, wizard, method);
    const call = (engine.matchRegions as unknown as { mock: { calls: unknown[][] } }).mock.calls[0];
    expect(call.slice(4, 7)).toEqual([radius, invert, pairs]);
    expect(call[7]).toEqual(method === 'paint' ? [[1, 0, 0]] : []);
  });

  it('says which way failed, keeping the placement', async () => {
    const { store, engine, from } = setup();
    engine.matchMeshes = async () => Promise.reject(new Error("Couldn't match these two scans."));
    await matchOnto(store, engine, openWizard('from', 'to', 'points'), 'automatic');
    await bestFit(store, engine, from);
    expect(store.read().error).toBe(`${AUTOMATIC_FAILED} Best Fit failed: Open a CBCT first.`);
    expect(store.read().scans[0]).toBe(from);
    expect(store.read().progress).toBe('');
  });

  it('refines in the CBCT from where the object stands', async () => {
    const { store, engine, from } = setup();
    engine.refined.set('4@10', quarterTurn([9, 9, 9], 0.05, 0.97));
    await bestFit(store, engine, from);
    expect(store.read().scans[0]).toMatchObject({ matrix: quarterTurnMatrix([9, 9, 9]), delta: 0.05, coverage: 0.97 });
  });
});

describe('placing and deleting objects in Data Import', () => {
  it('keeps the original position or takes another object\'s, each an undo step', () => {
    const { store } = setup();
    keepOriginalPosition(store, 'from');
    expect(store.read().scans[0]).toMatchObject({ matrix: IDENTITY, delta: null });
    sameAs(store, 'from', 'to');
    expect(store.read().scans[0].matrix).toEqual(quarterTurnMatrix([0, 0, 5]));
    expect(store.history.state()).toMatchObject({ undo: 2, undoLabel: 'Same as: upper' });
  });

  it('deletes an object, its files joining the deleted ones unless another object uses them', () => {
    const { store } = setup();
    store.update((state) => ({ scans: [...state.scans, aScan('copy', 'upper.stl')], selectedScan: 'to' }));
    deleteScan(store, 'to');
    expect(store.read()).toMatchObject({ removedSources: [], selectedScan: null });
    deleteScan(store, 'from');
    expect(store.read().removedSources).toEqual(['bite.stl']);
    expect(store.history.state().undoLabel).toBe('Delete Object');
  });
});
