// Placing the sample case's two intra-oral scans in its CBCT through the WebAssembly builds in
// node: the same call as bench/register_bench.cpp (both scans in one vt_register call, the arch
// cache filled by a first call before timing).
//   node bench/register_wasm.mjs ENGINE_WASM THREADED_CJS SAMPLE_FOLDER [RUNS]
// ENGINE_WASM is engine.wasm of the single-threaded build, THREADED_CJS engine-mt-node.cjs of the
// threaded one (either may be "-" to leave it out); SAMPLE_FOLDER holds dicom/, scan-upper.stl
// and scan-lower.stl (build/sample after scripts/build.sh). Prints the median wall and CPU time.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { single, threaded } from './wasm_engines.mjs';

const [wasmPath, threadedPath, sampleFolder, runText] = process.argv.slice(2);
const runs = Number(runText ?? 3);
const dicom = readdirSync(join(sampleFolder, 'dicom')).sort().map((name) => readFileSync(join(sampleFolder, 'dicom', name)));
const scans = ['scan-upper.stl', 'scan-lower.stl'].map((name) => readFileSync(join(sampleFolder, name)));

// The export's return value, or its message thrown.
function checked(engine, code) {
  if (code < 0) throw new Error(engine.text());
  return code;
}

// Copies bytes into an engine block for the length of `use`.
function withBlock(engine, bytes, use) {
  const address = engine.put(bytes);
  try {
    return use(address);
  } finally {
    engine.call('vt_free', address, bytes.length);
  }
}

function openSample(engine) {
  engine.call('vt_reset');
  for (const file of dicom) withBlock(engine, file, (at) => checked(engine, engine.call('vt_add_dicom', at, file.length)));
  checked(engine, engine.call('vt_build_volume'));
  for (const scan of scans) withBlock(engine, scan, (at) => checked(engine, engine.call('vt_add_mesh', at, scan.length)));
}

function registerBoth(engine) {
  const ids = new Uint8Array(new Uint32Array([0, 1]).buffer), jaws = new Uint8Array(new Uint32Array([1, 2]).buffer);
  return withBlock(engine, ids, (idsAt) => withBlock(engine, jaws, (jawsAt) => {
    checked(engine, engine.call('vt_register', idsAt, jawsAt, 2));
    return new Float64Array(engine.result().buffer);
  }));
}

function measure(label, engine) {
  openSample(engine);
  const first = registerBoth(engine); // fills the arch cache; warms up tier-up and memory growth
  const times = [], cpu = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint(), startCpu = process.cpuUsage();
    const answer = registerBoth(engine);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    const used = process.cpuUsage(startCpu);
    cpu.push((used.user + used.system) / 1e3);
    if (answer.some((value, k) => value !== first[k])) throw new Error('a second call answered differently');
  }
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1].toFixed(0);
  // CPU time is the process's (all threads); on a busy machine it is steadier than wall time.
  console.log(`${label}: ${median(times)} ms wall, ${median(cpu)} ms CPU, medians of ${runs} ` +
              `(fitness ${first[13].toFixed(3)} and ${first[27].toFixed(3)})`);
}

if (wasmPath && wasmPath !== '-') measure('engine.wasm, 1 thread', await single(wasmPath));
if (threadedPath && threadedPath !== '-') {
  for (const workers of [0, 1]) {
    measure(`threaded build, ${workers + 1} thread${workers ? 's' : ''}`, await threaded(threadedPath, workers));
  }
}
process.exit(0);
