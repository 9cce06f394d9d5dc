// The registration requests through the host on the real builds: the sample case's two scans
// placed in its CBCT (engine.wasm and the threaded build on 1 and 2 threads answer the same
// bytes, and as the native tool does within a micrometre), refined, fitted from markers and
// matched onto each other.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import type { Pose } from '../decoders';
import { type Engine, threadedEngine, type ThreadedModule } from '../engine';
import { EngineHost, type Result } from '../host';
import { startThreaded } from '../loading';
import {
  loadSingle, loadThreadedRuntime, missingBuild, singleBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm,
} from '../../testing/builds';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));
const sample = join(buildDir, 'sample');
const nativeTool = join(buildDir, 'bin/veltrane-engine');

type Matrix = number[];

/** A host over one engine build; `ask` answers a request's value or throws its error. */
function hostOn(load: (host: EngineHost) => Promise<Engine>) {
  const host = new EngineHost(load, { postMessage: () => {} });
  return async <T>(req: { kind: string; [field: string]: unknown }): Promise<T> => {
    const res: Result = (await host.handle(req)).res;
    if (!res.ok) throw new Error(res.error);
    return res.value as T;
  };
}
type Ask = ReturnType<typeof hostOn>;

/** Column-major 4 x 4 from a pose, as the page keeps placements. */
function matrixOf(pose: { rotation: number[]; translation: number[] }): Matrix {
  const m = new Array(16).fill(0);
  for (let r = 0; r < 3; r++) {
    for (let c = 0; c < 3; c++) m[4 * c + r] = pose.rotation[3 * r + c];
    m[12 + r] = pose.translation[r];
  }
  m[15] = 1;
  return m;
}

function apply(m: Matrix, p: number[]): number[] {
  return [0, 1, 2].map((r) => m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
}

/** Mean distance between where two placements put the points. */
function meanError(a: Matrix, b: Matrix, points: number[][]): number {
  return points.reduce((sum, p) => sum + Math.hypot(...apply(a, p).map((v, i) => v - apply(b, p)[i])), 0) / points.length;
}

/** Every 50th corner of a binary STL. */
function stlPoints(bytes: Uint8Array): number[][] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const points: number[][] = [];
  for (let t = 0; t < view.getUint32(80, true); t += 50) {
    const at = 84 + 50 * t + 12;
    points.push([0, 1, 2].map((k) => view.getFloat32(at + 4 * k, true)));
  }
  return points;
}

const scanFiles = ['scan-upper.stl', 'scan-lower.stl'];
const bytesOf = (name: string) => new Uint8Array(readFileSync(join(sample, name)));

/** Opens the sample case: its DICOM files into a volume, then its two scans as objects 0 and 1. */
async function openSample(ask: Ask): Promise<void> {
  await ask({ kind: 'reset' });
  const folder = join(sample, 'dicom');
  for (const name of readdirSync(folder).sort()) await ask({ kind: 'addDicom', bytes: new Uint8Array(readFileSync(join(folder, name))) });
  await ask({ kind: 'buildVolume' });
  for (const name of scanFiles) await ask({ kind: 'addMesh', bytes: bytesOf(name) });
}

/** engine.wasm, then the threaded build alone and with one pool thread beside the caller. */
const engines: ((host: EngineHost) => Promise<Engine>)[] = [
  (host) => loadSingle(host.errors),
  async () => threadedEngine(await loadThreadedRuntime() as ThreadedModule, 1),
  () => {
    const { create, options } = threadedNodeFactory();
    return startThreaded(create, options, 1);
  },
];

const missing = missingBuild(singleBuild, threadedNodeBuild, threadedNodeWasm, nativeTool) ||
  (existsSync(join(sample, 'truth.json')) ? '' : `no sample case at ${sample}: run scripts/build.sh`);
if (missing) console.log(`Skipping the registration requests: ${missing}`);

describe.skipIf(missing)('registration requests on the WebAssembly builds', () => {
  const truth = missing ? null : JSON.parse(readFileSync(join(sample, 'truth.json'), 'utf8')) as {
    scanPoses: { upper: Matrix; lower: Matrix };
  };
  const truths = truth ? [truth.scanPoses.upper, truth.scanPoses.lower] : [];
  const points = missing ? [] : scanFiles.map((name) => stlPoints(bytesOf(name)));

  it('places both scans automatically, the same on every build and thread count', async () => {
    const answers: Pose[][] = [];
    for (const load of engines) {
      const ask = hostOn(load);
      await openSample(ask);
      answers.push(await ask<Pose[]>({ kind: 'register', meshIds: [0, 1], jaws: [1, 2] }));
    }
    expect(answers[1]).toEqual(answers[0]);
    expect(answers[2]).toEqual(answers[0]);
    const run = promisify(execFile);
    const { stdout } = await run(nativeTool, ['register', join(sample, 'dicom'), '--scan', join(sample, scanFiles[0]),
      '--jaw', 'upper', '--scan', join(sample, scanFiles[1]), '--jaw', 'lower'], { maxBuffer: 1 << 20 });
    const native = stdout.trim().split('\n').map((line) => JSON.parse(line) as { matrix: Matrix; fitness: number });
    answers[0].forEach((pose, scan) => {
      expect(meanError(matrixOf(pose), native[scan].matrix, points[scan])).toBeLessThan(0.001);
      expect(meanError(matrixOf(pose), truths[scan], points[scan])).toBeLessThan(0.25);
      expect(pose.fitness).toBeGreaterThan(0.4);
    });
  }, 600_000);

  it('refines from near the truth, fits markers and matches the scans onto each other', async () => {
    const ask = hostOn(engines[0]);
    await openSample(ask);
    const [upper] = truths;
    const start = [...[0, 1, 2].flatMap((r) => [0, 1, 2].map((c) => upper[4 * c + r])), upper[12] + 2, upper[13] - 1, upper[14] + 1];
    const refined = await ask<Pose>({ kind: 'refine', meshId: 0, start });
    expect(meanError(matrixOf(refined), upper, points[0])).toBeLessThan(0.25);

    const stl = points[0].slice(0, 3);
    const fitted = await ask<{ rotation: number[]; translation: number[] }>({
      kind: 'fitPoints', start: [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0], stl, dicom: stl.map((p) => apply(upper, p)).concat([[9, 9, 9]]),
    });
    expect(meanError(matrixOf(fitted), upper, points[0])).toBeLessThan(1e-6);

    // The upper scan onto itself placed at its truth: from a start a few millimetres off.
    const near = matrixOf({ rotation: start.slice(0, 9), translation: start.slice(9) });
    const matched = await ask<Pose>({ kind: 'matchMeshes', src: 0, dst: 0, dstMatrix: upper, start: near });
    expect(meanError(matrixOf(matched), upper, points[0])).toBeLessThan(0.01);
    expect(matched.fitness).toBeGreaterThan(0.99);
    const whole = await ask<Pose>({
      kind: 'matchRegions', src: 0, dst: 0, dstMatrix: upper, start: matrixOf(matched), radius: 0,
      invert: [false, false], pairs: true, srcMarks: [], dstMarks: [],
    });
    expect(meanError(matrixOf(whole), upper, points[0])).toBeLessThan(0.01);
    await expect(ask({ kind: 'matchRegions', src: 0, dst: 7, dstMatrix: upper, start: near, radius: 1,
      invert: [false, false], pairs: true, srcMarks: [], dstMarks: [] })).rejects.toThrow('Unknown scan.');
  }, 600_000);
});
