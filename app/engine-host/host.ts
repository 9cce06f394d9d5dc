// The engine host: loads the engine on the first request, answers requests one by one,
// and after a trap declares the engine dead, tells the page on the broadcast channel and
// fails every later request at once.
import { Calls } from './calls';
import type { Engine } from './engine';
import { ErrorText } from './error-text';
import { failureText, HostFailure, isTrap } from './failures';
import { Generation } from './generation';
import { ASYNC_KINDS, type HostContext, requests } from './requests';
import type { Req } from './requests/fields';
import { transfersOf } from './transfers';

export type Result = { ok: true; value: unknown } | { ok: false; error: string };

export interface Answer {
  res: Result;
  transfer: Transferable[];
}

/** Where a dying engine is announced. */
export interface Announcer {
  postMessage(text: string): void;
}

export class EngineHost implements HostContext {
  readonly generation = new Generation();
  readonly errors = new ErrorText();
  private loading: Promise<Calls> | null = null;
  private deadMessage = '';
  private calling = false;

  /** `load` runs once, on the first request; every request waits for the same load. */
  constructor(private readonly load: (host: EngineHost) => Promise<Engine>,
              private readonly channel: Announcer) {}

  dead(): boolean {
    return this.deadMessage !== '';
  }

  /** Whether an export call is running: its own failure then speaks for any trouble. */
  get busy(): boolean {
    return this.calling;
  }

  /** Answers one request. */
  async handle(req: Req): Promise<Answer> {
    try {
      const calls = await this.engine();
      if (this.dead()) return failed(this.deadMessage);
      this.errors.clear();
      const value = await this.dispatch(calls, req);
      return { res: { ok: true, value }, transfer: transfersOf(value) };
    } catch (error) {
      return failed(this.failure(error));
    } finally {
      this.calling = false;
    }
  }

  /** Declares the engine dead (a trap, or an abort in one of its threads) and says so on the channel. */
  die(reason: string): void {
    if (this.dead()) return;
    this.deadMessage = reason;
    this.channel.postMessage(reason);
  }

  private engine(): Promise<Calls> {
    this.loading ??= this.load(this).then((engine) => new Calls(engine));
    return this.loading;
  }

  private dispatch(calls: Calls, req: Req): unknown {
    const handler = Object.hasOwn(requests, req?.kind) ? requests[req.kind] : undefined;
    if (!handler) throw new HostFailure(`The engine has no request called ${String(req?.kind)}.`);
    if (!ASYNC_KINDS.has(req.kind)) this.generation.handling(req.kind);
    this.calling = true;
    return handler(calls, req, this);
  }

  private failure(error: unknown): string {
    const text = failureText(error, this.errors.value);
    if (isTrap(error)) {
      console.error('The engine stopped:', error);
      this.die(text);
    }
    return text;
  }
}

function failed(error: string): Answer {
  return { res: { ok: false, error }, transfer: [] };
}
