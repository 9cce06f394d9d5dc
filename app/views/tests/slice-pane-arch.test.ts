import { describe, expect, it } from 'vitest';
import type { Pixel } from '../reference-lines';
import { insertionIndex, pointUnder } from '../slice-pane-arch';

const points: Pixel[] = [[10, 10], [50, 10], [90, 50]];

describe('the curve under the pointer on the axial view', () => {
  it('takes the nearest control point within reach', () => {
    expect(pointUnder(points, 52, 13)).toBe(1);
    expect(pointUnder(points, 30, 10)).toBe(-1);
    expect(pointUnder([[0, 0], [6, 0]], 4, 0)).toBe(1);
  });

  it('puts a click on the curve between the two points it lies between, elsewhere after the last', () => {
    expect(insertionIndex(points, 30, 14)).toBe(1);
    expect(insertionIndex(points, 70, 30)).toBe(2);
    expect(insertionIndex(points, 30, 40)).toBe(3);
    expect(insertionIndex([], 0, 0)).toBe(0);
  });
});
