import { describe, expect, it } from 'vitest';
import type { VolumeEdit } from '../../engine-client/ops';
import type { VolumeSummary } from '../../engine-host/decoders';
import type { CaseVolume } from '../../store/state';
import { partialRedo, redoEdits, type ReplayEngine } from '../replay';

const VOLUME: CaseVolume = {
  dims: [100, 80, 60], spacing: [0.3, 0.3, 0.3], origin: [0, 0, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  huMin: -1000, huMax: 3000, modality: 'CT', studyDate: '', patientName: '', seriesUid: '1.2', fingerprint: 'f',
  warnings: [], edits: { ops: [], readDims: [100, 80, 60] },
};

const OPS: VolumeEdit[] = [
  { kind: 'crop', min: [0, 0, 0], max: [49, 39, 29] },
  { kind: 'rotate90', axis: 2, plus: true },
  { kind: 'orient', turn: [1, 0, 0, 0, 0, -1, 0, 1, 0] },
];

/** Answers dims [n, n, n] for the n-th edit; fails at `failAt` with `message`. */
function countingEngine(failAt = -1, message = '') {
  const asked: string[] = [];
  const engine: ReplayEngine = {
    async editVolume(edit, keep) {
      asked.push(`${edit.kind} keep=${keep}`);
      if (asked.length - 1 === failAt) throw new Error(message);
      const n = asked.length;
      return { dims: [n, n, n], spacing: [1, 1, 1], origin: [0, 0, 0], huMin: -1, huMax: n, undo: 0, redo: 0 } as VolumeSummary;
    },
  };
  return { engine, asked };
}

describe('redoing the kept VOI Settings edits', () => {
  it('redoes every edit in order with no undo kept and answers the last grid with all the edits', async () => {
    const { engine, asked } = countingEngine();
    const replay = await redoEdits(engine, VOLUME, OPS, () => true);
    expect(asked).toEqual(['crop keep=false', 'rotate90 keep=false', 'orient keep=false']);
    expect(replay).toEqual({
      volume: { ...VOLUME, dims: [3, 3, 3], spacing: [1, 1, 1], huMin: -1, huMax: 3, edits: { ops: OPS, readDims: [100, 80, 60] } },
      message: null,
    });
  });

  it.each([
    [0, 'Open a CBCT first.', partialRedo(0, 3, 'Open a CBCT first'), [0, 0, 0]],
    [2, 'Not enough memory to turn the volume; trim it first.',
      'Only 2 of the 3 VOI Settings edits could be redone (Not enough memory to turn the volume; trim it first).', [2, 2, 2]],
  ])('stops at the edit that fails (%i), keeps those before it and tells how many', async (failAt, reason, message, dims) => {
    const { engine, asked } = countingEngine(failAt, reason);
    const replay = await redoEdits(engine, VOLUME, OPS, () => true);
    expect(asked).toHaveLength(failAt + 1);
    expect(replay?.message).toBe(message);
    expect(replay?.volume.edits.ops).toEqual(OPS.slice(0, failAt));
    expect(replay?.volume.dims).toEqual(failAt === 0 ? VOLUME.dims : dims);
  });

  it('sends nothing more once another case opened, and answers nothing', async () => {
    const { engine, asked } = countingEngine();
    let current = true;
    const supersededAfterFirst: ReplayEngine = {
      editVolume: (edit, keep) => {
        current = false;
        return engine.editVolume(edit, keep);
      },
    };
    const replay = await redoEdits(supersededAfterFirst, VOLUME, OPS, () => current);
    expect(replay).toBeNull();
    expect(asked).toEqual(['crop keep=false']);
  });
});
