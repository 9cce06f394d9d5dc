// Calling one export: byte inputs copied into engine blocks (a fresh memory view for
// every copy), the call, the blocks given back, and the answer copied out once.
import { type Engine, exportOf } from './engine';
import { EngineFailure, HostFailure } from './failures';

export const NO_MEMORY = 'Not enough memory to open this file.';

/** A byte input and how the export receives it: its address, then perhaps its length or count. */
export interface Input {
  bytes: Uint8Array;
  /** Passed after the address, or nothing when the export takes the address alone. */
  after: number | null;
}

export type Arg = number | Input;

function asBytes(array: ArrayBufferView): Uint8Array {
  return new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
}

/** Bytes passed as (address, length). */
export function bytes(data: Uint8Array | ArrayBuffer): Input {
  const view = data instanceof Uint8Array ? data : new Uint8Array(data);
  return { bytes: view, after: view.byteLength };
}

/** Bytes passed as the address alone. */
export function bytesAt(data: Uint8Array | ArrayBuffer): Input {
  return { ...bytes(data), after: null };
}

/** A parameter record passed as (address, count of numbers). */
export function record(numbers: readonly number[]): Input {
  return { bytes: asBytes(Float64Array.from(numbers)), after: numbers.length };
}

/** A parameter record of a length the export knows, passed as the address alone. */
export function fixedRecord(numbers: readonly number[]): Input {
  return { ...record(numbers), after: null };
}

/** An id array (u32), passed as the address alone; its count travels separately. */
export function ids(numbers: readonly number[]): Input {
  return { bytes: asBytes(Uint32Array.from(numbers)), after: null };
}

/** An f32 array, passed as the address alone; its count travels separately. */
export function floats(numbers: ArrayLike<number>): Input {
  return { bytes: asBytes(Float32Array.from(numbers)), after: null };
}

/** The return value of an export and the result buffer copied out after it. */
export interface Reply {
  code: number;
  answer: Uint8Array;
}

const utf8 = new TextDecoder();

export function text(answer: Uint8Array): string {
  return utf8.decode(answer);
}

/** The engine's exports as the request handlers use them. */
export class Calls {
  constructor(readonly engine: Engine) {}

  /** Calls an export that answers nothing; gives its return value. */
  run(name: string, ...args: Arg[]): number {
    const fn = exportOf(this.engine, name);
    return this.withInputs(args, (numbers) => fn(...numbers));
  }

  /** Calls an answering export; gives the return value and the result buffer, failing or not. */
  attempt(name: string, ...args: Arg[]): Reply {
    const fn = exportOf(this.engine, name);
    const code = this.withInputs(args, (numbers) => fn(...numbers));
    return { code, answer: this.result() };
  }

  /** Calls an answering export; a negative return fails with the engine's message. */
  answer(name: string, ...args: Arg[]): Uint8Array {
    const { code, answer } = this.attempt(name, ...args);
    if (code < 0) throw new EngineFailure(text(answer), code);
    return answer;
  }

  /** Like `answer`, also giving the return value (the id of a new object). */
  answerWithCode(name: string, ...args: Arg[]): Reply {
    const reply = this.attempt(name, ...args);
    if (reply.code < 0) throw new EngineFailure(text(reply.answer), reply.code);
    return reply;
  }

  /** A copy of the result buffer in a buffer of its own. */
  result(): Uint8Array {
    const pointer = exportOf(this.engine, 'vt_result_ptr')() >>> 0;
    const length = exportOf(this.engine, 'vt_result_len')() >>> 0;
    const copy = new Uint8Array(length);
    copy.set(new Uint8Array(this.engine.buffer(), pointer, length));
    return copy;
  }

  /**
   * Copies the inputs into blocks, calls, and gives the blocks back innermost first. A call
   * that throws (a trap) leaves them: a trapped instance is never called again.
   */
  private withInputs(args: Arg[], call: (numbers: number[]) => number): number {
    const blocks: { address: number; size: number }[] = [];
    const numbers: number[] = [];
    for (const arg of args) {
      if (typeof arg === 'number') {
        numbers.push(arg);
        continue;
      }
      const address = this.copyIn(arg.bytes, blocks);
      numbers.push(address);
      if (arg.after !== null) numbers.push(arg.after);
    }
    const code = call(numbers);
    this.giveBack(blocks);
    return code;
  }

  private copyIn(data: Uint8Array, blocks: { address: number; size: number }[]): number {
    const alloc = exportOf(this.engine, 'vt_alloc');
    const address = alloc(data.byteLength) >>> 0;
    if (address === 0) {
      this.giveBack(blocks);
      throw new HostFailure(NO_MEMORY);
    }
    blocks.push({ address, size: data.byteLength });
    new Uint8Array(this.engine.buffer(), address, data.byteLength).set(data);
    return address;
  }

  private giveBack(blocks: { address: number; size: number }[]): void {
    const free = exportOf(this.engine, 'vt_free');
    for (const block of blocks.reverse()) free(block.address, block.size);
    blocks.length = 0;
  }
}
