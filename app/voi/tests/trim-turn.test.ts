import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import { isWhole, readBox, shownValue, wholeBox } from '../trim-box';
import { turnMatrix } from '../turn';

const DIMS: Vec3 = [100, 80, 60];
const SPACING: Vec3 = [0.3, 0.25, 0.5];

describe('the trim box fields', () => {
  it('reads voxels and millimetres along the grid into the same clamped voxel box', () => {
    expect(readBox(['10', '0', '-5'], ['49', '200', '29'], 'voxels', SPACING, DIMS)).toEqual({ min: [10, 0, 0], max: [49, 79, 29] });
    expect(readBox(['3', '0', '0'], ['14.7', '19.75', '14.5'], 'mm', SPACING, DIMS)).toEqual({ min: [10, 0, 0], max: [49, 79, 29] });
    expect([0, 1, 2].map((axis) => shownValue(49, axis, 'mm', SPACING))).toEqual([14.7, 12.25, 24.5]);
  });

  it.each([
    [['a', '0', '0'], ['9', '9', '9'], "The trim box's x limits must be numbers."],
    [['0', '', '0'], ['9', '9', '9'], "The trim box's y limits must be numbers."],
    [['0', '0', '20'], ['9', '9', '10'], "The trim box's z minimum is above its maximum."],
  ])('refuses %j to %j', (min, max, message) => {
    expect(() => readBox(min, max, 'voxels', SPACING, DIMS)).toThrow(message);
  });

  it('knows the whole volume', () => {
    expect(isWhole(wholeBox(DIMS), DIMS)).toBe(true);
    expect(isWhole({ min: [0, 0, 1], max: [99, 79, 59] }, DIMS)).toBe(false);
  });
});

describe('the free turn', () => {
  const apply = (m: number[], v: number[]) => [0, 1, 2].map((r) => m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2]);

  it.each([[[90, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 90, 0], [0, 0, 1], [1, 0, 0]], [[0, 0, 90], [1, 0, 0], [0, 1, 0]]])(
    'turns by %j, taking %j to %j', (angles, from, to) => {
      apply(turnMatrix(angles as Vec3), from).forEach((value, i) => expect(value).toBeCloseTo(to[i], 12));
    });

  it('turns about x first, then y, then z, and is always a rotation', () => {
    const m = turnMatrix([90, 0, 90]);
    // x first: y goes to z; z then stays z.
    apply(m, [0, 1, 0]).forEach((value, i) => expect(value).toBeCloseTo([0, 0, 1][i], 12));
    const odd = turnMatrix([12.5, -33, 171]);
    const columns = [0, 1, 2].map((c) => [odd[c], odd[3 + c], odd[6 + c]]);
    const dot = (a: number[], b: number[]) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    columns.forEach((a, i) => columns.forEach((b, j) => expect(dot(a, b)).toBeCloseTo(i === j ? 1 : 0, 12)));
    const [a, b, c] = columns;
    expect(dot(a, [b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]])).toBeCloseTo(1, 12);
    turnMatrix([0, 0, 0]).forEach((value, i) => expect(value).toBeCloseTo(i % 4 === 0 ? 1 : 0, 15));
  });
});
