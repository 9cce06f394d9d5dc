import { describe, expect, it, vi } from 'vitest';
import type { MeshEntry, MeshValue } from '../../engine-host/decoders';
import { isSegmentationFile, madeFileName, sha256Hex } from '../../plan/made-files';
import { NO_CBCT_OPEN } from '../../plan/transfer';
import { aScan, openStore } from '../../plan/tests/plan-fixtures';
import { CASE_NOT_KEPT } from '../../planning/plan-versions';
import { IDENTITY, memoryShelf } from '../../scans/tests/scan-fixtures';
import { closeCase } from '../../store/lifecycle';
import type { ScanObject } from '../../store/objects';
import { BONE_COLOUR, binaryStl, segmentColour } from '../objects';
import {
  SEGMENTATION_CHANGED, SEGMENTATION_LABEL, SEGMENTING, runSegmentation, segmentationNotKept, segmentationReport, type SegmentEngine,
} from '../run';

/** A closed tetrahedron shifted along x by `at`, so each object's mesh (and file) differs. */
function tetrahedron(at: number): MeshValue {
  return {
    positions: new Float32Array([at, 0, 0, at + 1, 0, 0, at, 1, 0, at, 0, 1]),
    normals: new Float32Array(12),
    indices: new Uint32Array([0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]),
  };
}

const entries = (ids: number[]): MeshEntry[] => ids.map((id) => ({ id, mesh: tetrahedron(id) }));

/** An engine answering the given objects (or failing), whose answer waits for `release` when held. */
function fakeEngine(ids: number[], failure?: string) {
  let next = 100;
  let release: () => void = () => {};
  const held = { on: false };
  const engine = {
    added: [] as number[],
    held,
    release: () => release(),
    segment: vi.fn(async () => {
      if (held.on) await new Promise<void>((resolve) => (release = resolve));
      if (failure) throw new Error(failure);
      return { objects: entries(ids), ai: false };
    }),
    addMesh: vi.fn(async (bytes: ArrayBuffer) => {
      engine.added.push(new DataView(bytes).getUint32(80, true));
      return { id: next++, mesh: tetrahedron(0) };
    }),
  } satisfies SegmentEngine & Record<string, unknown>;
  return engine;
}

function setUp(ids: number[], scans: ScanObject[] = [], failure?: string) {
  const store = openStore({ scans });
  const engine = fakeEngine(ids, failure);
  const shelf = memoryShelf();
  let n = 0;
  const deps = { store, engine, shelf, sha256: sha256Hex, newId: () => `s${n++}` };
  return { store, engine, shelf, deps };
}

const names = (scans: ScanObject[]) => scans.map((scan) => scan.name);

describe('automatic segmentation', () => {
  it('adds each object named, coloured, placed as made and kept under its check number, as one undo step', async () => {
    const upper = aScan('u', 'upper.stl');
    const { store, engine, shelf, deps } = setUp([1, 2, 3, 4, 36, 11, 7], [upper]);
    const progress: string[] = [];
    store.subscribe((state, previous) => state.progress !== previous.progress && progress.push(state.progress));

    const report = await runSegmentation(deps);

    expect(report).toBe('Found Mandible, Mandible + Teeth, Maxilla, Maxilla + Teeth and 2 teeth.');
    expect(progress).toEqual([SEGMENTING, '']);
    const [, ...made] = store.read().scans;
    expect(names(made)).toEqual(['Mandible', 'Mandible + Teeth', 'Maxilla', 'Maxilla + Teeth', 'Tooth 36', 'Tooth 11']);
    expect(made.map((scan) => scan.visible)).toEqual([true, false, true, false, true, true]);
    expect(made.map((scan) => scan.color)).toEqual([BONE_COLOUR, BONE_COLOUR, BONE_COLOUR, BONE_COLOUR, segmentColour(36), segmentColour(11)]);
    expect(made.map((scan) => scan.meshId)).toEqual([100, 101, 102, 103, 104, 105]);
    for (const scan of made) {
      expect(scan).toMatchObject({ kind: 'other', segment: true, type: 'Bone Surface', matrix: IDENTITY, delta: null });
    }
    // Id 7 is no object the segmentation makes: it is neither read nor kept.
    expect(engine.added).toEqual([4, 4, 4, 4, 4, 4]);
    const kept = shelf.kept.get(store.read().caseId!)!;
    const tooth = kept[4];
    const digest = await sha256Hex(await tooth.arrayBuffer());
    expect(tooth.name).toBe(madeFileName('Tooth 36', digest));
    expect(new Uint8Array(await tooth.arrayBuffer())).toEqual(new Uint8Array(binaryStl(tetrahedron(36))));
    expect(kept.map((file) => file.name)).toEqual(made.map((scan) => scan.source));
    // Kept files are recognised as segmentation objects when the case opens again.
    for (const file of kept) expect(isSegmentationFile(file.name, await sha256Hex(await file.arrayBuffer()))).toBe(true);

    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: SEGMENTATION_LABEL });
    store.history.undo();
    expect(store.read().scans).toEqual([upper]);
    store.history.redo();
    expect(names(store.read().scans)).toEqual(['upper', ...names(made)]);
  });

  it('replaces the previous segmentation in one undo step, the replaced files joining the deleted ones', async () => {
    const old = aScan('old', 'Tooth 21 (0badc0de).stl', { name: 'Tooth 21', segment: true });
    const upper = aScan('u', 'upper.stl');
    const { store, deps } = setUp([2, 46], [old, upper]);
    store.update({ selectedScan: 'old' });
    await runSegmentation(deps);
    const made = store.read().scans.slice(1).map((scan) => scan.source);
    expect(names(store.read().scans)).toEqual(['upper', 'Mandible + Teeth', 'Tooth 46']);
    expect(store.read().removedSources).toEqual(['Tooth 21 (0badc0de).stl']);
    expect(store.read().selectedScan).toBeNull();
    store.history.undo();
    // The undone objects' files now count as deleted, so reopening the case doesn't bring them back.
    expect(store.read().scans).toEqual([old, upper]);
    expect(store.read().removedSources).toEqual(made);
  });

  it('tells the engine\'s failure, or a CBCT missing, in the error line and adds nothing', async () => {
    const failing = setUp([], [], "Couldn't separate the jaws on this CBCT.");
    expect(await runSegmentation(failing.deps)).toBeNull();
    expect(failing.store.read()).toMatchObject({ error: "Couldn't separate the jaws on this CBCT.", progress: '', scans: [] });
    expect(failing.store.history.state().undo).toBe(0);

    const empty = setUp([1]);
    empty.store.update({ volume: null });
    expect(await runSegmentation(empty.deps)).toBeNull();
    expect(empty.store.read().error).toBe(NO_CBCT_OPEN);
    expect(empty.engine.segment).not.toHaveBeenCalled();
  });

  it('does not start while another operation runs', async () => {
    const { store, engine, deps } = setUp([1]);
    store.update({ progress: 'Matching the scans to the CBCT…' });
    expect(await runSegmentation(deps)).toBeNull();
    expect(engine.segment).not.toHaveBeenCalled();
    expect(store.read().progress).toBe('Matching the scans to the CBCT…');
  });

  it('drops its result silently when another case opened while the engine worked', async () => {
    const { store, engine, shelf, deps } = setUp([1, 36]);
    engine.held.on = true;
    const running = runSegmentation(deps);
    closeCase(store);
    engine.release();
    expect(await running).toBeNull();
    expect(store.read()).toMatchObject({ scans: [], error: null });
    expect(engine.addMesh).not.toHaveBeenCalled();
    expect(shelf.keepFiles).not.toHaveBeenCalled();
  });

  it('replaces nothing when the segmented objects changed while the engine worked', async () => {
    const old = aScan('old', 'Mandible (0badc0de).stl', { name: 'Mandible', segment: true });
    const { store, engine, shelf, deps } = setUp([1, 36], [old]);
    engine.held.on = true;
    const running = runSegmentation(deps);
    store.update({ scans: [] });
    engine.release();
    expect(await running).toBeNull();
    expect(store.read()).toMatchObject({ scans: [], error: SEGMENTATION_CHANGED, progress: '' });
    expect(shelf.keepFiles).not.toHaveBeenCalled();
  });

  it('keeps the objects for the session when their files cannot be kept, and says so', async () => {
    const { store, deps } = setUp([3]);
    await runSegmentation({ ...deps, shelf: null });
    expect(names(store.read().scans)).toEqual(['Maxilla']);
    expect(store.read().error).toBe(segmentationNotKept(CASE_NOT_KEPT));
  });

  it('reports what it found in one sentence', () => {
    expect(segmentationReport(['Mandible'])).toBe('Found Mandible.');
    expect(segmentationReport(['Tooth 11'])).toBe('Found 1 tooth.');
    expect(segmentationReport(['Maxilla', 'Tooth 11', 'Tooth 12'])).toBe('Found Maxilla and 2 teeth.');
    expect(segmentationReport([])).toBe('Found nothing.');
  });
});
