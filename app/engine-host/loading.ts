// Loading the engine: the threaded build when shared memory works, else (or when the
// threaded one fails to start) the single-threaded engine.wasm.
import { type Engine, instanceEngine, type ThreadedModule, threadedEngine } from './engine';
import type { ErrorText } from './error-text';
import { exitTrap } from './failures';
import { relayingLocateFile } from './thread-relay';
import { wasiFunctions } from './wasi';

export const FALLBACK_WARNING = "Veltrane's engine runs on one thread: the threaded one didn't start.";

/** Where the engine's files are served. */
export interface EngineFiles {
  single: string;         // engine.wasm
  threadedScript: string; // the threaded build's loader (its .wasm and thread script lie beside it)
}

/** The files beside the application's root; the host script sits one folder below it. */
export function servedFiles(hostScript: string): EngineFiles {
  return {
    single: new URL('../engine.wasm', hostScript).href,
    threadedScript: new URL('../engine-mt.js', hostScript).href,
  };
}

/**
 * Shared memory works when one can be made and shared with workers (some webviews never
 * report isolation; some browsers make shared memories that cannot travel without it).
 */
export function sharedMemoryWorks(): boolean {
  if (typeof SharedArrayBuffer !== 'function') return false;
  try {
    return new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true }).buffer instanceof SharedArrayBuffer;
  } catch {
    return false;
  }
}

/** Worker threads for the pool: one per core, leaving one core to the host. */
export function threadCount(hardwareConcurrency: number | undefined): number {
  return Math.max(1, (hardwareConcurrency || 2) - 1);
}

/** Instantiates the single-threaded build from a fetch response or its bytes. */
export async function startSingle(source: Response | PromiseLike<Response> | BufferSource,
                                  errors: ErrorText): Promise<Engine> {
  let memory: WebAssembly.Memory | undefined;
  const buffer = () => {
    if (!memory) throw new Error('The engine touched its memory before it existed.');
    return memory.buffer;
  };
  const imports = {
    wasi_snapshot_preview1: wasiFunctions(buffer, {
      error: (text) => errors.append(text),
      other: (text) => console.log(text),
    }),
  };
  const { instance } = isBytes(source)
    ? await WebAssembly.instantiate(source, imports)
    : await WebAssembly.instantiateStreaming(source, imports);
  memory = instance.exports.memory as WebAssembly.Memory;
  const initialize = instance.exports._initialize;
  if (typeof initialize === 'function') initialize();
  return instanceEngine(instance.exports);
}

function isBytes(source: unknown): source is BufferSource {
  return source instanceof ArrayBuffer || ArrayBuffer.isView(source);
}

/** The threaded build's factory and the options it takes. */
export type ThreadedFactory = (options: Record<string, unknown>) => Promise<ThreadedModule>;

/** Options for the threaded runtime: error output captured, exit and abort as traps. */
export function threadedOptions(errors: ErrorText, onAbort: (what: string) => void): Record<string, unknown> {
  return {
    printErr: (text: string) => errors.appendLine(text),
    print: (text: string) => console.log(text),
    quit: (code: number) => {
      throw exitTrap(code);
    },
    onAbort,
  };
}

/**
 * Starts the threaded build and its pool; throws with the reason when it can't, or when
 * `threadFailure` rejects first (a thread worker that failed to load).
 */
export async function startThreaded(create: ThreadedFactory, options: Record<string, unknown>, threads: number,
                                    threadFailure: Promise<never> = new Promise(() => {})): Promise<Engine> {
  let module: ThreadedModule;
  try {
    module = await Promise.race([create(options), threadFailure]);
  } catch (error) {
    stopThreads(options);  // the runtime works on the options object itself
    throw error;
  }
  const engine = threadedEngine(module, threads);
  const start = engine.find('vt_threads');
  const refusal = !start ? 'the threaded engine has no vt_threads'
    : start(threads) < 0 ? resultText(engine) || 'its thread pool did not start' : '';
  if (!refusal) return engine;
  stopThreads(module);
  throw new Error(refusal);
}

/** Ends the runtime's thread workers after a failed start. */
function stopThreads(module: Record<string, unknown>): void {
  const threads = module.PThread as { terminateAllThreads?: () => void } | undefined;
  threads?.terminateAllThreads?.();
}

function resultText(engine: Engine): string {
  const pointer = engine.find('vt_result_ptr')!() >>> 0;
  const length = engine.find('vt_result_len')!() >>> 0;
  return new TextDecoder().decode(new Uint8Array(engine.buffer(), pointer, length).slice());
}

export interface LoadSettings {
  files: EngineFiles;
  errors: ErrorText;
  /** Called when the threaded runtime aborts outside a call (for example in a pool thread). */
  onAbort: (what: string) => void;
  /** The broadcast channel on which a dying engine is announced. */
  channelName: string;
  /** Rejects when one of the threaded runtime's thread workers fails while the engine starts. */
  threadFailure: Promise<never>;
  hardwareConcurrency: number | undefined;
}

/** Loads the engine for the page: threaded when possible, else single-threaded. */
export async function loadEngine(settings: LoadSettings): Promise<Engine> {
  if (sharedMemoryWorks()) {
    try {
      const create = (await import(/* @vite-ignore */ settings.files.threadedScript)).default as ThreadedFactory;
      const options = {
        ...threadedOptions(settings.errors, settings.onAbort),
        mainScriptUrlOrBlob: settings.files.threadedScript,
        locateFile: relayingLocateFile(settings.channelName),
      };
      return await startThreaded(create, options, threadCount(settings.hardwareConcurrency), settings.threadFailure);
    } catch (error) {
      console.warn(FALLBACK_WARNING, error);
      settings.errors.clear();
    }
  }
  return startSingle(fetch(settings.files.single), settings.errors);
}
