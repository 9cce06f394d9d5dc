// Drawing a sculpt outline over the 3D view: a see-through canvas laid over the view's canvas takes the
// pointer (the view does not turn meanwhile), draws the outline while it is dragged and, when the button is
// let go, hands its points (CSS pixels from the canvas's top-left corner) to the caller. Escape gives up.

export type Outline = [number, number][];

export interface Lasso {
  /** Takes the overlay away; nothing more is handed over. */
  stop(): void;
}

function overlayOver(target: HTMLCanvasElement): HTMLCanvasElement {
  const overlay = Object.assign(document.createElement('canvas'), { className: 'voi-lasso' });
  Object.assign(overlay.style, {
    position: 'absolute', left: `${target.offsetLeft}px`, top: `${target.offsetTop}px`,
    width: `${target.clientWidth}px`, height: `${target.clientHeight}px`, cursor: 'crosshair', zIndex: '2',
  });
  Object.assign(overlay, { width: target.clientWidth, height: target.clientHeight });
  target.parentElement!.append(overlay);
  return overlay;
}

function drawOutline(overlay: HTMLCanvasElement, outline: Outline): void {
  const ctx = overlay.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, overlay.width, overlay.height);
  if (outline.length < 2) return;
  ctx.strokeStyle = '#facc15';
  ctx.fillStyle = 'rgba(250, 204, 21, 0.15)';
  ctx.lineWidth = 2;
  ctx.beginPath();
  outline.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
  ctx.closePath();
  ctx.fill();
  ctx.stroke();
}

/** Lets the user draw one outline over `target`; `done` gets it (three points or more), `cancelled` an Escape. */
export function drawLasso(target: HTMLCanvasElement, done: (outline: Outline) => void, cancelled: () => void): Lasso {
  const overlay = overlayOver(target);
  let outline: Outline | null = null;
  const at = (event: PointerEvent): [number, number] => {
    const box = overlay.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  };
  const stop = () => {
    window.removeEventListener('keydown', escape, { capture: true });
    overlay.remove();
  };
  const escape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    stop();
    cancelled();
  };
  overlay.addEventListener('pointerdown', (event) => {
    overlay.setPointerCapture(event.pointerId);
    outline = [at(event)];
  });
  overlay.addEventListener('pointermove', (event) => {
    if (!outline) return;
    outline.push(at(event));
    drawOutline(overlay, outline);
  });
  overlay.addEventListener('pointerup', () => {
    const drawn = outline;
    outline = null;
    drawOutline(overlay, []);
    if (!drawn || drawn.length < 3) return;
    stop();
    done(drawn);
  });
  window.addEventListener('keydown', escape, { capture: true });
  return { stop };
}
