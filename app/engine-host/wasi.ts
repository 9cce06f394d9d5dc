// The WASI functions an engine build may import: no environment, wall-clock time,
// cryptographic randomness, text output to sinks, and exit turned into a trap.
import { exitTrap } from './failures';

export interface WasiSinks {
  /** Text written to descriptor 2. */
  error(text: string): void;
  /** Text written to any other descriptor. */
  other(text: string): void;
}

const RANDOM_DRAW = 65536;
const utf8 = new TextDecoder();

/** The functions, reading and writing the memory whose buffer `buffer` gives at call time. */
export function wasiFunctions(buffer: () => ArrayBufferLike, sinks: WasiSinks) {
  const view = () => new DataView(buffer());
  return {
    environ_sizes_get(count: number, size: number): number {
      view().setUint32(count >>> 0, 0, true);
      view().setUint32(size >>> 0, 0, true);
      return 0;
    },
    environ_get(): number {
      return 0;
    },
    clock_time_get(_id: number, _precision: bigint, out: number): number {
      const nanoseconds = Math.round((performance.timeOrigin + performance.now()) * 1e6);
      view().setBigUint64(out >>> 0, BigInt(nanoseconds), true);
      return 0;
    },
    random_get(start: number, length: number): number {
      for (let done = 0; done < length; done += RANDOM_DRAW) {
        const piece = new Uint8Array(Math.min(RANDOM_DRAW, length - done));
        crypto.getRandomValues(piece);
        new Uint8Array(buffer(), (start >>> 0) + done, piece.length).set(piece);
      }
      return 0;
    },
    fd_write(fd: number, iovs: number, count: number, written: number): number {
      const memory = view();
      let text = '';
      let total = 0;
      for (let i = 0; i < count; i++) {
        const address = memory.getUint32((iovs >>> 0) + 8 * i, true);
        const length = memory.getUint32((iovs >>> 0) + 8 * i + 4, true);
        text += utf8.decode(new Uint8Array(buffer(), address, length).slice());
        total += length;
      }
      (fd === 2 ? sinks.error : sinks.other)(text);
      view().setUint32(written >>> 0, total, true);
      return 0;
    },
    proc_exit(code: number): never {
      throw exitTrap(code);
    },
    sched_yield(): number {
      return 0;
    },
  };
}
