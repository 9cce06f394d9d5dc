// What the engine writes to its error stream during one request: the panic text of a
// trap, shown to the user in place of the bare runtime error.
export class ErrorText {
  private text = '';

  append(piece: string): void {
    this.text += piece;
  }

  /** Appends one line, as the threaded runtime hands its error output line by line. */
  appendLine(line: string): void {
    this.text += line + '\n';
  }

  clear(): void {
    this.text = '';
  }

  get value(): string {
    return this.text;
  }
}
