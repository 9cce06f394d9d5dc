import { describe, expect, it } from 'vitest';
import { startThreaded, threadCount, type ThreadedFactory } from '../loading';
import { missingBuild, threadedNodeBuild, threadedNodeFactory, threadedNodeWasm } from '../../testing/builds';

describe('starting the threaded build', () => {
  it('leaves one core to the host and uses at least one thread', () => {
    expect([threadCount(undefined), threadCount(0), threadCount(1), threadCount(2), threadCount(8)]).toEqual([1, 1, 1, 1, 7]);
  });

  /** A runtime whose pool refuses to start, and a record of whether its threads were ended. */
  function refusingRuntime(message: string) {
    const memory = new WebAssembly.Memory({ initial: 1 });
    const said = new TextEncoder().encode(message);
    new Uint8Array(memory.buffer).set(said, 100);
    const ended: string[] = [];
    const module = {
      wasmMemory: memory,
      PThread: { terminateAllThreads: () => void ended.push('threads ended') },
      _vt_threads: () => -1,
      _vt_result_ptr: () => 100,
      _vt_result_len: () => said.length,
    };
    return { create: (async () => module) as ThreadedFactory, ended };
  }

  it("fails with the engine's text when its pool does not start, ending the thread workers", async () => {
    const { create, ended } = refusingRuntime('The engine needs at least one thread.');
    await expect(startThreaded(create, {}, 1)).rejects.toThrow('The engine needs at least one thread.');
    expect(ended).toEqual(['threads ended']);
  });

  it('gives up when a thread worker fails before the runtime is ready, ending the thread workers', async () => {
    const ended: string[] = [];
    const options = { PThread: { terminateAllThreads: () => void ended.push('threads ended') } };
    const neverReady = (() => new Promise(() => {})) as ThreadedFactory;
    const failure = Promise.reject(new Error("a thread's worker didn't start"));
    await expect(startThreaded(neverReady, options, 2, failure)).rejects.toThrow("a thread's worker didn't start");
    expect(ended).toEqual(['threads ended']);
  });

  const absent = missingBuild(threadedNodeBuild, threadedNodeWasm);
  if (absent) console.log(`Skipping the threaded start on the node build: ${absent}`);

  it.skipIf(absent)('starts the node build with its pool, which refuses a second start', async () => {
    const { create, options } = threadedNodeFactory();
    const engine = await startThreaded(create, options, 2);
    expect([engine.threaded, engine.threads]).toEqual([true, 2]);
    expect(engine.find('vt_threads')!(2)).toBe(-1);
  });
});
