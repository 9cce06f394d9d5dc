// The mandibular canals searched in the sample case's CT through the WebAssembly builds in node:
// the same call as bench/nerve_bench.cpp's CT routes (vt_nerves with no label map; the builds have
// no export that installs one, so the label route is timed natively only). The first call also
// searches the mandible's arch (the cache is empty); the timed ones find it cached. Every build and
// thread count must answer the same numbers.
//   node bench/nerve_wasm.mjs ENGINE_WASM THREADED_CJS SAMPLE_FOLDER [RUNS]
// ENGINE_WASM is engine.wasm of the single-threaded build, THREADED_CJS engine-mt-node.cjs of the
// threaded one (either may be "-" to leave it out); SAMPLE_FOLDER holds dicom/ (build/sample after
// scripts/build.sh). Prints the first call's time and the median wall and CPU time of the others.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { checked, openSeries, single, threaded, timed } from './wasm_engines.mjs';

const [wasmPath, threadedPath, sampleFolder, runText] = process.argv.slice(2);
const runs = Number(runText ?? 5);
const dicom = readdirSync(join(sampleFolder, 'dicom')).sort().map((name) => readFileSync(join(sampleFolder, 'dicom', name)));

function nerves(engine) {
  checked(engine, engine.call('vt_nerves'));
  return new Float64Array(engine.result().buffer);
}

let reference;

function measure(label, engine) {
  openSeries(engine, dicom);
  const first = timed(() => nerves(engine));
  reference ??= first.value;
  const same = (answer) => answer.length === reference.length && answer.every((value, k) => value === reference[k]);
  if (!same(first.value)) throw new Error(`${label} answered differently from the first build measured`);
  const times = [], cpu = [];
  for (let i = 0; i < runs; i++) {
    const run = timed(() => nerves(engine));
    if (!same(run.value)) throw new Error(`${label}: a later call answered differently`);
    times.push(run.wall);
    cpu.push(run.cpu);
  }
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1].toFixed(0);
  // CPU time is the process's (all threads); on a busy machine it is steadier than wall time.
  console.log(`${label}: first call (arch searched) ${first.wall.toFixed(0)} ms; arch cached ${median(times)} ms wall, ` +
              `${median(cpu)} ms CPU, medians of ${runs} (right ${reference[0]} points, left ${reference[1]})`);
}

if (wasmPath && wasmPath !== '-') measure('engine.wasm, 1 thread', await single(wasmPath));
if (threadedPath && threadedPath !== '-') {
  for (const workers of [0, 1]) {
    measure(`threaded build, ${workers + 1} thread${workers ? 's' : ''}`, await threaded(threadedPath, workers));
  }
}
console.log('Every build and thread count answered the same canals.');
process.exit(0);
