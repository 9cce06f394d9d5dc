import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import { closestArc, guessSide, missingCurveNotice, sampleCurve, stationAt, type PanoCurve } from '../curve';
import { curveStatus, foldTest, sideSettled, statusMessage } from '../curve-side';
import { dot, length, sub } from '../vec3';
import { NORMAL, uArch } from './arch-fixture';

const nearestDistance = (points: Vec3[], q: Vec3) => Math.min(...points.map((p) => length(sub(p, q))));

describe('sampling the curve', () => {
  it('passes through every control point at a quarter-millimetre spacing', () => {
    const ctrl = uArch();
    const curve = sampleCurve(ctrl, 0.25);
    for (const p of ctrl) expect(nearestDistance(curve.points, p)).toBeLessThan(0.13);
    const gaps = curve.points.slice(1).map((p, i) => length(sub(p, curve.points[i])));
    expect(Math.max(...gaps.slice(0, -1))).toBeLessThan(0.2501);
    expect(Math.min(...gaps.slice(0, -1))).toBeGreaterThan(0.24);
    expect(curve.s[curve.s.length - 1]).toBeCloseTo(curve.length, 9);
  });

  it('samples two points as the straight segment between them, with no side guessed', () => {
    const ctrl: Vec3[] = [[0, 0, 0], [10, 0, 0]];
    const curve = sampleCurve(ctrl, 0.25);
    expect(curve.length).toBeCloseTo(10, 6);
    for (const p of curve.points) expect(Math.abs(p[1]) + Math.abs(p[2])).toBeLessThan(1e-9);
    expect(guessSide(ctrl, NORMAL)).toBeNull();
  });

  it('keeps fewer than two points as they are', () => {
    const curve = sampleCurve([[1, 2, 3]], 0.25);
    expect(curve).toEqual({ points: [[1, 2, 3]], tangents: [[1, 0, 0]], s: [0], length: 0 });
  });

  it('finds the arc position of a point off the curve in the plane of the curve', () => {
    const curve = sampleCurve(uArch(), 0.25);
    const at = stationAt(curve, NORMAL, 40);
    const q: Vec3 = [at.point[0] + at.out[0] * 2, at.point[1] + at.out[1] * 2, 7];
    expect(closestArc(curve, NORMAL, q)).toBeCloseTo(40, 0);
  });
});

describe('cheek side', () => {
  const reversed = () => uArch().reverse();

  it.each([
    ['left to right', uArch, 1],
    ['right to left', reversed, -1],
  ] as const)('guesses the side of an arch drawn %s', (_name, ctrl, side) => {
    expect(guessSide(ctrl(), NORMAL)).toBe(side);
  });

  it('folds a U-shaped arch only for the side facing the tongue', () => {
    expect(foldTest(uArch(), NORMAL)).toEqual({ short: false, folds: { 1: false, [-1]: true } });
    expect(foldTest(reversed(), NORMAL)).toEqual({ short: false, folds: { 1: true, [-1]: false } });
  });

  it('folds a curve that turns back on itself for both sides', () => {
    const zigzag: Vec3[] = [[0, 0, 0], [20, 0, 0], [0, 1, 0], [20, 2, 0]];
    expect(foldTest(zigzag, NORMAL).folds).toEqual({ 1: true, [-1]: true });
  });

  it('calls a curve under a millimetre short', () => {
    expect(foldTest([[0, 0, 0], [0.5, 0, 0]], NORMAL).short).toBe(true);
  });

  it.each<[string, () => PanoCurve | null, ReturnType<typeof curveStatus>]>([
    ['no curve', () => null, 'unsaid'],
    ['two points, side never said', () => ({ ctrl: [[0, 0, 0], [10, 0, 0]], normal: NORMAL }), 'unsaid'],
    ['short', () => ({ ctrl: [[0, 0, 0], [0.5, 0, 0]], normal: NORMAL, side: 1 }), 'short'],
    ['wrong side stated', () => ({ ctrl: uArch(), normal: NORMAL, side: -1 }), 'folds'],
    ['guessed side only', () => ({ ctrl: uArch(), normal: NORMAL }), 'unsaid'],
    ['confirmed for other points', () => ({ ctrl: uArch(), normal: NORMAL, side: 1, told: uArch() }), 'changed'],
    ['confirmed', () => { const ctrl = uArch(); return { ctrl, normal: NORMAL, side: 1, told: ctrl }; }, null],
  ])('status of a curve: %s', (_name, curve, status) => {
    expect(curveStatus(curve())).toBe(status);
    expect(sideSettled(curve())).toBe(status === null);
  });

  it('words the statuses for the views and the settings panel', () => {
    expect(statusMessage('folds', true)).toBe(
      "This curve turns back on itself, so Veltrane can't tell the cheek side along it. Move or delete the extra points, or use Automatic. Do that in CPR Settings.");
    expect(statusMessage('short', false)).toBe('This curve is too short to show the cheek side. Add a point further along the jaw.');
    expect(statusMessage('changed', true)).toBe('The panoramic curve changed. Confirm the cheek side in CPR Settings.');
    expect(statusMessage(null, true)).toBeNull();
  });

  it('points "out" away from the arms for the cheek side', () => {
    const curve = sampleCurve(uArch(), 0.25);
    const front = stationAt(curve, NORMAL, curve.length / 2);
    expect(dot(front.out, [0, -1, 0])).toBeGreaterThan(0.99);
  });
});

describe('panoramic without a curve', () => {
  it.each<[string, PanoCurve | null, boolean]>([
    ['no curve', null, true],
    ['a single point', { ctrl: [[0, 0, 0]], normal: NORMAL }, true],
    ['a drawn arch', { ctrl: uArch(), normal: NORMAL }, false],
  ])('%s', (_name, curve, missing) => {
    expect(missingCurveNotice(curve)).toBe(
      missing ? 'CPR does not exist! Draw CPR by points or use Automatic CPR Localization!' : null);
  });
});
