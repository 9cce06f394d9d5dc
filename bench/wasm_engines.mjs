// The WebAssembly builds in node for the benchmark scripts: engine.wasm instantiated bare and the
// threaded build's node runtime, each as { call, put, text } over its exports and growing memory
// (memoryBytes: its current size), and the steps the scripts share: a checked call, opening a CT
// series, timing a call.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

// Calls exports by name; `memory` gives the current buffer (it grows).
function api(exports, memory) {
  const call = (name, ...args) => exports[name](...args);
  const put = (bytes) => {
    const address = call('vt_alloc', bytes.length) >>> 0;
    new Uint8Array(memory(), address, bytes.length).set(bytes);
    return address;
  };
  const result = () => {
    const pointer = call('vt_result_ptr') >>> 0;
    return new Uint8Array(memory(), pointer, call('vt_result_len')).slice();
  };
  const text = () => new TextDecoder().decode(result());
  return { call, put, text, result, memoryBytes: () => memory().byteLength };
}

/** engine.wasm; every WASI import answers "not supported" except exit, which becomes a trap. */
export async function single(path) {
  let memory;
  const wasi = new Proxy({}, {
    get: (_, name) => (name === 'proc_exit' ? (code) => { throw new Error(`exit ${code}`); } : () => 52),
  });
  const { instance } = await WebAssembly.instantiate(readFileSync(path), { wasi_snapshot_preview1: wasi });
  memory = instance.exports.memory;
  instance.exports._initialize?.();
  return api(instance.exports, () => memory.buffer);
}

/** The threaded build's node runtime with `workers` pool threads beside the calling one. */
export async function threaded(path, workers) {
  const create = createRequire(import.meta.url)(resolve(path));
  const module = await create({ wasmBinary: readFileSync(resolve(path).replace(/\.cjs$/, '.wasm')) });
  const exports = new Proxy({}, { get: (_, name) => module[`_${name}`] });
  const engine = api(exports, () => module.wasmMemory.buffer);
  if (workers > 0 && engine.call('vt_threads', workers) !== 0) throw new Error(engine.text());
  return engine;
}

// The export's return value, or its message thrown.
export function checked(engine, code) {
  if (code < 0) throw new Error(engine.text());
  return code;
}

/** Opens a CT series (a list of DICOM files' bytes) in the engine, from a reset. */
export function openSeries(engine, dicom) {
  engine.call('vt_reset');
  for (const file of dicom) {
    const at = engine.put(file);
    try {
      checked(engine, engine.call('vt_add_dicom', at, file.length));
    } finally {
      engine.call('vt_free', at, file.length);
    }
  }
  checked(engine, engine.call('vt_build_volume'));
}

/** Runs `use` once: its value, wall time and CPU time (ms). */
export function timed(use) {
  const start = process.hrtime.bigint(), startCpu = process.cpuUsage();
  const value = use();
  const used = process.cpuUsage(startCpu);
  return { value, wall: Number(process.hrtime.bigint() - start) / 1e6, cpu: (used.user + used.system) / 1e3 };
}

/** Runs `use` `runs` times: the median wall and CPU times (ms) and the last value. */
export function medians(runs, use) {
  const wall = [], cpu = [];
  let value;
  for (let i = 0; i < runs; i++) {
    const run = timed(use);
    wall.push(run.wall);
    cpu.push(run.cpu);
    value = run.value;
  }
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  return { value, wall: median(wall), cpu: median(cpu) };
}
