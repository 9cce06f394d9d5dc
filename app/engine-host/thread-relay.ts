// The threaded runtime's thread script is started through engine-thread.js, which announces
// a pool thread failing after it started on the engine's broadcast channel.

const THREAD_SCRIPT = /\.worker\.js$/;
const RELAY_SCRIPT = 'engine-thread.js';

/** Address of the relay that loads the thread script at `scriptUrl`. */
export function relayUrl(scriptUrl: string, channelName: string): string {
  const relay = new URL(RELAY_SCRIPT, scriptUrl);
  relay.searchParams.set('script', scriptUrl);
  relay.searchParams.set('channel', channelName);
  return relay.href;
}

/** The runtime's `locateFile`: its thread script through the relay, other files beside the loader. */
export function relayingLocateFile(channelName: string) {
  return (path: string, prefix: string): string => {
    const url = new URL(path, prefix || self.location.href).href;
    return THREAD_SCRIPT.test(path) ? relayUrl(url, channelName) : url;
  };
}
