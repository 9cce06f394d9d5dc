// The WebAssembly builds read DICOM exactly as the native build: every test file, alone as a one-file
// series, and the skull phantom's folder as one series, give the same volume description (its fingerprint
// covers the voxels, huMin/huMax the grey range), the same histogram, or the same failure message through
// engine.wasm and the threaded build as through the native command-line tool. The WebAssembly builds
// convert samples and find the grey range with SIMD code that the native build never runs.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { beforeAll, describe, expect, it } from 'vitest';
import { type Engine, exportOf } from '../engine';
import { startThreaded } from '../loading';
import {
  loadSingle, missingBuild, singleBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm,
} from '../../testing/builds';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));
const nativeTool = join(buildDir, 'bin/veltrane-engine');
const testdata = process.env.VELTRANE_TESTDATA ?? fileURLToPath(new URL('../../../../shared/testdata', import.meta.url));
const dicomRoot = join(testdata, 'dicom');
const skullFolder = join(dicomRoot, 'ct-skull-phantom-1mm');

/** What reading one series gives: the files passed over, then the description and histogram or the failure. */
interface Reading {
  passedOver: number;
  description?: string;
  histogram?: number[];
  failure?: string;
}

/** A series read by every build: its files, and a name relative to the test data. */
interface Series {
  name: string;
  files: string[];
}

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name))
    .sort();
}

function allSeries(): Series[] {
  if (!existsSync(skullFolder)) return [];
  const single = filesUnder(dicomRoot).map((file) => ({ name: relative(dicomRoot, file), files: [file] }));
  return [{ name: 'ct-skull-phantom-1mm (the folder)', files: filesUnder(skullFolder) }, ...single];
}

// ------------------------------------------------------------------ the native command-line tool

const run = promisify(execFile);
const PASSED_OVER = /^Passed over (\d+) files that are not DICOM images\.$/;

/** Runs one subcommand; a failure answers its message on stderr with exit code 1. */
async function toolRun(command: string, paths: string[]): Promise<{ stdout: string; passedOver: number; failure?: string }> {
  try {
    const { stdout, stderr } = await run(nativeTool, [command, ...paths], { maxBuffer: 1 << 20 });
    return { stdout: stdout.trim(), passedOver: passedOverIn(stderr) };
  } catch (error) {
    const failed = error as { code?: number; stderr?: string };
    if (failed.code !== 1) throw error;
    const lines = (failed.stderr ?? '').trim().split('\n');
    return { stdout: '', passedOver: passedOverIn(failed.stderr ?? ''), failure: lines[lines.length - 1] };
  }
}

function passedOverIn(stderr: string): number {
  const line = stderr.split('\n').map((text) => PASSED_OVER.exec(text)).find(Boolean);
  return line ? Number(line[1]) : 0;
}

async function nativeReading(series: Series): Promise<Reading> {
  const volume = await toolRun('volume', series.files);
  if (volume.failure !== undefined) return { passedOver: volume.passedOver, failure: volume.failure };
  const histogram = await toolRun('histogram', series.files);
  if (histogram.failure !== undefined) throw new Error(`histogram failed after the volume built: ${histogram.failure}`);
  const counts = (JSON.parse(histogram.stdout) as { counts: number[] }).counts;
  return { passedOver: volume.passedOver, description: volume.stdout, histogram: counts };
}

/** Every series through the native tool, two processes at a time (the machine's cores). */
async function nativeReadings(all: Series[]): Promise<Map<string, Reading>> {
  const readings = new Map<string, Reading>();
  let next = 0;
  const lane = async () => {
    while (next < all.length) {
      const series = all[next++];
      readings.set(series.name, await nativeReading(series));
    }
  };
  await Promise.all([lane(), lane()]);
  return readings;
}

// ------------------------------------------------------------------ the WebAssembly builds

function resultBytes(engine: Engine): Uint8Array {
  const pointer = exportOf(engine, 'vt_result_ptr')() >>> 0;
  const length = exportOf(engine, 'vt_result_len')() >>> 0;
  return new Uint8Array(engine.buffer(), pointer, length).slice();
}

const resultText = (engine: Engine) => new TextDecoder().decode(resultBytes(engine));

/**
 * Hands one file to the engine as the tool does: a file whose header never reaches an image, or that
 * is no DICOM file at all, is passed over. Answers the failure of vt_add_dicom, false when passed over.
 */
function addFile(engine: Engine, file: string): string | boolean {
  const bytes = readFileSync(file);
  const address = exportOf(engine, 'vt_alloc')(bytes.byteLength) >>> 0;
  if (address === 0) throw new Error(`the engine has no memory for ${file}`);
  try {
    new Uint8Array(engine.buffer(), address, bytes.byteLength).set(bytes);
    const header = exportOf(engine, 'vt_dicom_header')(address, bytes.byteLength);
    if (header === -2 || (header !== 0 && resultText(engine) === 'This file is not a DICOM image.')) return false;
    return exportOf(engine, 'vt_add_dicom')(address, bytes.byteLength) === 0 ? true : resultText(engine);
  } finally {
    exportOf(engine, 'vt_free')(address, bytes.byteLength);
  }
}

function wasmReading(engine: Engine, series: Series): Reading {
  exportOf(engine, 'vt_reset')();
  let passedOver = 0;
  for (const file of series.files) {
    const added = addFile(engine, file);
    if (typeof added === 'string') return { passedOver, failure: added };
    if (!added) passedOver += 1;
  }
  if (exportOf(engine, 'vt_build_volume')() !== 0) return { passedOver, failure: resultText(engine) };
  const description = resultText(engine);
  if (exportOf(engine, 'vt_histogram')() !== 0) throw new Error(`histogram failed after the volume built: ${resultText(engine)}`);
  const counts = resultBytes(engine);
  const histogram = Array.from(new Uint32Array(counts.buffer, 0, counts.byteLength / 4));
  return { passedOver, description, histogram };
}

// ------------------------------------------------------------------ the comparisons

const series = allSeries();
/** The threaded build reads the skull folder and every seventh file (its batches decode in parallel). */
const threadedSample = series.filter((_, index) => index % 7 === 0);

const skipReason = !existsSync(skullFolder) ? `the test data is absent (${dicomRoot})`
  : !existsSync(nativeTool) ? `the native tool is absent (${nativeTool}): run scripts/build.sh`
  : missingBuild(singleBuild);
const threadedSkipReason = skipReason || missingBuild(threadedNodeBuild, threadedNodeWasm);

let native: Map<string, Reading>;

function compareOn(engine: () => Engine) {
  return (name: string, one: Series) => {
    const expected = native.get(name);
    expect(expected, `no native reading of ${name}`).toBeDefined();
    expect(wasmReading(engine(), one)).toEqual(expected);
  };
}

const named = (list: Series[]) => list.map((one) => [one.name, one] as const);

describe.skipIf(skipReason)('DICOM read by the WebAssembly builds as by the native tool', () => {
  beforeAll(async () => {
    native = await nativeReadings(series);
  }, 120_000);

  it('reads the skull folder to a volume, so the comparisons below cover real CT voxels', () => {
    const skull = native.get(series[0].name)!;
    expect(skull.failure).toBeUndefined();
    expect(JSON.parse(skull.description!).dims).toEqual([512, 512, 140]);
  });

  describe('engine.wasm', () => {
    let engine: Engine;
    beforeAll(async () => {
      engine = await loadSingle();
    });
    it.each(named(series))('%s', compareOn(() => engine), 20_000);
  });

  describe.skipIf(threadedSkipReason)('the threaded build with its pool at 2 threads', () => {
    let engine: Engine;
    beforeAll(async () => {
      const { create, options } = threadedNodeFactory();
      engine = await startThreaded(create, options, 2);
    }, 30_000);
    it.each(named(threadedSample))('%s', compareOn(() => engine), 20_000);
  });
});
if (skipReason) console.log(`Skipping the cross-build DICOM comparison: ${skipReason}`);
else if (threadedSkipReason) console.log(`Skipping the threaded build's DICOM comparison: ${threadedSkipReason}`);
