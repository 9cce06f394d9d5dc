import { describe, expect, it } from 'vitest';
import { dragTurn, lineHandles, linePieces, type CrosshairStyle, type Pixel } from '../reference-lines';

const a: Pixel = [0, 100];
const b: Pixel = [200, 100];

describe('reference lines', () => {
  it.each<[CrosshairStyle, Pixel, [Pixel, Pixel][]]>([
    ['full', [80, 100], [[a, b]]],
    ['centered', [80, 100], [[a, [60, 100]], [[100, 100], b]]],
    ['centered', [5, 100], [[[25, 100], b]]],
    ['small', [80, 100], [[a, [30, 100]], [[170, 100], b]]],
    ['invisible', [80, 100], []],
  ])('draws the %s style through %j', (style, centre, pieces) => {
    const rounded = linePieces(a, b, centre, style).map((piece) => piece.map((p) => p.map((x) => Math.round(x * 1e6) / 1e6)));
    expect(rounded).toEqual(pieces);
  });

  it('puts turn handles at 15 % and 85 % and slide handles at the ends', () => {
    expect(lineHandles(a, b)).toEqual({ turn: [[30, 100], [170, 100]], slide: [a, b] });
  });

  it.each<[Pixel, Pixel, number]>([
    [[10, 0], [0, 10], 90],
    [[-10, 1], [-10, -1], expect.closeTo(11.42, 2) as unknown as number],
    [[-10, -1], [-10, 1], expect.closeTo(-11.42, 2) as unknown as number],
  ])('turns by the pointer angle change from %j to %j, wrapped', (from, to, turn) => {
    expect(dragTurn([0, 0], from, to)).toEqual(turn);
  });
});
