import { describe, expect, it } from 'vitest';
import { createViewRequests, type ViewAnswer, type ViewFailure } from '../view-requests';

/** A fake engine whose answers the test releases one by one. */
function fakeEngine() {
  const calls: { key: string; resolve: (v: string) => void; reject: (e: Error) => void }[] = [];
  const start = (key: string) => () => new Promise<string>((resolve, reject) => calls.push({ key, resolve, reject }));
  return { calls, start };
}

function setup() {
  const engine = fakeEngine();
  const answers: ViewAnswer<string>[] = [];
  const failures: ViewFailure[] = [];
  const requests = createViewRequests<string>({ onAnswer: (a) => answers.push(a), onFailure: (f) => failures.push(f) });
  const want = (key: string) => requests.want(key, engine.start(key));
  return { engine, answers, failures, requests, want };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the image requests of a view', () => {
  it('keeps one request in flight and runs only the newest wish after it', async () => {
    const { engine, answers, want, requests } = setup();
    want('a');
    want('b');
    want('c');
    want('d');
    expect(engine.calls.map((c) => c.key)).toEqual(['a']);
    expect(requests.inFlight()).toBe('a');
    engine.calls[0].resolve('image a');
    await flush();
    expect(engine.calls.map((c) => c.key)).toEqual(['a', 'd']);
    expect(answers).toEqual([{ key: 'a', value: 'image a', current: false }]);
    engine.calls[1].resolve('image d');
    await flush();
    expect(answers[1]).toEqual({ key: 'd', value: 'image d', current: true });
    expect(requests.inFlight()).toBeNull();
  });

  it('does not ask again for the key in flight, and drops a waiting wish that the key in flight answers', async () => {
    const { engine, answers, want } = setup();
    want('a');
    want('b');
    want('a');
    engine.calls[0].resolve('image a');
    await flush();
    expect(engine.calls).toHaveLength(1);
    expect(answers).toEqual([{ key: 'a', value: 'image a', current: true }]);
  });

  it('reports a failure with its key and goes on with the waiting wish', async () => {
    const { engine, failures, answers, want } = setup();
    want('a');
    want('b');
    engine.calls[0].reject(new Error('Open a CBCT first.'));
    await flush();
    expect(failures).toHaveLength(1);
    expect(failures[0]).toMatchObject({ key: 'a', current: false });
    expect((failures[0].error as Error).message).toBe('Open a CBCT first.');
    engine.calls[1].resolve('image b');
    await flush();
    expect(answers).toEqual([{ key: 'b', value: 'image b', current: true }]);
  });

  it('reports a request that throws before it starts as a failure of the wanted key', async () => {
    const { failures, requests } = setup();
    requests.want('a', () => {
      throw new Error('no engine');
    });
    await flush();
    expect(failures).toMatchObject([{ key: 'a', current: true }]);
    expect(requests.inFlight()).toBeNull();
  });

  it('tells nothing more once stopped', async () => {
    const { engine, answers, want, requests } = setup();
    want('a');
    want('b');
    requests.stop();
    engine.calls[0].resolve('image a');
    await flush();
    want('c');
    expect(answers).toEqual([]);
    expect(engine.calls).toHaveLength(1);
  });
});
