// The engine client: the page's single gateway to the engine host worker. It numbers
// every request, matches replies and progress to the waiting callers, and turns a dead
// engine into one clear message for every caller.

export interface Progress {
  pass: number;
  done: number;
  total: number;
}

export type ProgressCallback = (progress: Progress) => void;

/** A request: its kind and the kind's fields. */
export type Request = { kind: string; [field: string]: unknown };

interface Pending {
  resolve: (value: any) => void;
  reject: (error: Error) => void;
  progress?: ProgressCallback;
}

type Reply =
  | { id: number; res: { ok: true; value: unknown } | { ok: false; error: string } }
  | { id: number; progress: Progress };

/** What the client needs of the worker (a real Worker in the page, a fake in tests). */
export interface WorkerLike {
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

/** What the client needs of the broadcast channel named after the worker. */
export interface ChannelLike {
  onmessage: ((event: MessageEvent) => void) | null;
  close(): void;
}

export function stoppedMessage(reason: string): string {
  return `The engine stopped (${reason}). Reload the page to open the case again.`;
}

export class EngineClient {
  private readonly pending = new Map<number, Pending>();
  private nextNumber = 0;
  private stopped = '';
  private epochCount = 0;

  constructor(private readonly worker: WorkerLike, private readonly channel: ChannelLike) {
    worker.onmessage = (event) => this.receive(event.data as Reply);
    worker.onerror = (event) => this.stop(event?.message || "its worker didn't load");
    channel.onmessage = (event) => this.stop(String(event.data));
  }

  /** Sends a request; resolves with the reply's value or rejects with the engine's text. */
  call<T = unknown>(req: Request, transfer: Transferable[] = [], progress?: ProgressCallback): Promise<T> {
    if (this.stopped) return Promise.reject(new Error(this.stopped));
    const id = this.nextNumber++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve, reject, progress });
      this.worker.postMessage({ id, req }, transfer);
    });
  }

  /** Counts `reset` requests: engine object ids of an earlier epoch are stale. */
  get epoch(): number {
    return this.epochCount;
  }

  nextEpoch(): void {
    this.epochCount += 1;
  }

  /** The stopped message, or '' while the engine lives. */
  get stoppedText(): string {
    return this.stopped;
  }

  private receive(reply: Reply): void {
    const entry = this.pending.get(reply.id);
    if (!entry) return;
    if ('progress' in reply) {
      entry.progress?.(reply.progress);
      return;
    }
    this.pending.delete(reply.id);
    if (reply.res.ok) entry.resolve(reply.res.value);
    else entry.reject(new Error(reply.res.error));
  }

  private stop(reason: string): void {
    if (this.stopped) return;
    this.stopped = stoppedMessage(reason);
    this.worker.terminate();
    this.channel.close();
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const entry of waiting) entry.reject(new Error(this.stopped));
  }
}
