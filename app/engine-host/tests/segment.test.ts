// The segment request through the engine host on the WebAssembly builds: a synthetic jaw CBCT made
// by the native tool, read through addDicom and buildVolume, answers the same objects as the native
// `veltrane-engine segment` on it (ids, triangle counts, enclosed volumes, AI flag 0 without a
// label map), in engine.wasm and in the threaded build on 2 threads; without a volume it fails
// with the engine's message.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MeshEntry, MeshValue } from '../decoders';
import type { Engine } from '../engine';
import { EngineHost, type Result } from '../host';
import { startThreaded } from '../loading';
import {
  loadSingle, missingBuild, singleBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm,
} from '../../testing/builds';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));
const nativeTool = join(buildDir, 'bin/veltrane-engine');
const run = promisify(execFile);

interface NativeObject { id: number; name: string; fdi: number | null; triangles: number; volume: number }
interface NativeSegmentation { ai: number; objects: NativeObject[] }
type Ask = (req: { kind: string; [field: string]: unknown }) => Promise<Result>;

const skipReason = !existsSync(nativeTool) ? `the native tool is absent (${nativeTool}): run scripts/build.sh`
  : missingBuild(singleBuild);
const threadedSkipReason = skipReason || missingBuild(threadedNodeBuild, threadedNodeWasm);

let folder = '';
let native: NativeSegmentation;

function hostOf(engine: () => Promise<Engine>): Ask {
  const host = new EngineHost(engine, { postMessage: () => {} });
  return async (req) => (await host.handle(req)).res;
}

async function segmentThrough(engine: () => Promise<Engine>): Promise<Result> {
  const ask = hostOf(engine);
  await ask({ kind: 'reset' });
  const dicom = join(folder, 'dicom');
  for (const name of readdirSync(dicom).sort()) {
    const res = await ask({ kind: 'addDicom', bytes: readFileSync(join(dicom, name)) });
    if (!res.ok) throw new Error(res.error);
  }
  await ask({ kind: 'buildVolume' });
  return ask({ kind: 'segment' });
}

function enclosed(mesh: MeshValue): number {
  const p = mesh.positions;
  let sum = 0;
  for (let f = 0; f < mesh.indices.length; f += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => 3 * mesh.indices[f + k]);
    sum += p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) + p[a + 1] * (p[b + 2] * p[c] - p[b] * p[c + 2])
      + p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
  }
  return sum / 6;
}

function expectNativeObjects(result: Result) {
  expect(result.ok).toBe(true);
  const value = (result as { value: { objects: MeshEntry[]; ai: boolean } }).value;
  expect(value.ai).toBe(false);
  expect(value.objects.map((o) => o.id)).toEqual(native.objects.map((o) => o.id));
  value.objects.forEach((object, i) => {
    expect(object.mesh.indices.length / 3, `object ${object.id}`).toBe(native.objects[i].triangles);
    expect(enclosed(object.mesh) / native.objects[i].volume, `object ${object.id}`).toBeCloseTo(1, 6);
  });
}

describe.skipIf(skipReason)('segmentation by the WebAssembly builds as by the native tool', () => {
  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'veltrane-segment-'));
    await run(nativeTool, ['phantom', folder, '--seed', '2', '--voxel', '0.6', '--fov', '110,60']);
    const { stdout } = await run(nativeTool, ['segment', join(folder, 'dicom')]);
    native = JSON.parse(stdout) as NativeSegmentation;
  }, 300_000);
  afterAll(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('segments the jaws and some teeth natively, so the comparisons cover real objects', () => {
    expect(native.ai).toBe(0);
    expect(native.objects.filter((o) => o.id <= 4).map((o) => o.id)).toEqual([1, 2, 3, 4]);
    expect(native.objects.some((o) => o.fdi !== null)).toBe(true);
    for (const object of native.objects) expect(object.volume, object.name).toBeGreaterThan(30);
  });

  it('engine.wasm', async () => {
    expectNativeObjects(await segmentThrough(() => loadSingle()));
  }, 300_000);

  it.skipIf(threadedSkipReason)('the threaded build with its pool at 2 threads', async () => {
    const { create, options } = threadedNodeFactory();
    expectNativeObjects(await segmentThrough(() => startThreaded(create, options, 2)));
  }, 300_000);

  it('fails with the engine\'s message before a CBCT is open', async () => {
    const ask = hostOf(() => loadSingle());
    await ask({ kind: 'reset' });
    expect(await ask({ kind: 'segment' })).toMatchObject({ ok: false, error: 'Open a CBCT first.' });
  });
});
if (skipReason) console.log(`Skipping the segmentation comparison: ${skipReason}`);
else if (threadedSkipReason) console.log(`Skipping the threaded build's segmentation comparison: ${threadedSkipReason}`);
