// The threaded runtime's thread script, wrapped so that a pool thread failing after it
// started announces the failure on the engine's broadcast channel itself: the host
// thread may be waiting on that very thread and unable to say anything.

const THREAD_SCRIPT = /\.worker\.js$/;

/** Source of the wrapper around the thread script at `scriptUrl`. */
export function relaySource(scriptUrl: string, channelName: string): string {
  return `"use strict";
const channel = new BroadcastChannel(${JSON.stringify(channelName)});
let running = false;
self.addEventListener('message', (event) => { if (event.data && event.data.cmd === 'run') running = true; });
self.addEventListener('error', (event) => {
  if (!running) return;
  const error = event.error;
  channel.postMessage((error && error.message) || event.message || 'a thread of the engine stopped');
});
importScripts(${JSON.stringify(scriptUrl)});
`;
}

/** The runtime's `locateFile`: its thread script through the relay, other files beside the loader. */
export function relayingLocateFile(channelName: string) {
  return (path: string, prefix: string): string => {
    const url = new URL(path, prefix || self.location.href).href;
    if (!THREAD_SCRIPT.test(path)) return url;
    return URL.createObjectURL(new Blob([relaySource(url, channelName)], { type: 'text/javascript' }));
  };
}
