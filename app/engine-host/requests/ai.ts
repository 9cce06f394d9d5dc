// AI requests. Cancelling forgets the engine's AI run; the others drive the GPU runtime
// and the cloud exchange, which this build of the host does not carry yet.
import { missingOperation } from '../failures';
import type { RequestTable } from './table';

const unavailable = (kind: string) => () => {
  throw missingOperation(kind);
};

/** Kinds that run asynchronously: they yield at their awaits and watch the generation. */
export const ASYNC_KINDS = new Set(['aiSupport', 'aiSegment', 'aiExport', 'aiInstall']);

export const aiRequests: RequestTable = {
  aiCancel: (calls) => {
    calls.run('vt_ai_forget');
    return null;
  },
  aiSupport: unavailable('aiSupport'),
  aiSegment: unavailable('aiSegment'),
  aiInput: unavailable('aiInput'),
  aiExport: unavailable('aiExport'),
  aiInstall: unavailable('aiInstall'),
};
