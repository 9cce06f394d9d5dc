// Where the tests find the engine builds (VELTRANE_BUILD_DIR, else the checkout's build/).
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { ErrorText } from '../engine-host/error-text';
import type { Engine } from '../engine-host/engine';
import { startSingle, type ThreadedFactory, threadedOptions } from '../engine-host/loading';

const buildDir = process.env.VELTRANE_BUILD_DIR ?? fileURLToPath(new URL('../../build', import.meta.url));

export const singleBuild = `${buildDir}/wasm-st/engine/engine.wasm`;
export const threadedNodeBuild = `${buildDir}/wasm-mt/engine/engine-mt-node.cjs`;
export const threadedNodeWasm = `${buildDir}/wasm-mt/engine/engine-mt-node.wasm`;

/** The reason a build cannot be tested here, or '' when its files exist. */
export function missingBuild(...files: string[]): string {
  const absent = files.filter((file) => !existsSync(file));
  return absent.length ? `engine build absent (${absent.join(', ')}): run scripts/build.sh` : '';
}

export function singleBytes(): Uint8Array<ArrayBuffer> {
  return new Uint8Array(readFileSync(singleBuild));
}

/** The single-threaded engine, freshly instantiated. */
export function loadSingle(errors = new ErrorText()): Promise<Engine> {
  return startSingle(singleBytes(), errors);
}

/** The threaded build's node factory, and its options with the .wasm bytes given. */
export function threadedNodeFactory(errors = new ErrorText()) {
  const create = createRequire(import.meta.url)(threadedNodeBuild) as ThreadedFactory;
  const options = { ...threadedOptions(errors, () => {}), wasmBinary: readFileSync(threadedNodeWasm) };
  return { create, options };
}

/** The threaded engine's node build with its runtime; its pool is not started. */
export function loadThreadedRuntime(errors = new ErrorText()) {
  const { create, options } = threadedNodeFactory(errors);
  return create(options);
}
