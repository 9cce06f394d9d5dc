// A JavaScript stand-in for the engine: a bump allocator whose every allocation grows
// memory (so a stale memory view would miss the copy), a log of calls, and exports the
// test defines.
import type { Engine, ExportFn } from '../engine-host/engine';

const PAGE = 65536;

export class FakeEngine implements Engine {
  readonly threaded = false;
  readonly threads = 1;
  readonly memory = new WebAssembly.Memory({ initial: 1, maximum: 256 });
  readonly log: string[] = [];
  /** When set, the next allocation answers 0 (memory cannot grow). */
  refuseAllocation = false;
  private top = 64;
  private result = { address: 0, length: 0 };
  private readonly exports = new Map<string, ExportFn>();

  constructor(exports: Record<string, ExportFn> = {}) {
    this.define('vt_alloc', (size) => this.alloc(size));
    this.define('vt_free', () => 0);
    this.define('vt_result_ptr', () => this.result.address);
    this.define('vt_result_len', () => this.result.length);
    for (const [name, fn] of Object.entries(exports)) this.define(name, fn);
  }

  define(name: string, fn: ExportFn): void {
    this.exports.set(name, fn);
  }

  find(name: string): ExportFn | undefined {
    const fn = this.exports.get(name);
    if (!fn) return undefined;
    return (...args: number[]) => {
      if (!name.startsWith('vt_result')) this.log.push(`${name} ${args.join(' ')}`.trim());
      return fn(...args);
    };
  }

  buffer(): ArrayBufferLike {
    return this.memory.buffer;
  }

  /** The bytes at an address, copied. */
  read(address: number, length: number): Uint8Array {
    return new Uint8Array(this.memory.buffer, address, length).slice();
  }

  /** Puts bytes into the result buffer, as an answering export does. */
  answer(bytes: Uint8Array): void {
    const address = this.alloc(bytes.byteLength);
    new Uint8Array(this.memory.buffer, address, bytes.byteLength).set(bytes);
    this.result = { address, length: bytes.byteLength };
  }

  answerText(text: string): void {
    this.answer(new TextEncoder().encode(text));
  }

  private alloc(size: number): number {
    if (this.refuseAllocation) return 0;
    const address = this.top;
    this.top += Math.ceil(Math.max(size, 1) / 8) * 8;
    this.memory.grow(1);
    if (this.top > this.memory.buffer.byteLength - PAGE) this.memory.grow(Math.ceil(size / PAGE));
    return address;
  }
}
