import { describe, expect, it } from 'vitest';
import type { TransferFunction, TransferPoint } from '../../store/state';
import { startState } from '../../store/state';
import { draggedWindow, greyWindow, transferTable, transferWindow, withWindow } from '../transfer';

const point = (hu: number, alpha: number, rgb: [number, number, number] = [1, 1, 1]): TransferPoint => ({ hu, alpha, rgb });
const entry = (table: Uint8Array, e: number) => Array.from(table.subarray(e * 4, e * 4 + 4));
const defaultTf = (): TransferFunction => startState().tf;
const texture = (grey: number) => (grey + 1024) / 4095;

describe('transfer table', () => {
  it('interpolates colour and alpha between the points around an entry', () => {
    // Entry 100 stands for grey 581.88, 9.65 % of the way from 526 to 1105.
    expect(entry(transferTable(defaultTf().points), 100)).toEqual([160, 129, 35, 25]);
  });

  it('gives the first point its alpha only at exactly its grey', () => {
    const atStart = transferTable([point(-1024, 0.5, [1, 0, 0]), point(3071, 1)]);
    expect(entry(atStart, 0)).toEqual([255, 0, 0, 128]);
    const later = transferTable([point(-1000, 0.5, [1, 0, 0]), point(3071, 1)]);
    expect(entry(later, 0)).toEqual([255, 0, 0, 0]);
  });

  it('holds the last point beyond it and sorts the points first', () => {
    const table = transferTable([point(2000, 0.4, [0, 1, 0]), point(-1024, 0)]);
    expect(entry(table, 255)).toEqual([0, 255, 0, 102]);
    expect(table.length).toBe(1024);
  });
});

describe('grey window', () => {
  const twoPoints = (mode: string): TransferFunction => ({ ...defaultTf(), mode, points: [point(-1024, 0), point(3071, 1)] });

  it.each([
    ['mip', 200, 2600],
    ['composite', -900, 700],
    ['xray', -900, 700],
  ])('a two-point %s function has no window and uses %d … %d', (mode, lo, hi) => {
    expect(transferWindow(twoPoints(mode).points)).toBeNull();
    const [low, high] = greyWindow(twoPoints(mode));
    expect(low).toBeCloseTo(texture(lo), 12);
    expect(high).toBeCloseTo(texture(hi), 12);
  });

  it('takes the interior points as the window', () => {
    expect(transferWindow(defaultTf().points)).toEqual({ width: 579, level: 815.5 });
    const [low, high] = greyWindow(defaultTf());
    expect(low).toBeCloseTo(texture(526), 12);
    expect(high).toBeCloseTo(texture(1105), 12);
  });
});

describe('window and level edit', () => {
  const greys = (tf: TransferFunction) => tf.points.map((p) => p.hu);

  it('moves only the interior points, keeping their proportions, and clears the template', () => {
    const edited = withWindow({ ...defaultTf(), template: 'Bones' }, 1000, 1000);
    expect(greys(edited)).toEqual([-1024, 500, 1500, 3071]);
    expect(edited.template).toBeNull();
  });

  it('keeps the window inside the first and last points', () => {
    expect(greys(withWindow(defaultTf(), 5000, 3500))).toEqual([-1024, 3070, 3071, 3071]);
    expect(greys(withWindow(defaultTf(), 5000, 0))).toEqual([-1024, -1024, 1024, 3071]);
  });

  it('puts every interior point on the level when the window has no width', () => {
    const flat = { ...defaultTf(), points: [point(-1024, 0), point(500, 0.2), point(500, 0.8), point(3071, 1)] };
    expect(greys(withWindow(flat, 300, 100))).toEqual([-1024, 100, 100, 3071]);
  });

  it('turns a drag into width and level ten units per pixel', () => {
    expect(draggedWindow({ width: 579, level: 815.5 }, 10, -5)).toEqual({ width: 479, level: 765.5 });
    expect(draggedWindow({ width: 100, level: 0 }, 50, 0).width).toBe(1);
  });
});
