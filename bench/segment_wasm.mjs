// The segmentation of the sample case's CT through the WebAssembly builds in node: vt_segment with
// no label map (the classical route), timed per build and thread count, with the engine memory
// after the call (WebAssembly memory only grows, so this is the peak of the open case and the
// segmentation together). Every build and thread count must answer the same bytes.
//   node bench/segment_wasm.mjs ENGINE_WASM THREADED_CJS SAMPLE_FOLDER [RUNS]
// ENGINE_WASM is engine.wasm of the single-threaded build, THREADED_CJS engine-mt-node.cjs of the
// threaded one (either may be "-" to leave it out); SAMPLE_FOLDER holds dicom/ (build/sample after
// scripts/build.sh). Prints the median wall and CPU time of RUNS calls (default 1).
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { checked, openSeries, single, threaded, timed } from './wasm_engines.mjs';

const [wasmPath, threadedPath, sampleFolder, runText] = process.argv.slice(2);
const runs = Number(runText ?? 1);
const dicom = readdirSync(join(sampleFolder, 'dicom')).sort().map((name) => readFileSync(join(sampleFolder, 'dicom', name)));

let reference;

function measure(label, engine, memoryBytes) {
  openSeries(engine, dicom);
  const opened = memoryBytes();
  const times = [], cpu = [];
  for (let i = 0; i < runs; i++) {
    const run = timed(() => {
      checked(engine, engine.call('vt_segment'));
      return engine.result();
    });
    reference ??= run.value;
    if (Buffer.compare(Buffer.from(run.value), Buffer.from(reference)) !== 0) {
      throw new Error(`${label} answered differently from the first call measured`);
    }
    times.push(run.wall);
    cpu.push(run.cpu);
  }
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1].toFixed(0);
  const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
  console.log(`${label}: ${median(times)} ms wall, ${median(cpu)} ms CPU (median of ${runs}); engine memory ` +
              `${mib(opened)} MiB with the case open, ${mib(memoryBytes())} MiB after segmenting`);
}

if (wasmPath && wasmPath !== '-') {
  const engine = await single(wasmPath);
  measure('engine.wasm, 1 thread', engine, () => engine.memoryBytes());
}
if (threadedPath && threadedPath !== '-') {
  for (const workers of [0, 1]) {
    const engine = await threaded(threadedPath, workers);
    measure(`threaded build, ${workers + 1} thread${workers ? 's' : ''}`, engine, () => engine.memoryBytes());
  }
}
console.log(`Every build and thread count answered the same ${reference.length} bytes.`);
process.exit(0);
