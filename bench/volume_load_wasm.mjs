// Loading a real CT series into a volume through the WebAssembly builds in node: the same
// calls as bench/volume_load_bench.cpp (vt_add_dicom for every file, then vt_build_volume).
//   node bench/volume_load_wasm.mjs ENGINE_WASM THREADED_CJS [RUNS]
// ENGINE_WASM is engine.wasm of the single-threaded build, THREADED_CJS engine-mt-node.cjs of
// the threaded one (either may be "-" to leave it out). Prints the median wall and CPU time
// of RUNS loads, and the volume's fingerprint to compare with `veltrane-engine volume`.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { single, threaded } from './wasm_engines.mjs';

const [wasmPath, threadedPath, runText] = process.argv.slice(2);
const runs = Number(runText ?? 7);
const testdata = process.env.VELTRANE_TESTDATA ?? new URL('../../shared/testdata', import.meta.url).pathname;
const folder = join(testdata, 'dicom', 'ct-skull-phantom-1mm');
const files = readdirSync(folder).map((name) => readFileSync(join(folder, name)));

function imageFiles(engine) {
  return files.filter((bytes) => {
    const address = engine.put(bytes);
    const code = engine.call('vt_dicom_header', address, bytes.length);
    engine.call('vt_free', address, bytes.length);
    return code === 0;
  });
}

function loadOnce(engine, images) {
  engine.call('vt_reset');
  for (const bytes of images) {
    const address = engine.put(bytes);
    const code = engine.call('vt_add_dicom', address, bytes.length);
    engine.call('vt_free', address, bytes.length);
    if (code !== 0) throw new Error(engine.text());
  }
  if (engine.call('vt_build_volume') !== 0) throw new Error(engine.text());
  return JSON.parse(engine.text());
}

function measure(label, engine) {
  const images = imageFiles(engine);
  loadOnce(engine, images); // warm-up: tier-up and memory growth
  const times = [], cpu = [];
  let volume;
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint(), startCpu = process.cpuUsage();
    volume = loadOnce(engine, images);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    const used = process.cpuUsage(startCpu);
    cpu.push((used.user + used.system) / 1e3);
  }
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1].toFixed(1);
  // CPU time is the process's (all threads); on a busy machine it is steadier than wall time.
  console.log(`${label}: ${median(times)} ms wall, ${median(cpu)} ms CPU, medians of ${runs} ` +
              `(${images.length} files, volume ${volume.dims.join(' x ')}, fingerprint ${volume.fingerprint})`);
}

if (wasmPath && wasmPath !== '-') measure('engine.wasm, 1 thread', await single(wasmPath));
if (threadedPath && threadedPath !== '-') {
  for (const workers of [0, 1]) {
    measure(`threaded build, ${workers + 1} thread${workers ? 's' : ''}`, await threaded(threadedPath, workers));
  }
}
process.exit(0);
