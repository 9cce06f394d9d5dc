// The free turn of bench/voi_bench.cpp in the WebAssembly builds under node: the skull series
// turned from its orientation base by Rz(15°) Rx(20°) through vt_orient, in engine.wasm (one
// thread) and the threaded build (1 and 2 threads). Every build and thread count must give the
// same volume (its summary and histogram).
//   node bench/voi_wasm.mjs ENGINE_WASM THREADED_CJS [RUNS]
// (either build may be "-"; the series from VELTRANE_TESTDATA, dicom/ct-skull-phantom-1mm).
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checked, medians, openSeries, single, threaded, timed } from './wasm_engines.mjs';

const [wasmPath, threadedPath, runText] = process.argv.slice(2);
const runs = Number(runText ?? 5);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const series = join(process.env.VELTRANE_TESTDATA ?? join(root, '../shared/testdata'), 'dicom/ct-skull-phantom-1mm');
// The folder also holds a DICOMDIR and a licence: the images are the I<number> files.
const dicom = readdirSync(series).filter((name) => /^I\d+$/.test(name)).sort()
  .map((name) => readFileSync(join(series, name)));

const a = (20 * Math.PI) / 180, b = (15 * Math.PI) / 180;
const turn = new Float64Array([Math.cos(b), -Math.sin(b) * Math.cos(a), Math.sin(b) * Math.sin(a),
  Math.sin(b), Math.cos(b) * Math.cos(a), -Math.cos(b) * Math.sin(a), 0, Math.sin(a), Math.cos(a)]);

let reference;

function orient(engine, at, mode) {
  checked(engine, engine.call('vt_orient', at, mode));
  return Array.from(new Float64Array(engine.result().slice().buffer));
}

function measure(label, engine) {
  openSeries(engine, dicom);
  const at = engine.put(new Uint8Array(turn.buffer));
  const first = timed(() => orient(engine, at, 2));
  checked(engine, engine.call('vt_histogram'));
  const answer = [...first.value, ...new Uint32Array(engine.result().slice().buffer)];
  reference ??= answer;
  if (answer.some((value, k) => value !== reference[k])) throw new Error(`${label} turned the volume differently`);
  const then = medians(runs, () => orient(engine, at, 1));
  engine.call('vt_free', at, turn.byteLength);
  console.log(`${label}: first turn ${first.wall.toFixed(0)} ms; then ${then.wall.toFixed(0)} ms wall, ` +
              `${then.cpu.toFixed(0)} ms CPU, medians of ${runs} (${reference.slice(0, 3).join(' x ')} voxels)`);
}

if (wasmPath && wasmPath !== '-') measure('engine.wasm, 1 thread', await single(wasmPath));
if (threadedPath && threadedPath !== '-') {
  for (const workers of [0, 1]) {
    measure(`threaded build, ${workers + 1} thread${workers ? 's' : ''}`, await threaded(threadedPath, workers));
  }
}
console.log('Every build and thread count turned the volume alike.');
process.exit(0);
