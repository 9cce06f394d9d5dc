// A region's grey-value statistics through the real engine.wasm: a generated 32³ CT of 1 mm voxels,
// 40 HU round a block of 1040 HU (voxels 8…23 on every axis), read through addDicom and buildVolume; the
// regions' samples fall on known values, so mean, maximum, minimum and standard deviation are known exactly.
import { beforeAll, describe, expect, it } from 'vitest';
import { EngineHost } from '../../engine-host/host';
import type { Measurement, Vec3 } from '../../store/objects';
import { startState } from '../../store/state';
import { ctSeries } from '../../testing/ct-series';
import { loadSingle, missingBuild, singleBuild } from '../../testing/builds';
import { sampledStatistics, type MeasureEngine } from '../roi-runner';
import { roiSurface, sampleLinesOf } from '../roi-statistics';

const skipReason = missingBuild(singleBuild);
if (skipReason) console.log(`Skipping the region statistics on engine.wasm: ${skipReason}`);

const BLOCK = 1040;
const AROUND = 40;
const inBlock = (i: number) => i >= 8 && i <= 23;

const region = (points: Vec3[], normal: Vec3, view: string): Measurement => ({ id: 'r', kind: 'roi', view, points, normal });

describe.skipIf(skipReason)('region statistics on engine.wasm', () => {
  let host: EngineHost;
  let requests = 0;
  const engine: MeasureEngine = {
    sampleLines: async (lines, counts) => {
      requests++;
      const { res } = await host.handle({ kind: 'sampleLines', lines, counts });
      if (!res.ok) throw new Error(res.error);
      return res.value as Float32Array;
    },
  };
  const ask = async (req: { kind: string; [field: string]: unknown }) => {
    const { res } = await host.handle(req);
    if (!res.ok) throw new Error(res.error);
  };

  beforeAll(async () => {
    host = new EngineHost(() => loadSingle(), { postMessage: () => {} });
    await ask({ kind: 'reset' });
    const files = ctSeries({ dims: [32, 32, 32], spacing: [1, 1, 1], origin: [0, 0, 0] },
      (x, y, z) => (inBlock(x) && inBlock(y) && inBlock(z) ? BLOCK : AROUND));
    for (const bytes of files) await ask({ kind: 'addDicom', bytes: bytes.buffer });
    await ask({ kind: 'buildVolume' });
  }, 60_000);

  const statisticsOf = async (measurement: Measurement) => {
    const state = { ...startState(), measurements: [measurement] };
    const lines = sampleLinesOf(roiSurface(state, measurement)!, measurement.points, 1);
    return sampledStatistics(engine, lines);
  };

  it('an axial square half in the block: every sample on a voxel centre, half of them 40 HU and half 1040 HU', async () => {
    // Rows at y = 10 … 17, samples at x = 4 … 11: x = 8 … 11 lie in the block.
    const square = region([[3.5, 9.5, 12], [11.5, 9.5, 12], [11.5, 17.5, 12], [3.5, 17.5, 12]], [0, 0, 1], 'axial');
    const before = requests;
    const stats = await statisticsOf(square);
    expect(requests - before).toBe(1);
    expect(stats!.count).toBe(64);
    expect(stats!.mean).toBeCloseTo(540, 3);
    expect(stats!.min).toBeCloseTo(AROUND, 3);
    expect(stats!.max).toBeCloseTo(BLOCK, 3);
    expect(stats!.std).toBeCloseTo(500, 3);
  });

  it('a coronal triangle across the block\'s floor: rows on whole slices, the samples along each row inside the block\'s width', async () => {
    // In the plane y = 12 the rows run at z = 11 … 4 (v points down), 11.25 … 0.75 mm long: 11, 10, 8, 7 samples
    // in the block (z ≥ 8), 5, 4, 2, 1 below it.
    const triangle = region([[9, 12, 11.5], [21, 12, 11.5], [9, 12, 3.5]], [0, 1, 0], 'mprCoronal');
    const stats = await statisticsOf(triangle);
    expect(stats!.count).toBe(48);
    expect(stats!.mean).toBeCloseTo(790, 3);
    expect(stats!.min).toBeCloseTo(AROUND, 3);
    expect(stats!.max).toBeCloseTo(BLOCK, 3);
    expect(stats!.std).toBeCloseTo(Math.sqrt(187_500), 3);
  });

  it('a region wholly inside the block has no spread', async () => {
    const inside = region([[10, 10, 15.2], [20, 11, 15.2], [15, 21, 15.2]], [0, 0, 1], 'axial');
    const stats = await statisticsOf(inside);
    expect(stats!.count).toBeGreaterThan(40);
    for (const value of [stats!.mean, stats!.min, stats!.max]) expect(value).toBeCloseTo(BLOCK, 3);
    expect(stats!.std).toBeCloseTo(0, 3);
  });

  it('fails with the engine\'s message when no volume is open', async () => {
    await ask({ kind: 'reset' });
    const square = region([[3.5, 9.5, 12], [11.5, 9.5, 12], [11.5, 17.5, 12]], [0, 0, 1], 'axial');
    await expect(statisticsOf(square)).rejects.toThrow('Open a CBCT first.');
  });
});
