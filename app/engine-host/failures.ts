// The failures a request can end in, and the text the page is given for each.

/** The engine answered -1: its message, for the clinician, unchanged. */
export class EngineFailure extends Error {
  constructor(message: string, readonly code = -1) {
    super(message);
    this.name = 'EngineFailure';
  }
}

/** A check the host makes before calling the engine failed. */
export class HostFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostFailure';
  }
}

/** The loaded engine lacks an operation a request needs. */
export function missingOperation(name: string): HostFailure {
  return new HostFailure(`This engine can't do that yet: it has no ${name} operation.`);
}

export const SILENT_FAILURE =
  "The browser stopped this step without saying why: this computer may be short of memory or disk space.";

/** A trap or the engine's exit: the instance can no longer be trusted. */
export function isTrap(error: unknown): boolean {
  return error instanceof WebAssembly.RuntimeError;
}

/** The error an engine's exit becomes, so that it is treated like a trap. */
export function exitTrap(code: number): WebAssembly.RuntimeError {
  return new WebAssembly.RuntimeError(`The engine exited (code ${code}).`);
}

/** The text a failed request answers with: the engine's own words first. */
export function failureText(error: unknown, captured: string): string {
  const said = captured.trim();
  if (said) return said;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || SILENT_FAILURE;
}
