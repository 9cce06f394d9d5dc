// Image requests of one view, kept up with the mouse: at most one request is in flight, and while it
// runs only the newest wanted image waits behind it (a newer wish replaces the waiting one).
//
// Every answer is handed on, marked `current` when its key is still the one wanted. Answers arrive in
// the order their requests started, so an answer that arrives is always newer than any drawn before it:
// drawing a stale answer while the wanted one is still on its way keeps the image following the pointer.

export interface ViewAnswer<T> {
  key: string;
  value: T;
  /** The key is still the one wanted. */
  current: boolean;
}

export interface ViewFailure {
  key: string;
  error: unknown;
  current: boolean;
}

export interface ViewRequestsOptions<T> {
  onAnswer(answer: ViewAnswer<T>): void;
  onFailure(failure: ViewFailure): void;
}

export interface ViewRequests<T> {
  /** Asks for the image of `key`; `start` begins the request when it is its turn. */
  want(key: string, start: () => Promise<T>): void;
  /** The key of the request in flight, if any. */
  inFlight(): string | null;
  /** Stops asking: the waiting wish is dropped and answers still to come are ignored. */
  stop(): void;
}

interface Wish<T> {
  key: string;
  start: () => Promise<T>;
}

export function createViewRequests<T>(options: ViewRequestsOptions<T>): ViewRequests<T> {
  let running: string | null = null;
  let waiting: Wish<T> | null = null;
  let wanted: string | null = null;
  let stopped = false;

  const launch = (wish: Wish<T>) => {
    running = wish.key;
    let promise: Promise<T>;
    try {
      promise = wish.start();
    } catch (error) {
      promise = Promise.reject(error);
    }
    promise.then(
      (value) => settle(() => options.onAnswer({ key: wish.key, value, current: wish.key === wanted })),
      (error: unknown) => settle(() => options.onFailure({ key: wish.key, error, current: wish.key === wanted })),
    );
  };

  const settle = (tell: () => void) => {
    running = null;
    if (stopped) return;
    tell();
    const next = waiting;
    waiting = null;
    if (next && !stopped) launch(next);
  };

  return {
    want(key, start) {
      if (stopped) return;
      wanted = key;
      if (running === null) launch({ key, start });
      else if (running === key) waiting = null;
      else waiting = { key, start };
    },
    inFlight: () => running,
    stop() {
      stopped = true;
      waiting = null;
    },
  };
}
