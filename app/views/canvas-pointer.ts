// The pointer on the 3D view's canvas for the tools working on it: presses and moves heard before the
// view's own turning (so that a tool can keep a press to itself), releases after it.

export interface PointerHandlers {
  down(event: PointerEvent): void;
  move(event: PointerEvent): void;
  up(event: PointerEvent): void;
}

/** Listens to the canvas; answers the function that stops listening. */
export function listenToPointer(canvas: HTMLCanvasElement, { down, move, up }: PointerHandlers): () => void {
  canvas.addEventListener('pointerdown', down, { capture: true });
  canvas.addEventListener('pointermove', move, { capture: true });
  canvas.addEventListener('pointerup', up);
  return () => {
    canvas.removeEventListener('pointerdown', down, { capture: true });
    canvas.removeEventListener('pointermove', move, { capture: true });
    canvas.removeEventListener('pointerup', up);
  };
}
