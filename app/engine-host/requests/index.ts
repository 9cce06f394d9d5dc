// Every request kind the engine host answers, by kind.
import { aiRequests } from './ai';
import { meshEditRequests } from './mesh-edits';
import { objectRequests } from './objects';
import type { RequestTable } from './table';
import { viewRequests } from './views';
import { volumeRequests } from './volume';

export { ASYNC_KINDS } from './ai';
export type { Handler, HostContext, RequestTable } from './table';

/** Which build runs, so the page can say so. */
const diagnosticRequests: RequestTable = {
  engineBuild: (calls) => ({ threaded: calls.engine.threaded, threads: calls.engine.threads }),
};

export const requests: RequestTable = {
  ...diagnosticRequests,
  ...volumeRequests,
  ...viewRequests,
  ...objectRequests,
  ...meshEditRequests,
  ...aiRequests,
};
