import { describe, expect, it } from 'vitest';
import type { NervesValue } from '../../engine-host/decoders';
import { createCaseStore, type CaseStore } from '../../store/case-store';
import { closeCase } from '../../store/lifecycle';
import type { Nerve, Vec3 } from '../../store/objects';
import type { CaseVolume } from '../../store/state';
import { viewCentre } from '../../views/slice-pane-frame';
import { NORMAL, uArch, volume } from '../../views/tests/arch-fixture';
import { length, sub } from '../../views/vec3';
import { describeVolume } from './scripted-engine';
import {
  BOTH_FOUND, DETECTING, NONE_FOUND, detectNerves, middlePoint, oneFound, type CanalSide, type DetectionDeps,
} from '../nerve-detection';

const NO_CANALS = "Couldn't find the mandibular canals; draw the nerves by hand.";
const RIGHT: Vec3[] = [[-40, 20, 0], [-35, 5, -5], [-30, -10, -8]];
const LEFT: Vec3[] = [[40, 20, 0], [35, 5, -5], [30, -10, -8]];

function openStore(nerves: Nerve[] = []): CaseStore {
  const store = createCaseStore();
  store.update({ volume: { ...describeVolume('1.2.3'), edits: { ops: [], readDims: [8, 8, 2] } } as CaseVolume, status: 'ready', nerves });
  return store;
}

interface Run {
  deps: DetectionDeps;
  /** The progress text and preview while the engine and the question were at work. */
  seen: { progress: string[]; preview: unknown[] };
  asked: number;
}

function running(store: CaseStore, answer: () => Promise<NervesValue>, side: CanalSide | null = null): Run {
  let next = 0;
  const run: Run = {
    seen: { progress: [], preview: [] },
    asked: 0,
    deps: {
      store,
      engine: {
        nerves: () => {
          run.seen.progress.push(store.read().progress);
          return answer();
        },
      },
      askSide: async () => {
        run.asked += 1;
        run.seen.preview.push(store.read().nervePreview);
        return side;
      },
      newId: () => `nerve-${next++}`,
    },
  };
  return run;
}

const classical = (right = RIGHT, left = LEFT): NervesValue => ({ right, left });
const fromLabels = (left: Vec3[], uncertain: boolean): NervesValue =>
  ({ right: [], left, ai: true, uncertain: { right: false, left: uncertain }, bridged: { right: [], left: [false, true] } });

describe('automatic nerve detection', () => {
  it('adds both canals as nerves of 2.1 mm in one undo step and tells it', async () => {
    const store = openStore();
    const run = running(store, async () => classical());
    expect(await detectNerves(run.deps)).toBe(BOTH_FOUND);
    expect(run.seen.progress).toEqual([DETECTING]);
    expect(store.read().nerves).toEqual([
      { id: 'nerve-0', side: 'right', points: RIGHT, diameter: 2.1 },
      { id: 'nerve-1', side: 'left', points: LEFT, diameter: 2.1 },
    ]);
    expect(store.read().progress).toBe('');
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Automatic Nerve Detection' });
    store.history.undo();
    expect(store.read().nerves).toEqual([]);
  });

  it('adds only the sides the case lacks, and leaves out canals of fewer than two points', async () => {
    const drawn: Nerve = { id: 'mine', side: 'right', points: [[0, 0, 0], [1, 0, 0]], diameter: 2 };
    const store = openStore([drawn]);
    expect(await detectNerves(running(store, async () => classical()).deps)).toBe(BOTH_FOUND);
    expect(store.read().nerves.map((n) => [n.id, n.side])).toEqual([['mine', 'right'], ['nerve-0', 'left']]);

    const lone = openStore();
    expect(await detectNerves(running(lone, async () => classical([[1, 2, 3]], LEFT)).deps)).toBe(oneFound('left'));
    expect(lone.read().nerves.map((n) => n.side)).toEqual(['left']);
  });

  it('asks the side of an uncertain canal with it previewed, and adds it with its review on the side answered', async () => {
    const store = openStore();
    const run = running(store, async () => fromLabels(LEFT, true), 'right');
    expect(await detectNerves(run.deps)).toBe(oneFound('right'));
    expect(run.seen.preview).toEqual([{ points: LEFT, diameter: 2.1 }]);
    expect(store.read().nervePreview).toBeNull();
    expect(store.read().nerves).toEqual([
      { id: 'nerve-0', side: 'right', points: LEFT, diameter: 2.1, ai: { confirmed: false, bridged: [false, true] } },
    ]);
  });

  it('moves the views to the middle of the canal asked about', async () => {
    const store = openStore();
    store.update({ volume: { ...store.read().volume!, ...volume() }, curve: { ctrl: uArch(), normal: NORMAL, side: 1 } });
    const canal: Vec3[] = [[18, 10, -6], [22, 20, -6], [24, 30, -6]];
    let centre: Vec3 = [0, 0, 0];
    const run = running(store, async () => fromLabels(canal, true), 'left');
    run.deps.askSide = async () => {
      centre = viewCentre(store.read(), store.read().volume!);
      return 'left';
    };
    await detectNerves(run.deps);
    expect(length(sub(centre, middlePoint(canal)))).toBeLessThan(0.05);
  });

  it('drops an uncertain canal when the question is closed', async () => {
    const store = openStore();
    const run = running(store, async () => fromLabels(LEFT, true), null);
    expect(await detectNerves(run.deps)).toBe(NONE_FOUND);
    expect(run.asked).toBe(1);
    expect(store.read().nerves).toEqual([]);
    expect(store.history.state().undo).toBe(0);
  });

  it('asks nothing when both sides have nerves already, and adds nothing', async () => {
    const nerve = (id: string, side: CanalSide): Nerve => ({ id, side, points: RIGHT, diameter: 2 });
    const store = openStore([nerve('a', 'right'), nerve('b', 'left')]);
    const run = running(store, async () => fromLabels(LEFT, true), 'right');
    expect(await detectNerves(run.deps)).toBe(oneFound('left'));
    expect(run.asked).toBe(0);
    expect(store.read().nerves.map((n) => n.id)).toEqual(['a', 'b']);
  });

  it('adds a certain canal from the labels without asking, unconfirmed', async () => {
    const store = openStore();
    const run = running(store, async () => fromLabels(LEFT, false));
    expect(await detectNerves(run.deps)).toBe(oneFound('left'));
    expect(run.asked).toBe(0);
    expect(store.read().nerves[0]).toMatchObject({ side: 'left', ai: { confirmed: false, bridged: [false, true] } });
  });

  it('waits until no interactive edit is open before adding', async () => {
    const store = openStore();
    store.history.beginGroup('Change Implant');
    const detecting = detectNerves(running(store, async () => classical()).deps);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.read().nerves).toEqual([]);
    store.history.endGroup(false, false);
    expect(await detecting).toBe(BOTH_FOUND);
    expect(store.read().nerves).toHaveLength(2);
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Automatic Nerve Detection' });
  });

  it('puts the engine sentence in the error line and clears the progress', async () => {
    const store = openStore();
    store.update({ error: 'Earlier.' });
    const run = running(store, async () => { throw new Error(NO_CANALS); });
    expect(await detectNerves(run.deps)).toBeNull();
    expect(store.read()).toMatchObject({ error: `Earlier. ${NO_CANALS}`, progress: '', nerves: [] });
  });

  it('does not run without a volume or while another operation runs', async () => {
    const empty = createCaseStore();
    const run = running(empty, async () => classical());
    expect(await detectNerves(run.deps)).toBeNull();
    expect(empty.read().error).toBe('Open a CBCT first.');
    const busy = openStore();
    busy.update({ progress: 'Finding the arch…' });
    const busyRun = running(busy, async () => classical());
    expect(await detectNerves(busyRun.deps)).toBeNull();
    expect(busyRun.seen.progress).toEqual([]);
  });

  it('drops canals that arrive after the case closed', async () => {
    const store = openStore();
    let release: (value: NervesValue) => void = () => {};
    const detecting = detectNerves(running(store, () => new Promise((resolve) => { release = resolve; })).deps);
    closeCase(store);
    release(classical());
    expect(await detecting).toBeNull();
    expect(store.read()).toMatchObject({ nerves: [], error: null });
  });
});

describe('the middle of a canal', () => {
  it('lies halfway along its length', () => {
    expect(middlePoint([[0, 0, 0], [10, 0, 0], [10, 30, 0]])).toEqual([10, 10, 0]);
    expect(middlePoint([[1, 2, 3], [1, 2, 3]])).toEqual([1, 2, 3]);
  });
});
