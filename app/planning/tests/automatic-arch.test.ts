import { describe, expect, it } from 'vitest';
import type { ArchValue } from '../../engine-host/decoders';
import { createCaseStore } from '../../store/case-store';
import { closeCase } from '../../store/lifecycle';
import type { PanoCurve } from '../../views/curve';
import { volume } from '../../views/tests/arch-fixture';
import { automaticArch, curveLength, isUncertainArch, type ArchEngine } from '../automatic-arch';
import { confirmSidePatch, movePointPatch } from '../cpr-step-curve';

const NO_TEETH = "Couldn't find the teeth to draw the arch; place its points by hand.";

const found: ArchValue = {
  confidence: 0.9,
  planePoint: [0, 0, 10],
  planeNormal: [0, -0.6, -0.8],
  points: [[-30, 0, 10], [0, -30, 10], [30, 0, 10]],
  ai: false,
};

function engineAnswering(answer: () => Promise<ArchValue>) {
  const asked: [boolean, number | undefined][] = [];
  const engine: ArchEngine = {
    arch: (maxilla, threshold) => {
      asked.push([maxilla, threshold]);
      return answer();
    },
  };
  return { engine, asked };
}

describe('the automatic arch', () => {
  it('installs the arch of the chosen jaw as the curve, normal towards the head, at half its length', async () => {
    const store = createCaseStore();
    store.update({ s: 12, axialOffset: 4, progress: '' });
    const { engine, asked } = engineAnswering(async () => found);
    expect(await automaticArch(store, engine, 'maxilla')).toBe('set');
    expect(asked).toEqual([[true, 1500]]);
    const state = store.read();
    expect(state.curve).toEqual({ ctrl: found.points, normal: [-0, 0.6, 0.8], side: 1 });
    expect(state.arch).toBe('maxilla');
    expect(state.s).toBeCloseTo(curveLength(found.points) / 2, 9);
    expect(state.axialOffset).toBe(0);
    expect(state.drawingArch).toBe(true);
    expect(state.progress).toBe('');
  });

  it('puts the engine sentence in the error line and clears the progress when no arch is found', async () => {
    const store = createCaseStore();
    store.update({ error: 'Save failed.' });
    const { engine, asked } = engineAnswering(async () => { throw new Error(NO_TEETH); });
    expect(await automaticArch(store, engine, 'mandible')).toBe('failed');
    expect(asked).toEqual([[false, 1500]]);
    expect(store.read().error).toBe(`Save failed. ${NO_TEETH}`);
    expect(store.read().progress).toBe('');
    expect(store.read().curve).toBeNull();
  });

  it.each([
    [0.25, true],
    [0.499, true],
    [0.5, false],
    [0.9, false],
  ])('with confidence %s installs the arch, uncertain: %s', async (confidence, uncertain) => {
    const store = createCaseStore();
    const { engine } = engineAnswering(async () => ({ ...found, confidence }));
    expect(await automaticArch(store, engine, 'maxilla')).toBe('set');
    const curve = store.read().curve as PanoCurve;
    expect(curve.ctrl).toEqual(found.points);
    expect(isUncertainArch(curve)).toBe(uncertain);
  });

  it('keeps an uncertain arch marked while its side is confirmed and unmarks it once a point moves', async () => {
    const store = createCaseStore();
    const { engine } = engineAnswering(async () => ({ ...found, confidence: 0.23 }));
    await automaticArch(store, engine, 'maxilla');
    store.update((state) => confirmSidePatch(state, 1));
    expect(isUncertainArch(store.read().curve as PanoCurve)).toBe(true);
    store.update((state) => movePointPatch(state, volume(), 0, [-32, 2, 10]));
    const moved = store.read().curve as PanoCurve;
    expect(moved.ctrl[0]).toEqual([-32, 2, 10]);
    expect(isUncertainArch(moved)).toBe(false);
    expect(isUncertainArch(null)).toBe(false);
  });

  it('drops an arch that arrives after the case closed', async () => {
    const store = createCaseStore();
    let release: (value: ArchValue) => void = () => {};
    const { engine } = engineAnswering(() => new Promise((resolve) => { release = resolve; }));
    const running = automaticArch(store, engine, 'mandible');
    closeCase(store);
    release(found);
    expect(await running).toBe('superseded');
    expect(store.read().curve).toBeNull();
  });
});

describe('the curve length', () => {
  it('is the chord length for points on a line and longer than the chords for a bent curve', () => {
    expect(curveLength([[0, 0, 0], [10, 0, 0], [25, 0, 0]])).toBeCloseTo(25, 9);
    const bent = curveLength(found.points);
    const chords = 2 * Math.hypot(30, 30);
    expect(bent).toBeGreaterThan(chords);
    expect(bent).toBeLessThan(Math.PI * 30);
    expect(curveLength([[1, 2, 3]])).toBe(0);
  });
});
