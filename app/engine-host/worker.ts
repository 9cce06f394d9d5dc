// The engine host worker: runs the engine off the page's thread. The client posts
// { id, req }; the host answers { id, res } (and { id, progress } for long AI work).
import { EngineHost } from './host';
import { loadEngine, servedFiles } from './loading';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const channel = new BroadcastChannel(scope.name);

/** While the engine starts: fails the threaded start. */
let failStart: ((error: Error) => void) | null = null;

const host = new EngineHost(async (engineHost) => {
  const threadFailure = new Promise<never>((_, reject) => (failStart = reject));
  try {
    return await loadEngine({
      files: servedFiles(scope.location.href),
      errors: engineHost.errors,
      onAbort: (what) => threadTrouble(String(what)),
      channelName: scope.name,
      threadFailure,
      hardwareConcurrency: navigator.hardwareConcurrency,
    });
  } finally {
    failStart = null;
  }
}, channel);

/**
 * Trouble in the threaded runtime outside a call (a thread worker's error, an abort): while
 * the engine starts it makes the host fall back to one thread, afterwards the engine is dead.
 * During a request the request's own failure reports it.
 */
function threadTrouble(text: string): void {
  if (host.busy) return;
  if (failStart) failStart(new Error(text || "a thread's worker didn't start"));
  else host.die(host.errors.value.trim() || text || 'a thread of the engine stopped');
}

// A failing thread worker of the threaded runtime surfaces here as an uncaught error.
scope.addEventListener('error', (event) => {
  event.preventDefault();
  const error = event.error as { message?: string } | undefined;
  threadTrouble(error?.message || event.message);
});

scope.onmessage = async (event: MessageEvent<{ id: number; req: { kind: string } }>) => {
  const { id, req } = event.data;
  const { res, transfer } = await host.handle(req);
  scope.postMessage({ id, res }, transfer);
};
