// The nerves request through the engine host on the WebAssembly builds: a synthetic jaw CBCT made by
// the native tool, read through addDicom and buildVolume, answers the same canals as the native
// `veltrane-engine nerves` on it, decoded as the page receives them ({ right, left } without the
// AI fields for canals searched in the CT), in engine.wasm and in the threaded build on 2 threads.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { NervesValue } from '../decoders';
import type { Engine } from '../engine';
import { EngineHost, type Result } from '../host';
import { startThreaded } from '../loading';
import {
  loadSingle, missingBuild, singleBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm,
} from '../../testing/builds';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));
const nativeTool = join(buildDir, 'bin/veltrane-engine');
const run = promisify(execFile);

type Point = [number, number, number];
interface NativeNerves { right: Point[]; left: Point[]; uncertain: number[]; bridged: number[][]; ai: number }

const skipReason = !existsSync(nativeTool) ? `the native tool is absent (${nativeTool}): run scripts/build.sh`
  : missingBuild(singleBuild);
const threadedSkipReason = skipReason || missingBuild(threadedNodeBuild, threadedNodeWasm);

let folder = '';
let native: NativeNerves;

/** Reads the phantom's DICOM files into a host and asks it for the nerves. */
async function nervesThrough(engine: () => Promise<Engine>): Promise<Result> {
  const host = new EngineHost(engine, { postMessage: () => {} });
  const ask = async (req: { kind: string; [field: string]: unknown }) => {
    const { res } = await host.handle(req);
    if (!res.ok) throw new Error(res.error);
    return res;
  };
  await ask({ kind: 'reset' });
  const dicom = join(folder, 'dicom');
  for (const name of readdirSync(dicom).sort()) await ask({ kind: 'addDicom', bytes: readFileSync(join(dicom, name)) });
  await ask({ kind: 'buildVolume' });
  return (await host.handle({ kind: 'nerves' })).res;
}

function expectNativeCanals(result: Result) {
  expect(result.ok).toBe(true);
  const value = (result as { value: NervesValue }).value;
  expect(value.ai).toBeUndefined();
  expect(value.uncertain).toBeUndefined();
  for (const side of ['right', 'left'] as const) {
    expect(value[side].length, side).toBe(native[side].length);
    value[side].forEach((point, i) => point.forEach((x, k) => expect(x).toBeCloseTo(native[side][i][k], 9)));
  }
}

describe.skipIf(skipReason)('nerves searched in the CT by the WebAssembly builds as by the native tool', () => {
  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'veltrane-nerves-'));
    await run(nativeTool, ['phantom', folder, '--seed', '1', '--voxel', '0.6', '--fov', '120,70']);
    const { stdout } = await run(nativeTool, ['nerves', join(folder, 'dicom')]);
    native = JSON.parse(stdout) as NativeNerves;
  }, 120_000);
  afterAll(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('finds both canals natively on this phantom, so the comparisons cover real canals', () => {
    expect(native.right.length).toBeGreaterThan(1);
    expect(native.left.length).toBeGreaterThan(1);
    expect(native.ai).toBe(0);
  });

  it('engine.wasm', async () => {
    expectNativeCanals(await nervesThrough(() => loadSingle()));
  }, 60_000);

  it.skipIf(threadedSkipReason)('the threaded build with its pool at 2 threads', async () => {
    const { create, options } = threadedNodeFactory();
    expectNativeCanals(await nervesThrough(() => startThreaded(create, options, 2)));
  }, 60_000);
});
if (skipReason) console.log(`Skipping the nerves comparison: ${skipReason}`);
else if (threadedSkipReason) console.log(`Skipping the threaded build's nerves comparison: ${threadedSkipReason}`);
