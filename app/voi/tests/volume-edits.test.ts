import { describe, expect, it } from 'vitest';
import type { VolumeEdit } from '../../engine-client/ops';
import type { VolumeSummary } from '../../engine-host/decoders';
import { createCaseStore } from '../../store/case-store';
import { beginOpening, closeCase } from '../../store/lifecycle';
import { defaultSettings } from '../../store/settings';
import type { CaseVolume } from '../../store/state';
import {
  createVoiEditor, EDIT_PROGRESS, REBUILDING_BONE, REDOING_SCULPT, UNDOING_SCULPT, sculptCounts, type VoiEngine,
} from '../volume-edits';

const VOLUME: CaseVolume = {
  dims: [100, 80, 60], spacing: [0.3, 0.3, 0.4], origin: [-15, -12, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  huMin: -1000, huMax: 3000, modality: 'CT', studyDate: '20240101', patientName: 'Doe^Jane', seriesUid: '1.2.3',
  fingerprint: 'abc', warnings: [], edits: { ops: [], readDims: [100, 80, 60] },
};

const answer = (dims: number[], more: Partial<VolumeSummary> = {}): VolumeSummary => ({
  dims, spacing: [0.3, 0.4, 0.3], origin: [1, 2, 3], huMin: -900, huMax: 2500, undo: 0, redo: 0,
  axes: [[0, 0, 1], [0, 1, 0], [-1, 0, 0]], ...more,
});

/** An engine whose edits answer only when the test lets them go, recording what it was asked. */
function heldEngine() {
  const calls: string[] = [];
  const pending: { resolve(summary: VolumeSummary): void; reject(error: Error): void }[] = [];
  const engine: VoiEngine = {
    editVolume: (edit, keep) => {
      calls.push(`${edit.kind} keep=${keep}`);
      return new Promise((resolve, reject) => pending.push({ resolve, reject }));
    },
    sculptUndo: (redo) => {
      calls.push(redo ? 'redo' : 'undo');
      return new Promise((resolve, reject) => pending.push({ resolve, reject }));
    },
    isosurface: async (iso, stride) => {
      calls.push(`isosurface ${iso} ${stride}`);
      return { iso };
    },
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { engine, calls, pending, settle };
}

function setup() {
  const store = createCaseStore();
  store.update({ volume: VOLUME, status: 'ready', boneIso: 450, trim: { min: [1, 1, 1], max: [5, 5, 5] } });
  const held = heldEngine();
  const progress: string[] = [];
  store.subscribe((state, previous) => {
    if (state.progress !== previous.progress) progress.push(state.progress);
  });
  return { store, progress, ...held, editor: createVoiEditor({ store, engine: held.engine, boneStride: 3 }) };
}

const crop: VolumeEdit = { kind: 'crop', min: [10, 10, 5], max: [59, 49, 34] };
const turn: VolumeEdit = { kind: 'rotate90', axis: 2, plus: true };

describe('a VOI Settings edit', () => {
  it('takes the grid the engine answers, keeps the edit for the plan and builds the bone surface again', async () => {
    const { store, progress, calls, pending, settle, editor } = setup();
    const done = editor.apply(crop);
    await settle();
    pending[0].resolve(answer([50, 40, 30]));
    expect(await done).toBe(true);
    const state = store.read();
    expect(state.volume).toEqual({
      ...VOLUME, dims: [50, 40, 30], spacing: [0.3, 0.4, 0.3], origin: [1, 2, 3], huMin: -900, huMax: 2500,
      axes: [[0, 0, 1], [0, 1, 0], [-1, 0, 0]], edits: { ops: [crop], readDims: [100, 80, 60] },
    });
    expect(state).toMatchObject({ trim: null, bone: { iso: 450 }, progress: '', error: null });
    expect(calls).toEqual(['crop keep=false', 'isosurface 450 3']);
    expect(progress).toEqual([EDIT_PROGRESS.crop, REBUILDING_BONE, '']);
  });

  it('runs one edit at a time, in the order asked, each on top of the one before', async () => {
    const { store, calls, pending, settle, editor } = setup();
    const first = editor.apply(crop);
    const second = editor.apply(turn);
    await settle();
    expect(calls).toEqual(['crop keep=false']);
    pending[0].resolve(answer([50, 40, 30]));
    await first;
    await settle();
    pending[1].resolve(answer([40, 50, 30]));
    await second;
    expect(calls).toEqual(['crop keep=false', 'isosurface 450 3', 'rotate90 keep=false', 'isosurface 450 3']);
    expect(store.read().volume).toMatchObject({ dims: [40, 50, 30], edits: { ops: [crop, turn] } });
  });

  it("tells the engine's message and keeps the volume and its edits when the edit fails", async () => {
    const { store, calls, pending, settle, editor } = setup();
    store.update({ error: 'An earlier message.' });
    const done = editor.apply({ kind: 'orient', turn: [1, 0, 0, 0, 1, 0, 0, 0, 1] });
    await settle();
    pending[0].reject(new Error('Not enough memory to turn the volume; trim it first.'));
    expect(await done).toBe(false);
    expect(store.read()).toMatchObject({
      volume: VOLUME, progress: '', error: 'An earlier message. Not enough memory to turn the volume; trim it first.',
    });
    expect(calls).toEqual(['orient keep=false']);
  });

  it.each([['answers', true], ['fails', false]])('drops the result silently when another case opened while the engine %s', async (_, succeeds) => {
    const { store, calls, pending, settle, editor } = setup();
    const done = editor.apply(crop);
    await settle();
    closeCase(store);
    if (succeeds) pending[0].resolve(answer([50, 40, 30]));
    else pending[0].reject(new Error('Open a CBCT first.'));
    expect(await done).toBe(false);
    expect(store.read()).toMatchObject({ volume: null, error: null, bone: null });
    expect(calls).toEqual(['crop keep=false']);
  });

  it('does not run an edit asked for a case that closed before its turn came', async () => {
    const { store, calls, pending, settle, editor } = setup();
    const first = editor.apply(crop);
    const second = editor.apply(turn);
    await settle();
    closeCase(store);
    pending[0].resolve(answer([50, 40, 30]));
    expect([await first, await second]).toEqual([false, false]);
    expect(calls).toEqual(['crop keep=false']);
  });

  it('keeps the sculpts the user sees: one taken back leaves the list, comes back when redone, and is gone after a new edit', async () => {
    const { store, progress, calls, pending, settle, editor } = setup();
    const sculpt = (x: number): VolumeEdit => ({
      kind: 'sculpt', viewProj: Array.from({ length: 16 }, (_, i) => (i % 5 === 0 ? 1 : 0)), width: 100, height: 80,
      invert: false, polygons: [[[x, 0], [x + 10, 0], [x, 10]]],
    });
    const [a, b, c] = [sculpt(1), sculpt(2), sculpt(3)];
    let answered = 0;
    /** Lets the next engine call answer with these sculpt counts and waits for the step to end. */
    const step = async (done: Promise<boolean>, undo: number, redo: number) => {
      await settle();
      pending[answered++].resolve(answer([50, 40, 30], { undo, redo }));
      expect(await done).toBe(true);
      return store.read().volume?.edits.ops;
    };
    expect(await step(editor.apply(crop), 0, 0)).toEqual([crop]);
    expect(await step(editor.apply(a), 1, 0)).toEqual([crop, a]);
    expect(await step(editor.apply(b), 2, 0)).toEqual([crop, a, b]);
    expect(await step(editor.undoSculpt(false), 1, 1)).toEqual([crop, a]);
    expect(sculptCounts(store.read())).toEqual({ undo: 1, redo: 1, generation: store.read().generation });
    expect(await step(editor.undoSculpt(true), 2, 0)).toEqual([crop, a, b]);
    expect(await step(editor.undoSculpt(false), 1, 1)).toEqual([crop, a]);
    expect(await step(editor.apply(c), 2, 0)).toEqual([crop, a, c]);
    const refused = editor.undoSculpt(true);
    await settle();
    pending[answered].reject(new Error('There is no sculpt to undo or redo.'));
    expect(await refused).toBe(false);
    expect(store.read()).toMatchObject({ error: 'There is no sculpt to undo or redo.', volume: { edits: { ops: [crop, a, c] } } });
    expect(calls.filter((call) => !call.startsWith('isosurface'))).toEqual([
      'crop keep=false', 'sculpt keep=true', 'sculpt keep=true', 'undo', 'redo', 'undo', 'sculpt keep=true', 'redo',
    ]);
    // Another case opening has no sculpts to take back, whatever this one had.
    beginOpening(store, defaultSettings());
    expect(store.read().sculptHistory).not.toBeNull();
    expect(sculptCounts(store.read())).toMatchObject({ undo: 0, redo: 0 });
    expect(progress).toContain(UNDOING_SCULPT);
    expect(progress).toContain(REDOING_SCULPT);
  });
});
