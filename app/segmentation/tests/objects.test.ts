import { describe, expect, it } from 'vitest';
import { BONE_COLOUR, binaryStl, segmentColour, segmentName, shownAtFirst, toothHue } from '../objects';

/** The textbook HSL to RGB conversion (chroma, second component, match), to check the formula against. */
function textbookHsl(hue: number, saturation: number, lightness: number): number[] {
  const chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
  const x = chroma * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = lightness - chroma / 2;
  const sector = Math.floor(hue / 60);
  const rgb = [[chroma, x, 0], [x, chroma, 0], [0, chroma, x], [0, x, chroma], [x, 0, chroma], [chroma, 0, x]][sector];
  return rgb.map((value) => value + m);
}

const FDI = [1, 2, 3, 4].flatMap((quadrant) => [1, 2, 3, 4, 5, 6, 7, 8].map((position) => 10 * quadrant + position));

describe('segmentation objects', () => {
  it('names the jaw objects and the teeth by the engine id, and nothing else', () => {
    const names = [1, 2, 3, 4, 11, 28, 36, 48].map(segmentName);
    expect(names).toEqual(['Mandible', 'Mandible + Teeth', 'Maxilla', 'Maxilla + Teeth', 'Tooth 11', 'Tooth 28', 'Tooth 36', 'Tooth 48']);
    for (const id of [0, 5, 10, 19, 20, 49, 51, 255]) expect(segmentName(id)).toBeNull();
  });

  it('turns each tooth a golden angle on from the one before, in FDI order', () => {
    expect([11, 12, 18, 21, 31, 48].map(toothHue)).toEqual([0, 137.508, (7 * 137.508) % 360, (8 * 137.508) % 360, (16 * 137.508) % 360, (31 * 137.508) % 360]);
    for (const fdi of FDI) {
      const colour = segmentColour(fdi);
      textbookHsl(toothHue(fdi), 0.65, 0.7).forEach((value, k) => expect(colour[k]).toBeCloseTo(value, 9));
    }
    // Tooth 11 at hue 0: red at lightness 0.7 and saturation 0.65.
    expect(segmentColour(11).map((value) => Number(value.toFixed(3)))).toEqual([0.895, 0.505, 0.505]);
    const distinct = new Set(FDI.map((fdi) => segmentColour(fdi).map((value) => value.toFixed(2)).join()));
    expect(distinct.size).toBe(32);
  });

  it('colours the jaws in the bone colour and shows them, leaving the jaws with their teeth hidden', () => {
    for (const id of [1, 2, 3, 4]) expect(segmentColour(id)).toEqual(BONE_COLOUR);
    expect([1, 2, 3, 4, 11, 47].map(shownAtFirst)).toEqual([true, false, true, false, true, true]);
  });

  it('writes a binary STL: header, triangle count, and each triangle with its unit face normal', () => {
    const mesh = {
      positions: new Float32Array([0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2]),
      indices: new Uint32Array([0, 1, 2, 0, 3, 1]),
    };
    const view = new DataView(binaryStl(mesh));
    expect(view.byteLength).toBe(84 + 2 * 50);
    expect(view.getUint32(80, true)).toBe(2);
    const triangle = (t: number) => Array.from({ length: 12 }, (_, i) => view.getFloat32(84 + 50 * t + 4 * i, true));
    expect(triangle(0)).toEqual([0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0]);
    expect(triangle(1)).toEqual([0, 1, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0]);
    expect(view.getUint16(84 + 48, true)).toBe(0);
  });
});
