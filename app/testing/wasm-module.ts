// Hand-assembled WebAssembly modules for tests: a memory, a few exports with given
// bodies and, optionally, the WASI exit import. Enough to make an engine that traps.

function unsigned(value: number): number[] {
  const out: number[] = [];
  do {
    let byte = value & 0x7f;
    value >>>= 7;
    if (value) byte |= 0x80;
    out.push(byte);
  } while (value);
  return out;
}

function name(text: string): number[] {
  const bytes = [...new TextEncoder().encode(text)];
  return [...unsigned(bytes.length), ...bytes];
}

function vector(items: number[][]): number[] {
  return [...unsigned(items.length), ...items.flat()];
}

function section(id: number, content: number[]): number[] {
  return [id, ...unsigned(content.length), ...content];
}

const I32 = 0x7f;

/** An exported function: its parameter count (all i32), whether it returns an i32, its code. */
export interface TestFunction {
  name: string;
  params: number;
  returns: boolean;
  code: number[];
}

/** Instruction bytes. */
export const op = {
  unreachable: [0x00],
  i32: (value: number) => [0x41, ...signed(value)],
  call: (index: number) => [0x10, ...unsigned(index)],
  end: [0x0b],
};

function signed(value: number): number[] {
  const out: number[] = [];
  for (;;) {
    const byte = value & 0x7f;
    value >>= 7;
    const done = (value === 0 && (byte & 0x40) === 0) || (value === -1 && (byte & 0x40) !== 0);
    out.push(done ? byte : byte | 0x80);
    if (done) return out;
  }
}

/**
 * A module exporting `memory` (1 page) and the functions. With `procExit`, it imports
 * wasi_snapshot_preview1.proc_exit as function 0, so the first own function is index 1.
 */
export function testModule(functions: TestFunction[], procExit = false): Uint8Array<ArrayBuffer> {
  const signature = (params: number, returns: boolean) =>
    [0x60, ...vector(Array.from({ length: params }, () => [I32])), ...vector(returns ? [[I32]] : [])];
  const types = [signature(1, false), ...functions.map((f) => signature(f.params, f.returns))];
  const imports = procExit ? [[...name('wasi_snapshot_preview1'), ...name('proc_exit'), 0x00, 0]] : [];
  const first = imports.length;
  const exports = [
    [...name('memory'), 0x02, 0],
    ...functions.map((f, i) => [...name(f.name), 0x00, ...unsigned(first + i)]),
  ];
  const bodies = functions.map((f) => {
    const body = [0x00, ...f.code, ...op.end];
    return [...unsigned(body.length), ...body];
  });
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vector(types)),
    ...section(2, vector(imports)),
    ...section(3, vector(functions.map((_, i) => unsigned(i + 1)))),
    ...section(5, vector([[0x00, 1]])),
    ...section(7, vector(exports)),
    ...section(10, vector(bodies)),
  ]);
}

/** The answer-buffer exports every engine has: empty result buffer, bump-free allocation. */
export const basicExports: TestFunction[] = [
  { name: 'vt_alloc', params: 1, returns: true, code: op.i32(1024) },
  { name: 'vt_free', params: 2, returns: false, code: [] },
  { name: 'vt_result_ptr', params: 0, returns: true, code: op.i32(0) },
  { name: 'vt_result_len', params: 0, returns: true, code: op.i32(0) },
  { name: 'vt_reset', params: 0, returns: false, code: [] },
];

/** An engine whose vt_histogram traps, and whose vt_flip_z exits with the given code. */
export function trappingEngine(exitCode = 3): Uint8Array<ArrayBuffer> {
  return testModule([
    ...basicExports,
    { name: 'vt_histogram', params: 0, returns: true, code: op.unreachable },
    { name: 'vt_flip_z', params: 0, returns: true, code: [...op.i32(exitCode), ...op.call(0), ...op.i32(0)] },
  ], true);
}
