import { describe, expect, it } from 'vitest';
import { batchesOf, sampledStatistics } from '../roi-runner';
import { planeSurface, sampleLinesOf, scanPieces, statisticsOf, type Point2 } from '../roi-statistics';
import { planarArea } from '../values';

const totalSamples = (pieces: { samples: number }[]) => pieces.reduce((sum, piece) => sum + piece.samples, 0);

describe('scan lines through a region', () => {
  it('samples a square at its pixel centres, row by row from half a pixel above its lowest point', () => {
    const pieces = scanPieces([[0, 0], [2, 0], [2, 1], [0, 1]], 0.5);
    expect(pieces).toEqual([
      { from: [0.25, 0.25], to: [1.75, 0.25], samples: 4 },
      { from: [0.25, 0.75], to: [1.75, 0.75], samples: 4 },
    ]);
  });

  it('pairs the crossings of a concave region into its inside intervals', () => {
    // A U: two arms 1 mm wide over a 1 mm base, 3 mm wide in all.
    const u: Point2[] = [[0, 0], [3, 0], [3, 3], [2, 3], [2, 1], [1, 1], [1, 3], [0, 3]];
    const rows = scanPieces(u, 1);
    expect(rows.map((piece) => piece.from[1])).toEqual([0.5, 1.5, 1.5, 2.5, 2.5]);
    expect(rows.slice(1).map((piece) => [piece.from[0], piece.to[0]])).toEqual([[0.5, 0.5], [2.5, 2.5], [0.5, 0.5], [2.5, 2.5]]);
    expect(totalSamples(rows)).toBe(7);
  });

  it('takes one sample on a piece shorter than a pixel, at its middle', () => {
    const [piece] = scanPieces([[0, 0], [0.3, 0], [0.3, 1], [0, 1]], 1);
    expect(piece).toEqual({ from: [0.15, 0.5], to: [0.15, 0.5], samples: 1 });
  });

  it('cuts rows on a curved surface into pieces of at most 2 mm, sampled end to end at the pixel', () => {
    // Three pieces of 5/3 mm, seven samples each (5/3 ÷ 0.25 = 6.67), 5/21 mm apart.
    const pieces = scanPieces([[0, 0], [5, 0], [5, 0.25], [0, 0.25]], 0.25, 2);
    const step = 5 / 21;
    expect(pieces.map((p) => [p.from[0], p.to[0], p.samples])).toEqual([0, 1, 2].map((k) => [
      expect.closeTo((k * 5) / 3 + step / 2, 9), expect.closeTo(((k + 1) * 5) / 3 - step / 2, 9), 7,
    ]));
  });

  it('gives nothing for fewer than three points', () => {
    expect(scanPieces([[0, 0], [5, 5]], 1)).toEqual([]);
  });

  it('maps a tilted plane\'s rows back to patient points on it', () => {
    const normal: [number, number, number] = [0, Math.SQRT1_2, Math.SQRT1_2];
    const surface = planeSurface([1, 2, 3], normal);
    const points = [[0, 0], [4, 0], [4, 2], [0, 2]].map(([a, b]) => surface.toWorld(a, b));
    const lines = sampleLinesOf(surface, points, 1);
    expect(lines.total).toBe(8);
    for (let i = 0; i < lines.counts.length; i++) {
      const from = [...lines.lines.slice(i * 6, i * 6 + 3)];
      const offPlane = (from[1] - 2) * normal[1] + (from[2] - 3) * normal[2];
      expect(offPlane).toBeCloseTo(0, 12);
    }
    expect(planarArea(points.map(surface.toView))).toBeCloseTo(8, 12);
  });
});

describe('statistics', () => {
  it('takes the population standard deviation', () => {
    expect(statisticsOf([2, 4, 4, 4, 5, 5, 7, 9])).toEqual({ mean: 5, max: 9, min: 2, std: 2, count: 8 });
    expect(statisticsOf([])).toBeNull();
  });

  it('asks the engine in few requests, each of at most the limit unless one line alone is longer', async () => {
    const counts = Uint32Array.from([3, 3, 3, 10, 1]);
    const lines = { lines: Float64Array.from({ length: counts.length * 6 }, (_, i) => i), counts, total: 20 };
    const batches = batchesOf(lines, 6);
    expect(batches.map((batch) => [...batch.counts])).toEqual([[3, 3], [3], [10], [1]]);
    expect([...batches[1].lines]).toEqual([12, 13, 14, 15, 16, 17]);
    const asked: number[] = [];
    const engine = {
      sampleLines: async (_: Float64Array, n: Uint32Array) => {
        asked.push(n.length);
        return new Float32Array(n.reduce((sum, k) => sum + k, 0)).fill(asked.length);
      },
    };
    const stats = await sampledStatistics(engine, lines);
    expect(asked).toEqual([5]);
    expect(stats).toMatchObject({ count: 20, mean: 1 });
  });
});
