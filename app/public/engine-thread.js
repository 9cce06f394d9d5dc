// Starts one thread of the threaded engine: loads the runtime's thread script and, once the
// thread runs, announces a failure on the engine's broadcast channel itself, since the
// engine host may be waiting on this very thread and unable to say anything.
// A real file rather than a blob: URL, because cross-origin-isolated webviews refuse blob workers.
'use strict';
(function () {
  const params = new URL(self.location.href).searchParams;
  const script = new URL(params.get('script') || '', self.location.href);
  const channelName = params.get('channel') || '';
  // Only the runtime's own thread script, from this origin, is ever loaded.
  if (script.origin !== self.location.origin || !/\/engine-mt\.worker\.js$/.test(script.pathname)) {
    throw new Error('a thread of the engine was asked to load a foreign script');
  }
  const channel = new BroadcastChannel(channelName);
  let running = false;
  self.addEventListener('message', (event) => {
    if (event.data && event.data.cmd === 'run') running = true;
  });
  self.addEventListener('error', (event) => {
    if (!running) return;
    const error = event.error;
    channel.postMessage((error && error.message) || event.message || 'a thread of the engine stopped');
  });
  importScripts(script.href);
})();
