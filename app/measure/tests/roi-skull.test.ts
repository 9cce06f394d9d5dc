// A region's grey-value statistics on the skull phantom's CT series through the real engine.wasm, against
// NumPy over the same sample points (bench/roi_numpy.py reads the series with pydicom and interpolates the
// grey values itself): an axial square, a coronal triangle and an oblique pentagon through the skull agree
// within 0.5 HU in mean, maximum, minimum and standard deviation, with the same number of samples.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { beforeAll, describe, expect, it } from 'vitest';
import { EngineHost } from '../../engine-host/host';
import type { Vec3 } from '../../store/objects';
import { loadSingle, missingBuild, singleBuild } from '../../testing/builds';
import { addScaled } from '../../views/vec3';
import { sampledStatistics } from '../roi-runner';
import { planeSurface, sampleLinesOf, type SampleLines } from '../roi-statistics';
import type { RoiStatistics } from '../values';

const testdata = process.env.VELTRANE_TESTDATA ?? fileURLToPath(new URL('../../../../shared/testdata', import.meta.url));
const skullFolder = join(testdata, 'dicom', 'ct-skull-phantom-1mm');
const peer = fileURLToPath(new URL('../../../bench/roi_numpy.py', import.meta.url));
const python = '/usr/bin/python3';

function missing(): string {
  const build = missingBuild(singleBuild);
  if (build) return build;
  if (!existsSync(skullFolder)) return `${skullFolder} is absent (set VELTRANE_TESTDATA)`;
  if (!existsSync(python)) return `${python} is absent`;
  return '';
}
const skipReason = missing();
if (skipReason) console.log(`Skipping the region statistics on the skull series: ${skipReason}`);

interface Description {
  dims: number[];
  spacing: number[];
  origin: Vec3;
  axes: [Vec3, Vec3, Vec3];
}

/** A region: its plane's normal and its corners in that plane, mm from the volume's centre along the plane's axes. */
interface Region {
  name: string;
  normal: Vec3;
  corners: [number, number][];
}

const s2 = Math.SQRT1_2;
const REGIONS: Region[] = [
  { name: 'axial square 40 mm', normal: [0, 0, 1], corners: [[-20, -20], [20, -20], [20, 20], [-20, 20]] },
  { name: 'coronal triangle', normal: [0, 1, 0], corners: [[-30, -25], [35, -10], [0, 30]] },
  { name: 'oblique pentagon', normal: [s2, 0.5, 0.5], corners: [[-25, -5], [-5, -28], [22, -12], [18, 20], [-15, 24]] },
];

const run = promisify(execFile);

describe.skipIf(skipReason)('region statistics on the skull series against NumPy', () => {
  let host: EngineHost;
  let volume: Description;
  const ask = async (req: { kind: string; [field: string]: unknown }) => {
    const { res } = await host.handle(req);
    if (!res.ok) throw new Error(res.error);
    return res.value;
  };
  const engine = {
    sampleLines: (lines: Float64Array, counts: Uint32Array) => ask({ kind: 'sampleLines', lines, counts }) as Promise<Float32Array>,
  };

  beforeAll(async () => {
    host = new EngineHost(() => loadSingle(), { postMessage: () => {} });
    await ask({ kind: 'reset' });
    // The images are the files I1…; the folder holds a directory file and a licence beside them.
    for (const name of readdirSync(skullFolder).filter((file) => /^I\d+$/.test(file)).sort()) {
      const bytes = new Uint8Array(readFileSync(join(skullFolder, name)));
      await ask({ kind: 'addDicom', bytes: bytes.buffer });
    }
    volume = (await ask({ kind: 'buildVolume' })) as Description;
  }, 120_000);

  /** The region's sample lines at the volume's pixel, its plane through the volume's centre. */
  const linesOf = (region: Region): SampleLines => {
    let centre = volume.origin;
    for (let k = 0; k < 3; k++) centre = addScaled(centre, volume.axes[k], (volume.spacing[k] * (volume.dims[k] - 1)) / 2);
    const plane = planeSurface(centre, region.normal);
    const points = region.corners.map(([a, b]) => plane.toWorld(a, b));
    return sampleLinesOf(plane, points, Math.min(...volume.spacing));
  };

  it('gives the statistics NumPy gives over the same sample points, within 0.5 HU', async () => {
    const regions = REGIONS.map((region) => ({ region, lines: linesOf(region) }));
    const ours: Record<string, RoiStatistics> = {};
    for (const { region, lines } of regions) ours[region.name] = (await sampledStatistics(engine, lines))!;

    const request = join(mkdtempSync(join(tmpdir(), 'veltrane-roi-')), 'regions.json');
    writeFileSync(request, JSON.stringify({
      series: skullFolder,
      regions: regions.map(({ region, lines }) => ({ name: region.name, lines: Array.from(lines.lines), counts: Array.from(lines.counts) })),
    }));
    const { stdout } = await run(python, [peer, request], { maxBuffer: 1 << 24 });
    const theirs = JSON.parse(stdout) as Record<string, RoiStatistics>;

    for (const { region } of regions) {
      const [a, b] = [ours[region.name], theirs[region.name]];
      console.log(`${region.name}: ${a.count} samples, mean ${a.mean.toFixed(2)} (NumPy ${b.mean.toFixed(2)}), `
        + `min ${a.min.toFixed(1)}, max ${a.max.toFixed(1)}, SD ${a.std.toFixed(2)} (NumPy ${b.std.toFixed(2)})`);
      expect(a.count, region.name).toBe(b.count);
      // Bone and air both: the region spans a real spread of grey values.
      expect(a.max - a.min, region.name).toBeGreaterThan(500);
      for (const key of ['mean', 'min', 'max', 'std'] as const) {
        expect(Math.abs(a[key] - b[key]), `${region.name} ${key}`).toBeLessThan(0.5);
      }
    }
  }, 120_000);
});
