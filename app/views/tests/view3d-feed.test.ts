import { describe, expect, it } from 'vitest';
import { createCaseStore } from '../../store/case-store';
import type { CaseVolume } from '../../store/state';
import type { View3d } from '../view3d';
import { connectView3d } from '../view3d-feed';
import type { ByteVolume } from '../volume-object';

function caseVolume(seriesUid: string): CaseVolume {
  return {
    dims: [4, 4, 4], spacing: [1, 1, 1], origin: [0, 0, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]], huMin: -1000, huMax: 2000,
    modality: 'CT', studyDate: '', patientName: '', seriesUid, fingerprint: seriesUid, warnings: [], edits: { ops: [], readDims: [4, 4, 4] },
  };
}

/** A view that records what it is given. */
function recordingView() {
  const shown: { volume: string | null; bytes: ByteVolume | null }[] = [];
  const notes: string[] = [];
  const view = {
    maxTextureSize: 2048,
    setNote: (text: string) => notes.push(text),
    setVolume: (volume: CaseVolume, bytes: ByteVolume | null) => shown.push({ volume: volume.seriesUid, bytes }),
    clearVolume: () => shown.push({ volume: null, bytes: null }),
    frame: () => {},
    setTf: () => {},
    setTrim: () => {},
    setVolumeShown: () => {},
    setBone: () => {},
  };
  return { view: view as unknown as View3d, shown, notes };
}

/** A volume source whose answers the test releases one by one. */
function heldSource() {
  const pending: { stride: number; answer: (bytes: ByteVolume) => void; fail: (error: Error) => void }[] = [];
  return {
    pending,
    volumeBytes: (_lo: number, _hi: number, stride: number) =>
      new Promise<ByteVolume>((answer, fail) => pending.push({ stride, answer, fail })),
  };
}

const bytes = (mark: number): ByteVolume => ({ dims: [4, 4, 4], stride: 1, data: new Uint8Array(64).fill(mark) });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('feeding the 3D view from the case store', () => {
  it('keeps one load in flight and drops the bytes of a volume replaced meanwhile', async () => {
    const store = createCaseStore();
    const { view, shown } = recordingView();
    const source = heldSource();
    connectView3d(view, store, source);
    store.update({ volume: caseVolume('first') });
    store.update({ volume: caseVolume('second') });
    expect(source.pending).toHaveLength(1);
    source.pending[0].answer(bytes(1));
    await settle();
    expect(shown).toEqual([]);
    expect(source.pending).toHaveLength(2);
    source.pending[1].answer(bytes(2));
    await settle();
    expect(shown).toEqual([{ volume: 'second', bytes: bytes(2) }]);
  });

  it("shows no volume and the engine's message when the bytes can't be had", async () => {
    const store = createCaseStore();
    const { view, shown, notes } = recordingView();
    const source = heldSource();
    connectView3d(view, store, source);
    store.update({ volume: caseVolume('first') });
    source.pending[0].fail(new Error('There is not enough memory for this volume.'));
    await settle();
    expect(shown).toEqual([{ volume: 'first', bytes: null }]);
    expect(notes.at(-1)).toBe("The 3D view can't show this scan: There is not enough memory for this volume.");
  });
});
