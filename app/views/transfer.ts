// The transfer function of the 3D view: its 256-entry colour and opacity table, its grey window, the
// shading presets and the window/level edit that moves its interior points.

import type { TransferFunction, TransferPoint } from '../store/state';

/** The grey range the byte volume covers: byte 0 is GREY_LO, byte 255 is GREY_HI. */
export const GREY_LO = -1024;
export const GREY_HI = 3071;
export const GREY_SPAN = GREY_HI - GREY_LO;

/** A grey value as a texture value 0 … 1 of the byte volume. */
export const greyToTexture = (grey: number): number => (grey - GREY_LO) / GREY_SPAN;

export const TABLE_ENTRIES = 256;

/** The 256 RGBA entries (8 bits each) of a transfer function; entry e stands for grey −1024 + 4095 × e / 255. */
export function transferTable(points: readonly TransferPoint[]): Uint8Array {
  const sorted = [...points].sort((a, b) => a.hu - b.hu);
  const table = new Uint8Array(TABLE_ENTRIES * 4);
  for (let e = 0; e < TABLE_ENTRIES; e++) {
    const grey = GREY_LO + (GREY_SPAN * e) / 255;
    const [r, g, b, a] = entryAt(sorted, grey);
    table.set([r, g, b, a].map((value) => Math.round(value * 255)), e * 4);
  }
  return table;
}

function entryAt(sorted: readonly TransferPoint[], grey: number): [number, number, number, number] {
  const above = sorted.findIndex((point) => point.hu >= grey);
  if (above < 0) {
    const last = sorted[sorted.length - 1];
    return [...last.rgb, last.alpha];
  }
  const point = sorted[above];
  if (above === 0) return [...point.rgb, grey === point.hu ? point.alpha : 0];
  const before = sorted[above - 1];
  const f = (grey - before.hu) / Math.max(point.hu - before.hu, 1e-6);
  const mix = (a: number, b: number) => a + (b - a) * f;
  return [mix(before.rgb[0], point.rgb[0]), mix(before.rgb[1], point.rgb[1]), mix(before.rgb[2], point.rgb[2]),
    mix(before.alpha, point.alpha)];
}

export interface Window {
  width: number;
  level: number;
}

/** The window the interior points span (all but the first and last), or null when there are none. */
export function transferWindow(points: readonly TransferPoint[]): Window | null {
  if (points.length < 3) return null;
  const greys = points.slice(1, -1).map((point) => point.hu);
  const lo = Math.min(...greys);
  const hi = Math.max(...greys);
  return { width: hi - lo, level: (lo + hi) / 2 };
}

export const MIP_GREYS: [number, number] = [200, 2600];
export const PLAIN_GREYS: [number, number] = [-900, 700];

/** The grey window MIP and X-ray images are shown in, as texture values [low, high]. */
export function greyWindow(tf: TransferFunction): [number, number] {
  const window = transferWindow(tf.points);
  const greys: [number, number] = window && window.width > 0
    ? [window.level - window.width / 2, window.level + window.width / 2]
    : tf.mode === 'mip' ? MIP_GREYS : PLAIN_GREYS;
  return [greyToTexture(greys[0]), greyToTexture(greys[1])];
}

/** The ray caster's mode number: 0 composite, 1 MIP, 2 X-ray. */
export const modeNumber = (mode: string): number => (mode === 'mip' ? 1 : mode === 'xray' ? 2 : 0);

/** Shading as colour × (a + b × l) + c × l^k, with l the facing of the surface towards the viewer. */
export const SHADING_PRESETS: Record<string, [number, number, number, number] | null> = {
  none: null,
  bright: [0, 1, 0.5, 64],
  dark: [0, 1, 0, 1],
  shining: [0, 1, 0.35, 384],
};

export const WIDTH_RANGE: [number, number] = [1, 30000];
export const LEVEL_RANGE: [number, number] = [-30000, 30000];

const clamp = (value: number, lo: number, hi: number) => Math.min(Math.max(value, lo), hi);

/**
 * Moves the interior points so that they span width `width` around level `level`, keeping their
 * proportions and staying inside the first and last points' greys; the template name is cleared.
 */
export function withWindow(tf: TransferFunction, width: number, level: number): TransferFunction {
  const current = transferWindow(tf.points);
  const edited = { ...tf, template: null };
  if (!current) return edited;
  const first = tf.points[0].hu;
  const last = tf.points[tf.points.length - 1].hu;
  const centre = clamp(level, first + 0.5, last - 0.5);
  const span = Math.max(1, Math.min(width, 2 * (centre - first), 2 * (last - centre)));
  const start = current.level - current.width / 2;
  const moved = (hu: number) => (current.width === 0 ? centre : centre - span / 2 + ((hu - start) * span) / current.width);
  const points = tf.points.map((point, i) =>
    i === 0 || i === tf.points.length - 1 ? point : { ...point, hu: moved(point.hu) });
  return { ...edited, points };
}

/** The window a drag with the window tool gives, from the window at its start and the pixels moved. */
export function draggedWindow(start: Window, dx: number, dy: number): Window {
  return {
    width: clamp(start.width - 10 * dx, WIDTH_RANGE[0], WIDTH_RANGE[1]),
    level: clamp(start.level + 10 * dy, LEVEL_RANGE[0], LEVEL_RANGE[1]),
  };
}
