// The window tool's drag on the 3D view: from the transfer function's window at the press and the pointer's
// travel since, the window to show (width falls 10 per pixel to the right, level rises 10 per pixel down).

import { type Window, draggedWindow } from './transfer';

export class WindowDrag {
  private start: { x: number; y: number; window: Window } | null = null;

  get active(): boolean {
    return this.start !== null;
  }

  /** Starts a drag at a pointer position; a transfer function without a window cannot be dragged. */
  begin(x: number, y: number, window: Window | null): boolean {
    this.start = window ? { x, y, window } : null;
    return this.start !== null;
  }

  /** The window for the pointer now at (x, y), or null outside a drag. */
  move(x: number, y: number): Window | null {
    if (!this.start) return null;
    return draggedWindow(this.start.window, x - this.start.x, y - this.start.y);
  }

  end(): void {
    this.start = null;
  }
}
