// The cases of bench/views_bench.cpp in the WebAssembly builds under node: engine.wasm
// (one thread) and the threaded build (1 and 2 threads). Prints the median milliseconds.
//   node bench/views_bench.mjs [BUILD_DIR_ST] [BUILD_DIR_MT]
// (defaults build/wasm-st and build/wasm-mt; the series from VELTRANE_TESTDATA).
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const singleDir = resolve(process.argv[2] ?? join(root, 'build/wasm-st'));
const threadedDir = resolve(process.argv[3] ?? join(root, 'build/wasm-mt'));
const series = join(process.env.VELTRANE_TESTDATA ?? join(root, '../shared/testdata'),
  'dicom/ct-skull-phantom-1mm');

// The same geometry as the native benchmark, in mm from the first voxel's centre.
const centre = [115.3, 115.3, 69.5];
const turn = (30 * Math.PI) / 180, tilt = (20 * Math.PI) / 180;
const u = [Math.cos(turn), Math.sin(turn), 0];
const v = [-Math.sin(turn) * Math.sin(tilt), Math.cos(turn) * Math.sin(tilt), -Math.cos(tilt)];

/** The engine's calls by plain name, and its memory, for either build. */
function engineOf(call, memory) {
  return { call, bytes: () => new Uint8Array(memory().buffer) };
}

async function singleEngine() {
  const wasm = readFileSync(join(singleDir, 'engine/engine.wasm'));
  const module = await WebAssembly.compile(wasm);
  // Every WASI import refuses to be used: the views need none of them.
  const wasi = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module))
    if (from === 'wasi_snapshot_preview1') wasi[name] = () => { throw new Error(`${name} called`); };
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
  instance.exports._initialize?.();
  return engineOf((name, ...args) => instance.exports[name](...args), () => instance.exports.memory);
}

async function threadedEngine() {
  const create = createRequire(import.meta.url)(join(threadedDir, 'engine/engine-mt-node.cjs'));
  const runtime = await create({ wasmBinary: readFileSync(join(threadedDir, 'engine/engine-mt-node.wasm')) });
  return engineOf((name, ...args) => runtime[`_${name}`](...args), () => runtime.wasmMemory);
}

function copyIn(engine, bytes) {
  const address = engine.call('vt_alloc', bytes.length) >>> 0;
  engine.bytes().set(bytes, address);
  return address;
}

function resultText(engine) {
  const address = engine.call('vt_result_ptr') >>> 0;
  const length = engine.call('vt_result_len') >>> 0;
  return new TextDecoder().decode(engine.bytes().slice(address, address + length));
}

function loadSeries(engine) {
  engine.call('vt_reset');
  for (const name of readdirSync(series)) {
    const bytes = readFileSync(join(series, name));
    const address = copyIn(engine, bytes);
    // The folder also holds a DICOMDIR and a licence: only images are queued.
    if (engine.call('vt_dicom_header', address, bytes.length) === 0) engine.call('vt_add_dicom', address, bytes.length);
    engine.call('vt_free', address, bytes.length);
  }
  if (engine.call('vt_build_volume') !== 0) throw new Error(resultText(engine));
  return JSON.parse(resultText(engine)).origin;
}

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Median wall and process CPU milliseconds of one run (CPU counts every thread: on a busy
// machine it is the steadier figure for one thread).
function timed(run, runs) {
  run();  // the first call compiles the hot code: not timed
  const wall = [], cpu = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now(), startCpu = process.cpuUsage();
    run();
    const used = process.cpuUsage(startCpu);
    wall.push(performance.now() - start);
    cpu.push((used.user + used.system) / 1000);
  }
  return { wall: median(wall), cpu: median(cpu) };
}

function cases(engine, origin) {
  const c = centre.map((value, a) => value + origin[a]);
  const slice = (thickness, mode) => () => {
    const code = engine.call('vt_slice', ...c, ...u, ...v, 512 * 0.45, 512 * 0.45, 0.45, thickness, mode, 400, 2000, 0, 0);
    if (code !== 0) throw new Error(resultText(engine));
  };
  const points = [];
  for (let i = 0; i <= 200; i += 1) {
    const angle = (Math.PI * i) / 200;
    points.push(c[0] + 45 * Math.cos(angle), c[1] - 32 * Math.sin(angle), c[2]);
  }
  const curve = copyIn(engine, new Uint8Array(new Float64Array(points).buffer));
  const panoramic = () => {
    const code = engine.call('vt_panoramic', curve, points.length / 3, 0, 0, 1, 0, 120, 20, 40, 0.2, 1, 0, 0, 400, 2000, 0, 0);
    if (code !== 0) throw new Error(resultText(engine));
  };
  return [
    ['slice_thin', slice(0, 0), 15],
    ['slice_average_10mm', slice(10, 0), 5],
    ['slice_maximum_20mm', slice(20, 1), 5],
    ['panoramic_1mm', panoramic, 15],
  ];
}

function report(build, engine, origin) {
  for (const [name, run, runs] of cases(engine, origin))
  {
    const { wall, cpu } = timed(run, runs);
    console.log(`${build.padEnd(22)} ${name.padEnd(20)} wall ${wall.toFixed(2).padStart(8)} ms   cpu ${cpu.toFixed(2).padStart(8)} ms`);
  }
}

const single = await singleEngine();
report('engine.wasm', single, loadSeries(single));
if (!existsSync(join(threadedDir, 'engine/engine-mt-node.cjs'))) {
  console.log(`No threaded build in ${threadedDir}.`);
  process.exit(0);
}
const threaded = await threadedEngine();
const origin = loadSeries(threaded);
report('threaded, 1 thread', threaded, origin);
if (threaded.call('vt_threads', 1) !== 0) throw new Error(resultText(threaded));
report('threaded, 2 threads', threaded, origin);
process.exit(0);
