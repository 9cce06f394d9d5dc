// The shape of the request table: one handler per request kind.
import type { Calls } from '../calls';
import type { Generation } from '../generation';
import type { Req } from './fields';

/** What a handler may use besides the engine's exports. */
export interface HostContext {
  generation: Generation;
  /** Whether the engine died while asynchronous work waited. */
  dead(): boolean;
}

export type Handler = (calls: Calls, req: Req, host: HostContext) => unknown;

export type RequestTable = Record<string, Handler>;
