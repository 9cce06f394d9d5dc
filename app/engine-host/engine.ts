// The loaded engine as the host sees it: its exports by name and its linear memory,
// whichever build is running.
import { missingOperation } from './failures';

export type ExportFn = (...args: number[]) => number;

export interface Engine {
  /** True for the threaded build. */
  readonly threaded: boolean;
  /** Worker threads of the engine's data-parallel pool (1 for the single-threaded build). */
  readonly threads: number;
  /** The export, or undefined when this engine lacks it. */
  find(name: string): ExportFn | undefined;
  /** The memory's current buffer; take it again after every call, growth replaces it. */
  buffer(): ArrayBufferLike;
}

/** The export, or a failure naming the operation this engine lacks. */
export function exportOf(engine: Engine, name: string): ExportFn {
  const fn = engine.find(name);
  if (!fn) throw missingOperation(name);
  return fn;
}

/** An engine made from a WebAssembly instance's exports (single-threaded build). */
export function instanceEngine(exports: WebAssembly.Exports): Engine {
  const memory = exports.memory as WebAssembly.Memory;
  return {
    threaded: false,
    threads: 1,
    find: (name) => {
      const fn = exports[name];
      return typeof fn === 'function' ? (fn as ExportFn) : undefined;
    },
    buffer: () => memory.buffer,
  };
}

/** The runtime object of the threaded build, as far as the host uses it. */
export interface ThreadedModule {
  wasmMemory: WebAssembly.Memory;
  [name: string]: unknown;
}

/** An engine made from the threaded build's runtime (exports carry a leading underscore). */
export function threadedEngine(module: ThreadedModule, threads: number): Engine {
  return {
    threaded: true,
    threads,
    find: (name) => {
      const fn = module['_' + name];
      return typeof fn === 'function' ? (fn as ExportFn) : undefined;
    },
    buffer: () => module.wasmMemory.buffer,
  };
}
