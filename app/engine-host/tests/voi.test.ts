// The volume edits through the engine host on the WebAssembly builds: a synthetic jaw CBCT made by
// the native tool is trimmed, flipped, turned by a quarter and freely, and gives the same volume
// (summary and every voxel) as `veltrane-engine volume` with the same edits; the free turn's base,
// sculpting with undo and redo, and the edits' failures answer as the page expects them; in
// engine.wasm and in the threaded build on 2 threads.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { VolumeSummary } from '../decoders';
import type { Engine } from '../engine';
import { EngineHost } from '../host';
import { startThreaded } from '../loading';
import {
  loadSingle, missingBuild, singleBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm,
} from '../../testing/builds';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));
const nativeTool = join(buildDir, 'bin/veltrane-engine');
const run = promisify(execFile);

type Req = { kind: string; [field: string]: unknown };
type Ask = (req: Req) => Promise<any>;
type Failing = (req: Req) => Promise<string>;
interface Description { dims: number[]; spacing: number[]; origin: number[]; axes: number[][]; huMin: number; huMax: number }

const skipReason = !existsSync(nativeTool) ? `the native tool is absent (${nativeTool}): run scripts/build.sh`
  : missingBuild(singleBuild);
const threadedSkipReason = skipReason || missingBuild(threadedNodeBuild, threadedNodeWasm);

const c30 = Math.cos(Math.PI / 6), s30 = Math.sin(Math.PI / 6);
const turn30 = [c30, -s30, 0, s30, c30, 0, 0, 0, 1];
const turn40 = [Math.cos(0.7), 0, Math.sin(0.7), 0, 1, 0, -Math.sin(0.7), 0, Math.cos(0.7)];
const identity = [1, 0, 0, 0, 1, 0, 0, 0, 1];
const edits: Req[] = [
  { kind: 'crop', min: [10, 10, 5], max: [60, 70, 40] },
  { kind: 'flipZ' },
  { kind: 'rotate90', axis: 2, plus: true },
  { kind: 'orient', turn: turn30, keep: false },
];
const nativeEdits = ['--crop', '10,10,5,60,70,40', '--flip-z', '--rotate90', 'z,+', '--orient', turn30.join(',')];

let folder = '';
let native: Description;
let nativeVoxels: Int16Array;

/** A host on the engine with the phantom's volume built, asked through `ask` (answers) and `failing` (messages). */
async function hostWithVolume(engine: () => Promise<Engine>): Promise<{ ask: Ask; failing: Failing }> {
  const host = new EngineHost(engine, { postMessage: () => {} });
  const ask: Ask = async (req) => {
    const { res } = await host.handle(req);
    if (!res.ok) throw new Error(res.error);
    return res.value;
  };
  const failing: Failing = async (req) => {
    const { res } = await host.handle(req);
    if (res.ok) throw new Error(`${req.kind} succeeded`);
    return res.error;
  };
  await ask({ kind: 'reset' });
  const dicom = join(folder, 'dicom');
  for (const name of readdirSync(dicom).sort()) await ask({ kind: 'addDicom', bytes: readFileSync(join(dicom, name)) });
  await ask({ kind: 'buildVolume' });
  return { ask, failing };
}

/** The engine's volume read through 8-bit windows 255 grey levels wide, from its smallest value up. */
async function windowsOf(ask: Ask, huMin: number, huMax: number): Promise<{ low: number; data: Uint8Array }[]> {
  const windows = [];
  for (let low = huMin; low <= huMax; low += 255) {
    const { data } = await ask({ kind: 'volumeBytes', lo: low, hi: low + 255, stride: 1 });
    windows.push({ low, data });
  }
  return windows;
}

/** Every voxel of the engine's volume: in a window a voxel v maps exactly to v - low (clamped to 0…255). */
async function voxelsOf(ask: Ask, huMin: number, huMax: number): Promise<Int16Array> {
  const windows = await windowsOf(ask, huMin, huMax);
  const voxels = new Int16Array(windows[0].data.length).fill(huMin);
  for (const { low, data } of windows) data.forEach((byte, i) => { if (byte > 0) voxels[i] = low + byte; });
  return voxels;
}

/** A digest of every voxel of the engine's volume (and of its grey range). */
async function digestOf(ask: Ask, summary: VolumeSummary): Promise<string> {
  const hash = createHash('sha256').update(`${summary.huMin} ${summary.huMax}`);
  for (const { data } of await windowsOf(ask, summary.huMin, summary.huMax)) hash.update(data);
  return hash.digest('hex');
}

async function expectNativeEdits(engine: () => Promise<Engine>) {
  const { ask } = await hostWithVolume(engine);
  let summary: VolumeSummary | undefined;
  for (const edit of edits) summary = await ask(edit);
  expect(summary!.dims).toEqual(native.dims);
  expect(summary!.spacing).toEqual(native.spacing);
  expect(summary!.origin).toEqual(native.origin);
  expect(summary!.axes).toEqual(native.axes);
  expect([summary!.huMin, summary!.huMax]).toEqual([native.huMin, native.huMax]);
  expect([summary!.undo, summary!.redo]).toEqual([0, 0]);
  const voxels = await voxelsOf(ask, summary!.huMin, summary!.huMax);
  expect(voxels.length).toBe(nativeVoxels.length);
  expect(Buffer.from(voxels.buffer).equals(Buffer.from(nativeVoxels.buffer))).toBe(true);
}

async function expectBaseAndSculpt(engine: () => Promise<Engine>) {
  const { ask, failing } = await hostWithVolume(engine);
  const first: VolumeSummary = await ask({ kind: 'crop', min: [20, 20, 10], max: [79, 79, 49] });
  const unturned = await digestOf(ask, first);

  // A free turn started at 30°, moved to 40°, equals one 40° turn of the unturned volume; the
  // identity then gives the unturned voxels back.
  await ask({ kind: 'orient', turn: turn30, start: true });
  const turned: VolumeSummary = await ask({ kind: 'orient', turn: turn40 });
  const turnedVoxels = await digestOf(ask, turned);
  const back: VolumeSummary = await ask({ kind: 'orient', turn: identity });
  expect(back).toEqual(first);
  expect(await digestOf(ask, back)).toBe(unturned);
  const once: VolumeSummary = await ask({ kind: 'orient', turn: turn40, keep: false });
  expect(once).toEqual(turned);
  expect(await digestOf(ask, once)).toBe(turnedVoxels);

  // Sculpting the left half of the view away, then undo and redo.
  const view = { viewProj: [0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, 1], width: 100, height: 100 };
  const half = [[0, 0], [50, 0], [50, 100], [0, 100]];
  const sculpted: VolumeSummary = await ask({ kind: 'sculpt', ...view, invert: false, polygons: [half] });
  expect([sculpted.undo, sculpted.redo]).toEqual([1, 0]);
  const sculptedVoxels = await digestOf(ask, sculpted);
  expect(sculptedVoxels).not.toBe(turnedVoxels);
  const undone: VolumeSummary = await ask({ kind: 'sculptUndo', redo: false });
  expect([undone.undo, undone.redo]).toEqual([0, 1]);
  expect(await digestOf(ask, undone)).toBe(turnedVoxels);
  const redone: VolumeSummary = await ask({ kind: 'sculptUndo', redo: true });
  expect(await digestOf(ask, redone)).toBe(sculptedVoxels);
  expect(await ask({ kind: 'sculptForget' })).toBeNull();
  expect(await failing({ kind: 'sculptUndo', redo: false })).toBe('There is no sculpt to undo or redo.');

  expect(await failing({ kind: 'orient', turn: [1, 0, 0, 0, 1, 0, 0, 0, -1] })).toBe('The new orientation isn\'t a rotation.');
  expect(await failing({ kind: 'orient', turn: turn30.slice(1) })).toBe('The new orientation needs its 3×3 turn.');
  expect(await failing({ kind: 'rotate90', axis: 3, plus: true })).toBe('unknown axis');
  expect(await failing({ kind: 'sculpt', ...view, width: 0, polygons: [] })).toBe('The sculpt outline is malformed.');
  await ask({ kind: 'reset' });
  expect(await failing({ kind: 'flipZ' })).toBe('Open a CBCT first.');
}

describe.skipIf(skipReason)('volume edits by the WebAssembly builds as by the native tool', () => {
  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'veltrane-voi-'));
    await run(nativeTool, ['phantom', folder, '--seed', '3', '--voxel', '0.8', '--fov', '80,50']);
    const raw = join(folder, 'edited.raw');
    const { stdout } = await run(nativeTool, ['volume', join(folder, 'dicom'), ...nativeEdits, '--raw', raw]);
    native = JSON.parse(stdout) as Description;
    const bytes = readFileSync(raw);
    nativeVoxels = new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  }, 120_000);
  afterAll(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('engine.wasm: the edits give the native volume', async () => {
    await expectNativeEdits(() => loadSingle());
  }, 60_000);

  it('engine.wasm: the free turn base, sculpt undo and redo, failures', async () => {
    await expectBaseAndSculpt(() => loadSingle());
  }, 60_000);

  it.skipIf(threadedSkipReason)('the threaded build on 2 threads: the edits give the native volume', async () => {
    const { create, options } = threadedNodeFactory();
    await expectNativeEdits(() => startThreaded(create, options, 2));
  }, 60_000);

  it.skipIf(threadedSkipReason)('the threaded build on 2 threads: base, sculpt, failures', async () => {
    const { create, options } = threadedNodeFactory();
    await expectBaseAndSculpt(() => startThreaded(create, options, 2));
  }, 60_000);
});
if (skipReason) console.log(`Skipping the volume edits comparison: ${skipReason}`);
else if (threadedSkipReason) console.log(`Skipping the threaded build's volume edits: ${threadedSkipReason}`);
