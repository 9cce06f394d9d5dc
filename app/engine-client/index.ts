// The planning application's gateway to the engine: the host worker is started once,
// when this module is first evaluated, and lives as long as the page.
import { EngineClient, type ProgressCallback, type Request } from './client';
import { meshEditsFor } from './mesh-edits';
import { engineOpsFor } from './ops';

export type { Progress, ProgressCallback, Request } from './client';
export type { EngineOps } from './ops';
export type { MeshEdits } from './mesh-edits';

const workerName = `veltrane-engine-${crypto.randomUUID()}`;
const worker = new Worker(new URL('../engine-host/worker.ts', import.meta.url), { type: 'module', name: workerName });
const client = new EngineClient(worker, new BroadcastChannel(workerName));

/** Sends one request to the engine host; resolves with its value. */
export function call<T = unknown>(req: Request, transfer: Transferable[] = [], progress?: ProgressCallback): Promise<T> {
  return client.call<T>(req, transfer, progress);
}

/** The engine epoch: advanced by every reset; engine object ids of another epoch are stale. */
export function engineEpoch(): number {
  return client.epoch;
}

export const engineOps = engineOpsFor(client);
export const meshEdits = meshEditsFor(client);
