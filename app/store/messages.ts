// Messages shown to the user in the case's error line: sentences joined with one space, never twice.

/** The error line with `message` added, or unchanged when it already says it. */
export function joinMessage(current: string | null, message: string): string {
  if (current === null || current === '') return message;
  return current.includes(message) ? current : `${current} ${message}`;
}

/** The text of a thrown failure: engine and host failures carry the clinician's sentence unchanged. */
export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}
