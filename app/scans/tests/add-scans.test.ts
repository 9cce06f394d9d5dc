import { describe, expect, it } from 'vitest';
import { aScan, openStore } from '../../plan/tests/plan-fixtures';
import { generationGuard } from '../../store/generation';
import { closeCase } from '../../store/lifecycle';
import { CASE_NOT_KEPT } from '../../planning/plan-versions';
import { IMPORT_LABEL, addScans, importStopped, notAdded, scansNotKept } from '../add-scans';
import { loadingText, unreadableMeshes } from '../load-meshes';
import { MATCHING_THE_SCANS } from '../matching';
import { IDENTITY, fakeScanEngine, meshFile, memoryShelf, quarterTurn, quarterTurnMatrix, scanDeps } from './scan-fixtures';

describe('adding scans to the open case', () => {
  it('keeps the files first, reads each, adds them as one undo step and matches them together', async () => {
    const store = openStore({ arch: 'maxilla' });
    const deps = scanDeps(store);
    deps.engine.registered.set(0, quarterTurn([1, 0, 0], 0.08, 0.95)).set(1, quarterTurn([0, 2, 0], 0.1, 0.9));
    const progress: string[] = [];
    store.subscribe((state, previous) => state.progress !== previous.progress && progress.push(state.progress));
    const files = [meshFile('scans/Oberkiefer.stl', 'mesh 10'), meshFile('scans/lower jaw.stl', 'mesh 20')];
    await addScans(deps, files, generationGuard(store));

    const shelf = deps.shelf as ReturnType<typeof memoryShelf>;
    expect(shelf.kept.get(store.read().caseId as string)?.map((file) => file.name)).toEqual(['Oberkiefer.stl', 'lower jaw.stl']);
    expect(deps.engine.calls).toEqual(['addMesh mesh 10', 'addMesh mesh 20', 'register 0,1 jaws 1,2']);
    expect(progress).toEqual([loadingText('Oberkiefer.stl'), loadingText('lower jaw.stl'), '', MATCHING_THE_SCANS, '']);
    const [upper, lower] = store.read().scans;
    expect(upper).toMatchObject({
      name: 'Oberkiefer.stl', source: 'scans/Oberkiefer.stl', kind: 'upper', type: 'Anatomy', visible: true,
      matrix: quarterTurnMatrix([1, 0, 0]), delta: 0.08, coverage: 0.95,
    });
    expect(lower).toMatchObject({ kind: 'lower', type: 'Antagonist', matrix: quarterTurnMatrix([0, 2, 0]) });
    expect(store.history.state()).toMatchObject({ undo: 2, undoLabel: 'Match to the CBCT' });
    store.history.undo();
    expect(store.read().scans.map((scan) => scan.matrix)).toEqual([null, null]);
    store.history.undo();
    expect(store.read().scans).toEqual([]);
    expect(store.history.state().redoLabel).toBe(IMPORT_LABEL);
  });

  it('refines from every placement already in the case and keeps the fit that covers more', async () => {
    const placed = aScan('u', 'upper.stl', { matrix: quarterTurnMatrix([7, 0, 0]) });
    const store = openStore({ scans: [placed] });
    const deps = scanDeps(store);
    deps.engine.registered.set(0, quarterTurn([1, 0, 0], 0.3, 0.5));
    deps.engine.refined.set('0@7', quarterTurn([2, 0, 0], 0.1, 0.8));
    await addScans(deps, [meshFile('bite.stl')], generationGuard(store));
    expect(deps.engine.calls).toContain('refine 0 from 7');
    expect(store.read().scans[1]).toMatchObject({ kind: 'bite', matrix: quarterTurnMatrix([2, 0, 0]), coverage: 0.8 });
  });

  it('places by a refine when the engine could not place the scan alone, and says so when nothing placed it', async () => {
    const store = openStore({ scans: [aScan('u', 'upper.stl', { matrix: quarterTurnMatrix([7, 0, 0]) })] });
    const deps = scanDeps(store);
    deps.engine.refined.set('0@7', quarterTurn([2, 0, 0]));
    await addScans(deps, [meshFile('bite.stl'), meshFile('other.stl')], generationGuard(store));
    const [, bite, other] = store.read().scans;
    expect(bite.matrix).toEqual(quarterTurnMatrix([2, 0, 0]));
    expect(other.matrix).toBeNull();
    expect(store.read().error).toBe(`Matching failed: ${deps.engine.registerFailure}`);
    expect(store.read().progress).toBe('');
  });

  it('leaves out the files the engine cannot read, naming them, and adds the others', async () => {
    const store = openStore();
    const deps = scanDeps(store);
    await addScans(deps, [meshFile('a.stl', 'bad'), meshFile('b.stl'), meshFile('c/d.ply', 'bad too')], generationGuard(store));
    expect(store.read().scans.map((scan) => scan.name)).toEqual(['b.stl']);
    expect(store.read().error).toContain(unreadableMeshes(['a.stl', 'd.ply']));
  });

  it('adds nothing once another case opened, and keeps nothing', async () => {
    const store = openStore();
    const deps = scanDeps(store);
    const guard = generationGuard(store);
    closeCase(store);
    await addScans(deps, [meshFile('a.stl'), meshFile('b.stl')], guard);
    expect(store.read().error).toBe(notAdded(['a.stl', 'b.stl']));
    expect(deps.shelf!.keepFiles).not.toHaveBeenCalled();
    expect(deps.engine.calls).toEqual([]);
  });

  it.each([
    ['the library refuses', memoryShelf('quota exceeded'), 'quota exceeded'],
    ['the case is not kept', null, CASE_NOT_KEPT],
  ])('adds the scans all the same when %s, saying they are not kept', async (_case, shelf, message) => {
    const store = openStore();
    await addScans(scanDeps(store, fakeScanEngine(), shelf), [meshFile('a.stl')], generationGuard(store));
    expect(store.read().scans).toHaveLength(1);
    expect(store.read().error).toContain(scansNotKept(message));
  });

  it('tells the Data Import step when the case changed once the files were kept', async () => {
    const store = openStore();
    const shelf = memoryShelf();
    const deps = scanDeps(store, fakeScanEngine(), { ...shelf, keepFiles: async () => closeCase(store) });
    await addScans(deps, [meshFile('a.stl'), meshFile('b.stl')], generationGuard(store), { fromImportStep: true });
    expect(store.read().error).toBe(
      "The import stopped once its files were kept with this case: no object was added. Import them again from Import (Kept with this case, or Patient's files).",
    );
    expect(importStopped(1)).toContain('its file was kept');
  });

  it("places as the user chose: original position, another's placement, and in place of an object", async () => {
    const old = aScan('old', 'old.stl', { matrix: quarterTurnMatrix([4, 4, 4]) });
    const store = openStore({ scans: [old] });
    const deps = scanDeps(store);
    const choices = new Map([
      ['kept.stl', { type: 'Marker Scan', position: { kind: 'keep' as const } }],
      ['same.stl', { type: 'Bar', position: { kind: 'same' as const, as: 'old' }, replaces: 'old' }],
    ]);
    await addScans(deps, [meshFile('kept.stl'), meshFile('same.stl')], generationGuard(store), { choices });
    const scans = store.read().scans;
    expect(scans.map((scan) => [scan.name, scan.type, scan.matrix])).toEqual([
      ['kept.stl', 'Marker Scan', IDENTITY], ['same.stl', 'Bar', quarterTurnMatrix([4, 4, 4])],
    ]);
    expect(store.read().removedSources).toEqual(['old.stl']);
    expect(deps.engine.calls.some((call) => call.startsWith('register'))).toBe(false);
    store.history.undo();
    expect(store.read().scans).toEqual([old]);
  });
});
