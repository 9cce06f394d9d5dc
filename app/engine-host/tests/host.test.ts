import { existsSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Engine } from '../engine';
import { SILENT_FAILURE } from '../failures';
import { EngineHost, type Result } from '../host';
import { startSingle } from '../loading';
import { answer, meshListAnswer, triangle } from '../../testing/answers';
import { loadSingle, missingBuild, singleBuild } from '../../testing/builds';
import { FakeEngine } from '../../testing/fake-engine';
import { trappingEngine } from '../../testing/wasm-module';

/** A host over the given engine, with the messages it announces. */
function hostOver(engine: (host: EngineHost) => Promise<Engine>) {
  const announced: string[] = [];
  let loads = 0;
  const host = new EngineHost((self) => {
    loads += 1;
    return engine(self);
  }, { postMessage: (text) => void announced.push(text) });
  const ask = async (req: { kind: string; [field: string]: unknown }): Promise<Result> => (await host.handle(req)).res;
  return { host, announced, ask, loads: () => loads };
}

const failure = (error: string): Result => ({ ok: false, error });

describe('a dying engine', () => {
  it('fails the trapping request, announces it once and fails every later request without the engine', async () => {
    const { ask, announced, host } = hostOver(() => startSingle(trappingEngine(), host.errors));
    expect(await ask({ kind: 'histogram' })).toEqual(failure('unreachable'));
    expect(announced).toEqual(['unreachable']);
    expect(await ask({ kind: 'reset' })).toEqual(failure('unreachable'));
    expect(await ask({ kind: 'flipZ' })).toEqual(failure('unreachable'));
    expect(announced).toHaveLength(1);
  });

  it("turns the engine's exit into a trap with its code", async () => {
    const { ask, announced, host } = hostOver(() => startSingle(trappingEngine(3), host.errors));
    expect(await ask({ kind: 'flipZ' })).toEqual(failure('The engine exited (code 3).'));
    expect(announced).toEqual(['The engine exited (code 3).']);
  });

  it("answers with the engine's own panic text when it wrote one", async () => {
    const { ask, announced, host } = hostOver(async (self) => new FakeEngine({
      vt_histogram: () => {
        self.errors.append('panicked: index out of range\n');
        throw new WebAssembly.RuntimeError('unreachable');
      },
    }));
    expect(await ask({ kind: 'histogram' })).toEqual(failure('panicked: index out of range'));
    expect(announced).toEqual(['panicked: index out of range']);
    void host;
  });

  it('says the browser stopped the step when a failure carries no text, without declaring the engine dead', async () => {
    const { ask, announced } = hostOver(async () => new FakeEngine({
      vt_histogram: () => {
        throw new Error('');
      },
      vt_reset: () => 0,
    }));
    expect(await ask({ kind: 'histogram' })).toEqual(failure(SILENT_FAILURE));
    expect(announced).toEqual([]);
    expect(await ask({ kind: 'reset' })).toEqual({ ok: true, value: null });
  });
});

describe('loading', () => {
  it('loads once for requests sent before loading ends', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { ask, loads } = hostOver(async () => {
      await gate;
      return new FakeEngine({ vt_reset: () => 0 });
    });
    const first = ask({ kind: 'reset' });
    const second = ask({ kind: 'engineBuild' });
    release();
    expect(await Promise.all([first, second])).toEqual([
      { ok: true, value: null }, { ok: true, value: { threaded: false, threads: 1 } },
    ]);
    expect(loads()).toBe(1);
  });

  it('fails every request with the error of a load that failed', async () => {
    const { ask, announced } = hostOver(() => Promise.reject(new Error('engine.wasm: 404')));
    expect(await ask({ kind: 'reset' })).toEqual(failure('engine.wasm: 404'));
    expect(await ask({ kind: 'slice' })).toEqual(failure('engine.wasm: 404'));
    expect(announced).toEqual([]);
  });
});

describe('requests the host checks or shapes itself', () => {
  const engine = () => new FakeEngine({ vt_orient: () => 0, vt_reset: () => 0 });

  it.each([
    [{ kind: 'orient', turn: [1, 0, 0, 0, 1, 0, 0, 0] }, 'The new orientation needs its 3×3 turn.'],
    [{ kind: 'undercutMap', meshId: 0, params: new Array(19).fill(0) }, 'The undercut map needs its placement, direction and spacing.'],
    [{ kind: 'blockout', meshId: 0, params: new Array(31).fill(0) }, 'Generate Undercut needs all its settings.'],
    [{ kind: 'surfaceDistances', src: 0, dst: 1, srcMatrix: new Array(16).fill(0), dstMatrix: [] }, 'Both objects need their 4×4 placement.'],
    [{ kind: 'meshEdit', edit: { op: 'merge', ids: [1, 2], matrices: [new Array(16).fill(0)] } }, 'Each object needs its 4×4 placement.'],
    [{ kind: 'meshEdit', edit: { op: 'graft', id: 1, base: 2, matrix: new Array(12).fill(0) } }, 'The object needs its 4×4 placement.'],
    [{ kind: 'meshEdit', edit: { op: 'boolean', a: 1, b: 2, operation: 'merge', matrixA: [], matrixB: [] } }, 'Both objects need their 4×4 placement.'],
  ])('%o fails with the check message before calling the engine', async (req, message) => {
    const fake = engine();
    const { ask } = hostOver(async () => fake);
    expect(await ask(req)).toEqual(failure(message));
    expect(fake.log).toEqual([]);
  });

  it('advances the generation for a refused orientation even though the engine is not called', async () => {
    const { ask, host } = hostOver(async () => engine());
    const run = host.generation.begin();
    await ask({ kind: 'orient', turn: [1, 0, 0] });
    expect(host.generation.holds(run)).toBe(false);
  });

  it('names the operation the loaded engine lacks, and the request kind it does not know', async () => {
    const { ask } = hostOver(async () => engine());
    expect(await ask({ kind: 'histogram' })).toEqual(failure("This engine can't do that yet: it has no vt_histogram operation."));
    expect(await ask({ kind: 'aiSegment', model: new ArrayBuffer(4) })).toEqual(
      failure("This engine can't do that yet: it has no aiSegment operation."));
    expect(await ask({ kind: 'teleport' })).toEqual(failure('The engine has no request called teleport.'));
  });

  it('answers a guide with its first mesh, pieces and held sleeves, and refuses an empty one', async () => {
    const fake = new FakeEngine();
    let list = meshListAnswer([[3, triangle]], answer().u32(1, 2).raw([1, 0]).done());
    fake.define('vt_guide', () => {
      fake.answer(list);
      return 0;
    });
    const { ask } = hostOver(async () => fake);
    const req = { kind: 'guide', meshId: 2, region: new Uint8Array([1, 1, 0]), params: [1, 2] };
    const reply = await ask(req);
    expect(reply.ok && (reply.value as any).guide.id).toBe(3);
    expect(reply.ok && { pieces: (reply.value as any).pieces, held: (reply.value as any).held }).toEqual({ pieces: 1, held: [true, false] });
    list = meshListAnswer([], answer().u32(0, 0).done());
    expect(await ask(req)).toEqual(failure('The engine answered no guide.'));
  });

  it('packs the panoramic call: points record with its point count, then the settings and mode', async () => {
    const fake = new FakeEngine();
    const args: number[][] = [];
    fake.define('vt_panoramic', (...numbers) => {
      args.push(numbers);
      fake.answer(answer().f64(1, 1, 30).raw([5]).done());
      return 0;
    });
    const { ask } = hostOver(async () => fake);
    const reply = await ask({
      kind: 'panoramic', curve: { points: [[0, 0, 0], [1, 2, 3]], normal: [0, 0, 1] }, s0: 1, s1: 2, top: 3, heightMm: 4,
      pixelMm: 0.5, thickness: 6, offset: 7, mode: { xray: [0.25, 9] }, window: { center: 400, width: 2000 },
    });
    expect(reply).toEqual({ ok: true, value: { width: 1, height: 1, length: 30, pixels: new Uint8Array([5]) } });
    expect(args[0].slice(1)).toEqual([2, 0, 0, 1, 1, 2, 3, 4, 0.5, 6, 7, 3, 400, 2000, 0.25, 9]);
  });
});

const singleMissing = missingBuild(singleBuild);
if (singleMissing) console.log(`Skipping host tests on engine.wasm: ${singleMissing}`);

const testdata = process.env.VELTRANE_TESTDATA ?? '/work/shared/testdata';
const dicomFile = `${testdata}/dicom/wg04/data/dcmqi/paramaps/701-ADCb500/000011.dcm`;
const dicomMissing = singleMissing || (existsSync(dicomFile) ? '' : `test data absent: ${dicomFile}`);
if (dicomMissing && !singleMissing) console.log(`Skipping the header request on engine.wasm: ${dicomMissing}`);

describe.skipIf(dicomMissing)('on engine.wasm', () => {
  it('answers headers in order: a header, "more" for a short prefix, a header, null for a file that is no DICOM', async () => {
    const { ask, host } = hostOver(() => loadSingle(host.errors));
    const file = new Uint8Array(readFileSync(dicomFile));
    const heads = [file.slice(), file.slice(0, 200), file.slice(), new TextEncoder().encode('solid cube\nendsolid\n')];
    const reply = await ask({ kind: 'dicomHeaders', heads: heads.map((head) => head.buffer) });
    expect(reply.ok).toBe(true);
    const value = (reply as { value: unknown[] }).value;
    expect(value.map((one) => (one === null ? 'null' : typeof one === 'string' ? one : typeof one))).toEqual(
      ['object', 'more', 'object', 'null']);
    expect(value[0]).toEqual(value[2]);
  });
});
