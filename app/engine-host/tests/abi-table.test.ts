// The shared table of export cases, run against engine.wasm and the threaded build.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { type Engine, exportOf, threadedEngine, type ThreadedModule } from '../engine';
import {
  loadSingle, loadThreadedRuntime, missingBuild, singleBuild, threadedNodeBuild, threadedNodeWasm,
} from '../../testing/builds';

type Arg = number | string | { f64: (number | string)[] } | { text: string };
interface Step {
  call: string;
  args?: Arg[];
  returns?: number | 'nonzero';
  as?: string;
  message?: string;
  resultLength?: number;
}
interface Case { name: string; builds?: string[]; steps: Step[] }

const tablePath = fileURLToPath(new URL('../../../engine/wasm/tests/abi_cases.json', import.meta.url));
const table = JSON.parse(readFileSync(tablePath, 'utf8')) as { cases: Case[] };

function recordNumber(value: number | string): number {
  if (typeof value === 'number') return value;
  const special: Record<string, number> = { NaN: NaN, Infinity: Infinity, '-Infinity': -Infinity };
  if (!(value in special)) throw new Error(`not a number: ${value}`);
  return special[value];
}

/** Runs one case's steps on an engine, giving back the blocks it made at the end. */
class CaseRunner {
  private readonly saved = new Map<string, number>();
  private readonly blocks: { address: number; size: number }[] = [];

  constructor(private readonly engine: Engine) {}

  run(step: Step): void {
    const fn = exportOf(this.engine, step.call);
    const returned = fn(...(step.args ?? []).map((arg) => this.argument(arg)));
    if (step.as) this.saved.set(step.as, returned);
    if (step.returns === 'nonzero') expect(returned, step.call).not.toBe(0);
    else if (step.returns !== undefined) expect(sameNumber(returned, step.returns), `${step.call} returned ${returned}`).toBe(true);
    const result = this.result();
    if (step.message !== undefined) expect(new TextDecoder().decode(result)).toBe(step.message);
    if (step.resultLength !== undefined) expect(result.byteLength).toBe(step.resultLength);
  }

  finish(): void {
    const free = exportOf(this.engine, 'vt_free');
    for (const block of this.blocks.reverse()) free(block.address, block.size);
  }

  private argument(arg: Arg): number {
    if (typeof arg === 'number') return arg;
    if (typeof arg === 'string') {
      const value = this.saved.get(arg.slice(1));
      if (value === undefined) throw new Error(`nothing saved as ${arg}`);
      return value;
    }
    const bytes = 'f64' in arg
      ? new Uint8Array(Float64Array.from(arg.f64.map(recordNumber)).buffer)
      : new TextEncoder().encode(arg.text);
    const address = exportOf(this.engine, 'vt_alloc')(bytes.byteLength) >>> 0;
    new Uint8Array(this.engine.buffer(), address, bytes.byteLength).set(bytes);
    this.blocks.push({ address, size: bytes.byteLength });
    return address;
  }

  private result(): Uint8Array {
    const pointer = exportOf(this.engine, 'vt_result_ptr')() >>> 0;
    const length = exportOf(this.engine, 'vt_result_len')() >>> 0;
    return new Uint8Array(this.engine.buffer(), pointer, length).slice();
  }
}

/** Exports answer i32: an unsigned answer (a length, an address) reads back negative above 2³¹. */
function sameNumber(returned: number, expected: number): boolean {
  return returned === expected || returned >>> 0 === expected;
}

function casesFor(build: string): Case[] {
  return table.cases.filter((one) => !one.builds || one.builds.includes(build));
}

function runCases(build: string, engine: () => Promise<Engine>) {
  it.each(casesFor(build).map((one) => [one.name, one] as const))('%s', async (_name, one) => {
    const loaded = await engine();
    exportOf(loaded, 'vt_reset')();
    const runner = new CaseRunner(loaded);
    try {
      for (const step of one.steps) runner.run(step);
    } finally {
      runner.finish();
    }
  });
}

const singleMissing = missingBuild(singleBuild);
describe.skipIf(singleMissing)('engine.wasm', () => {
  let engine: Promise<Engine> | undefined;
  runCases('st', () => (engine ??= loadSingle()));
});
if (singleMissing) console.log(`Skipping engine.wasm cases: ${singleMissing}`);

const threadedMissing = missingBuild(threadedNodeBuild, threadedNodeWasm);
describe.skipIf(threadedMissing)('threaded build', () => {
  // The pool is left unstarted so that cases about vt_threads see a fresh engine.
  let engine: Promise<Engine> | undefined;
  runCases('mt', () => (engine ??= loadThreadedRuntime().then((module) => threadedEngine(module as ThreadedModule, 0))));
});
if (threadedMissing) console.log(`Skipping threaded build cases: ${threadedMissing}`);
