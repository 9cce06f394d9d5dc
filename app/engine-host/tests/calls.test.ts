import { describe, expect, it } from 'vitest';
import { bytes, bytesAt, Calls, fixedRecord, ids, NO_MEMORY, record } from '../calls';
import { EngineFailure, HostFailure } from '../failures';
import { FakeEngine } from '../../testing/fake-engine';

describe('calling an export with byte inputs', () => {
  it('copies every input into memory that grew after the first copy, and passes addresses and lengths', () => {
    const seen: Uint8Array[] = [];
    const engine = new FakeEngine();
    engine.define('vt_three', (file, length, params, count, idsAt) => {
      seen.push(engine.read(file, length), engine.read(params, 8 * count), engine.read(idsAt, 8));
      engine.answerText('done');
      return 0;
    });
    const file = new Uint8Array([1, 2, 3, 4, 5]);
    const answer = new Calls(engine).answer('vt_three', bytes(file), record([1.5, -2]), ids([7, 9]));
    expect(seen[0]).toEqual(file);
    expect(new Float64Array(seen[1].buffer)).toEqual(new Float64Array([1.5, -2]));
    expect(new Uint32Array(seen[2].buffer)).toEqual(new Uint32Array([7, 9]));
    expect(new TextDecoder().decode(answer)).toBe('done');
  });

  it('gives the blocks back innermost first with their sizes, after the call', () => {
    const engine = new FakeEngine({ vt_two: () => 0 });
    new Calls(engine).run('vt_two', bytesAt(new Uint8Array(3)), fixedRecord([1, 2]));
    const [call, ...frees] = engine.log.filter((line) => !line.startsWith('vt_alloc'));
    expect(call).toMatch(/^vt_two \d+ \d+$/);
    const [first, second] = call.split(' ').slice(1).map(Number);
    expect(frees).toEqual([`vt_free ${second} 16`, `vt_free ${first} 3`]);
  });

  it('answers a copy that outlives the engine memory it came from', () => {
    const engine = new FakeEngine();
    engine.define('vt_answer', () => {
      engine.answer(new Uint8Array([9, 8, 7]));
      return 0;
    });
    const answer = new Calls(engine).answer('vt_answer');
    expect(answer.buffer).not.toBe(engine.memory.buffer);
    engine.memory.grow(1);
    expect(Array.from(answer)).toEqual([9, 8, 7]);
  });

  it("fails with the engine's message on a negative return", () => {
    const engine = new FakeEngine();
    engine.define('vt_fails', () => {
      engine.answerText('Open a CBCT first.');
      return -1;
    });
    const calls = new Calls(engine);
    expect(() => calls.answer('vt_fails')).toThrow(new EngineFailure('Open a CBCT first.'));
    expect(calls.attempt('vt_fails').code).toBe(-1);
  });

  it('refuses before the call when a block cannot be had, giving back the blocks already made', () => {
    const engine = new FakeEngine({ vt_two: () => 0 });
    const alloc = engine.find('vt_alloc')!;
    let allocations = 0;
    engine.define('vt_alloc', (size) => (++allocations === 2 ? 0 : alloc(size)));
    expect(() => new Calls(engine).run('vt_two', bytes(new Uint8Array(4)), bytes(new Uint8Array(4))))
      .toThrow(new HostFailure(NO_MEMORY));
    expect(engine.log.some((line) => line.startsWith('vt_two'))).toBe(false);
    expect(engine.log.filter((line) => line.startsWith('vt_free'))).toHaveLength(1);
  });

  it('never gives blocks back to an engine that trapped', () => {
    const engine = new FakeEngine({
      vt_traps: () => {
        throw new WebAssembly.RuntimeError('unreachable');
      },
    });
    expect(() => new Calls(engine).run('vt_traps', bytes(new Uint8Array(4)))).toThrow(WebAssembly.RuntimeError);
    expect(engine.log.filter((line) => line.startsWith('vt_free'))).toEqual([]);
  });

  it('names the operation an engine lacks, before touching memory', () => {
    const engine = new FakeEngine();
    expect(() => new Calls(engine).answer('vt_slice', bytes(new Uint8Array(2)))).toThrow(/vt_slice/);
    expect(engine.log).toEqual([]);
  });
});
