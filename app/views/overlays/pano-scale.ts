// The panoramic view's scale band: 30 pixels at the bottom with a tick every millimetre of arc,
// 9 pixels high with the millimetre number every 10 mm, else 5 pixels.

import type { OverlayScene } from '../overlay-scene';

export const SCALE_BAND_PX = 30;
const LABEL_EVERY_MM = 10;
const MAJOR_TICK_PX = 9;
const MINOR_TICK_PX = 5;
const LABEL_FONT = '16px sans-serif';
const BAND_FILL = 'rgba(0, 0, 0, 0.45)';
const SCALE_COLOUR = '#e5e7eb';

export interface Tick {
  x: number;
  length: number;
  label: string | null;
}

/** The ticks of whole millimetres from `from` to `to` (arc positions), placed by xOf. */
export function scaleTicks(xOf: (s: number) => number, from: number, to: number): Tick[] {
  const ticks: Tick[] = [];
  for (let s = Math.ceil(from - 1e-9); s <= to + 1e-9; s++) {
    const major = s % LABEL_EVERY_MM === 0;
    ticks.push({ x: xOf(s), length: major ? MAJOR_TICK_PX : MINOR_TICK_PX, label: major ? String(s) : null });
  }
  return ticks;
}

/** The arc positions shown across the pane, within the curve; null when none are. */
export function visibleArc(scene: OverlayScene): [number, number] | null {
  const [a0, , a1] = scene.frame.extent;
  const left = scene.fromPixel(0, 0)[0];
  const right = scene.fromPixel(scene.width, 0)[0];
  const from = Math.max(Math.min(left, right), a0);
  const to = Math.min(Math.max(left, right), a1);
  return to >= from ? [from, to] : null;
}

export function drawScale(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  const top = scene.height - SCALE_BAND_PX;
  ctx.fillStyle = BAND_FILL;
  ctx.fillRect(0, top, scene.width, SCALE_BAND_PX);
  const arc = visibleArc(scene);
  if (!arc) return;
  const middle = (scene.frame.extent[1] + scene.frame.extent[3]) / 2;
  const ticks = scaleTicks((s) => scene.toPixel(s, middle)[0], arc[0], arc[1]);
  ctx.strokeStyle = SCALE_COLOUR;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const tick of ticks) {
    ctx.moveTo(tick.x, top);
    ctx.lineTo(tick.x, top + tick.length);
  }
  ctx.stroke();
  ctx.fillStyle = SCALE_COLOUR;
  ctx.font = LABEL_FONT;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const tick of ticks) {
    if (tick.label === null) continue;
    const half = ctx.measureText(tick.label).width / 2;
    ctx.fillText(tick.label, Math.min(Math.max(tick.x, half), scene.width - half), top + MAJOR_TICK_PX);
  }
}
