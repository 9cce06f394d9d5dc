import { describe, expect, it } from 'vitest';
import { relayingLocateFile } from '../thread-relay';

describe('thread relay', () => {
  const locate = relayingLocateFile('veltrane-engine-1234');

  it('starts the thread script through the relay file beside it, naming script and channel', () => {
    const relay = new URL(locate('engine-mt.worker.js', 'https://app.test/guide/'));
    expect(relay.origin + relay.pathname).toBe('https://app.test/guide/engine-thread.js');
    expect(relay.searchParams.get('script')).toBe('https://app.test/guide/engine-mt.worker.js');
    expect(relay.searchParams.get('channel')).toBe('veltrane-engine-1234');
  });

  it('finds every other file beside the loader', () => {
    expect(locate('engine-mt.wasm', 'https://app.test/guide/')).toBe('https://app.test/guide/engine-mt.wasm');
  });
});
