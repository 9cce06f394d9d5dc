import { describe, expect, it } from 'vitest';
import { type ChannelLike, EngineClient, stoppedMessage, type WorkerLike } from '../client';
import { meshEditsFor, NO_MESH } from '../mesh-edits';
import { engineOpsFor } from '../ops';

/** A worker that records what it was sent and lets the test answer. */
class FakeWorker implements WorkerLike {
  readonly sent: { message: any; transfer: Transferable[] }[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;

  postMessage(message: unknown, transfer: Transferable[]): void {
    this.sent.push({ message, transfer });
  }

  terminate(): void {
    this.terminated = true;
  }

  reply(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }

  fail(message?: string): void {
    this.onerror?.({ message } as ErrorEvent);
  }
}

class FakeChannel implements ChannelLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  closed = false;

  close(): void {
    this.closed = true;
  }

  announce(text: string): void {
    this.onmessage?.({ data: text } as MessageEvent);
  }
}

function setUp() {
  const worker = new FakeWorker();
  const channel = new FakeChannel();
  const client = new EngineClient(worker, channel);
  return { worker, channel, client };
}

const settle = (promise: Promise<unknown>) => promise.then((value) => ({ value }), (error: Error) => ({ error: error.message }));

describe('the engine client', () => {
  it('numbers requests n, n + 1 and answers each caller with its own reply', async () => {
    const { worker, client } = setUp();
    const first = client.call({ kind: 'histogram' });
    const second = client.call({ kind: 'buildVolume' });
    expect(worker.sent.map((sent) => sent.message)).toEqual([
      { id: 0, req: { kind: 'histogram' } }, { id: 1, req: { kind: 'buildVolume' } },
    ]);
    worker.reply({ id: 1, res: { ok: false, error: 'Open a CBCT first.' } });
    worker.reply({ id: 0, res: { ok: true, value: [1, 2] } });
    expect(await settle(first)).toEqual({ value: [1, 2] });
    expect(await settle(second)).toEqual({ error: 'Open a CBCT first.' });
  });

  it('passes progress to the callback, ignores it without one, and ignores replies to unknown numbers', async () => {
    const { worker, client } = setUp();
    const seen: unknown[] = [];
    const withCallback = client.call({ kind: 'aiSegment' }, [], (progress) => seen.push(progress));
    const without = client.call({ kind: 'aiExport' });
    worker.reply({ id: 0, progress: { pass: 1, done: 1, total: 4 } });
    worker.reply({ id: 1, progress: { pass: 0, done: 10, total: 20 } });
    worker.reply({ id: 7, res: { ok: true, value: 'stray' } });
    worker.reply({ id: 1, res: { ok: true, value: 'exported' } });
    worker.reply({ id: 0, res: { ok: true, value: null } });
    expect(seen).toEqual([{ pass: 1, done: 1, total: 4 }]);
    expect(await settle(without)).toEqual({ value: 'exported' });
    expect(await settle(withCallback)).toEqual({ value: null });
  });

  it('after the channel announces a trap, rejects every pending request and every new one without posting it', async () => {
    const { worker, channel, client } = setUp();
    const pending = [client.call({ kind: 'slice' }), client.call({ kind: 'arch' })];
    channel.announce('unreachable');
    const stopped = stoppedMessage('unreachable');
    expect(stopped).toBe('The engine stopped (unreachable). Reload the page to open the case again.');
    expect(await Promise.all(pending.map(settle))).toEqual([{ error: stopped }, { error: stopped }]);
    expect(worker.terminated).toBe(true);
    expect(await settle(client.call({ kind: 'reset' }))).toEqual({ error: stopped });
    expect(worker.sent).toHaveLength(2);
    worker.fail('later error');
    expect(client.stoppedText).toBe(stopped);
  });

  it("stops on the worker's error event, saying the worker didn't load when it gives no message", async () => {
    const { worker, client } = setUp();
    const pending = client.call({ kind: 'reset' });
    worker.fail();
    expect(await settle(pending)).toEqual({ error: stoppedMessage("its worker didn't load") });
  });
});

describe('engine operations', () => {
  it('advances the epoch on reset, and transfers the buffers it hands over', () => {
    const { worker, client } = setUp();
    const ops = engineOpsFor(client);
    const before = client.epoch;
    void ops.reset();
    expect(client.epoch).toBe(before + 1);
    const heads = [new ArrayBuffer(8), new ArrayBuffer(16)];
    void ops.dicomHeaders(heads);
    expect(worker.sent[1].transfer).toEqual(heads);
    const file = new ArrayBuffer(4);
    const rgba = new Uint8Array(16);
    void ops.addMesh(file, { rgba, width: 2, height: 2 });
    expect(worker.sent[2].transfer).toEqual([file, rgba.buffer]);
  });

  it('fills in the defaults the application relies on', () => {
    const { worker, client } = setUp();
    const ops = engineOpsFor(client);
    const frame = { center: [0, 0, 0], u: [1, 0, 0], v: [0, 1, 0], pixelMm: 0.3 };
    void ops.slice(frame, 64, 32, { center: 400, width: 2000 });
    void ops.arch(true);
    void ops.editVolume({ kind: 'flipZ' });
    void ops.crown(11, 'triangular');
    expect(worker.sent.map((sent) => sent.message.req)).toEqual([
      { kind: 'slice', frame, width: 64, height: 32, window: { center: 400, width: 2000 }, thickness: 0, mode: 0 },
      { kind: 'arch', maxilla: true, threshold: 1500 },
      { kind: 'flipZ', keep: true, start: false },
      { kind: 'crown', fdi: 11, shape: 2 },
    ]);
  });
});

describe('mesh edits', () => {
  it('resolves null when freeing an object the engine no longer knows', async () => {
    const { worker, client } = setUp();
    const freed = meshEditsFor(client).free(42);
    expect(worker.sent[0].message.req).toEqual({ kind: 'meshEdit', edit: { op: 'free', id: 42 } });
    worker.reply({ id: 0, res: { ok: false, error: 'Unknown object.' } });
    expect(await freed).toBeNull();
  });

  it('answers the first object, the cut part only when one came back, and fails on an empty answer', async () => {
    const { worker, client } = setUp();
    const edits = meshEditsFor(client);
    const kept = { id: 5, mesh: {} };
    const cutPart = { id: 6, mesh: {} };
    const remeshed = edits.remesh(1);
    const cutOnce = edits.cutBrush(1, new Uint8Array(3), { closeHole: true });
    const cutTwice = edits.cutSpline(1, [[0, 0, 0]], { saveCutPart: true });
    const empty = edits.simplify(1);
    worker.reply({ id: 0, res: { ok: true, value: [kept] } });
    worker.reply({ id: 1, res: { ok: true, value: [kept] } });
    worker.reply({ id: 2, res: { ok: true, value: [kept, cutPart] } });
    worker.reply({ id: 3, res: { ok: true, value: [] } });
    expect(await remeshed).toEqual(kept);
    expect(await cutOnce).toEqual({ kept });
    expect(await cutTwice).toEqual({ kept, cutPart });
    expect(await settle(empty)).toEqual({ error: NO_MESH });
    expect(worker.sent[2].message.req.edit).toMatchObject({ straighten: true, smoothStrength: 5, smoothDistance: 1 });
    expect(worker.sent[3].message.req.edit).toEqual({ op: 'simplify', id: 1, strength: 30 });
  });
});
