// Zoom and pan of a 2D view: how far a view is magnified over its fitted size and how far its centre is moved
// from the frame's centre (frame millimetres), kept per view in the case store's `zoom`, the zoom about the
// pointer that keeps the point under it in place, and the pan by a pointer drag.

import type { CaseState } from '../store/state';
import type { Extent, ViewKind } from './frames';
import type { Pixel } from './reference-lines';
import type { PaneFit, PaneRect } from './slice-pane-fit';

/** Magnification over the fitted view, and the shown centre's offset from the extent's centre in mm. */
export interface ViewZoom {
  factor: number;
  pan: [number, number];
}

export const FITTED: ViewZoom = { factor: 1, pan: [0, 0] };

/** The magnifications allowed, relative to the fitted view. */
export const ZOOM_RANGE: readonly [number, number] = [0.5, 16];

/** Pixels of wheel travel that double the magnification (a mouse notch is about 100). */
const PIXELS_PER_DOUBLING = 300;

/** Wheel delta in pixels for each `deltaMode` (pixels, lines, pages). */
const DELTA_MODE_PIXELS = [1, 40, 800];

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const isNumber = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/** The stored zoom of a view, the fitted view when it has none or what is stored is not a zoom. */
export function zoomOf(state: CaseState, view: ViewKind): ViewZoom {
  const stored = state.zoom[view] as Partial<ViewZoom> | undefined;
  const pan = stored?.pan;
  if (!stored || !isNumber(stored.factor) || !Array.isArray(pan) || !isNumber(pan[0]) || !isNumber(pan[1])) return FITTED;
  return { factor: clamp(stored.factor, ZOOM_RANGE[0], ZOOM_RANGE[1]), pan: [pan[0], pan[1]] };
}

/** The patch storing a view's zoom, leaving the other views' zooms as they are. */
export function zoomPatch(state: CaseState, view: ViewKind, zoom: ViewZoom): Pick<CaseState, 'zoom'> {
  return { zoom: { ...state.zoom, [view]: zoom } };
}

/** The pan kept so that the shown centre stays on the extent: the image can never be pushed out of sight. */
export function clampPan(pan: [number, number], extent: Extent): [number, number] {
  const [a0, b0, a1, b1] = extent;
  return [clamp(pan[0], -(a1 - a0) / 2, (a1 - a0) / 2), clamp(pan[1], -(b1 - b0) / 2, (b1 - b0) / 2)];
}

/** The magnification change of a wheel turn: up (negative delta) magnifies. */
export function wheelZoomChange(deltaY: number, deltaMode: number): number {
  const pixels = deltaY * (DELTA_MODE_PIXELS[deltaMode] ?? 1);
  return 2 ** (-pixels / PIXELS_PER_DOUBLING);
}

/**
 * The zoom multiplied by `change` (clamped to the allowed range) about a pane pixel of the panel `rect`, shown
 * with the fit `shown` of this zoom: the frame point under that pixel stays under it, unless the pan has to
 * stop at the extent's edge.
 */
export function zoomAbout(zoom: ViewZoom, shown: PaneFit, extent: Extent, rect: PaneRect, at: Pixel, change: number): ViewZoom {
  const [a, b] = shown.fromPixel(at[0], at[1]);
  const factor = clamp(zoom.factor * change, ZOOM_RANGE[0], ZOOM_RANGE[1]);
  const scale = (shown.scale / zoom.factor) * factor;
  const midA = a - (at[0] - (rect.x + rect.width / 2)) / scale;
  const midB = b - (at[1] - (rect.y + rect.height / 2)) / scale;
  const pan = clampPan([midA - (extent[0] + extent[2]) / 2, midB - (extent[1] + extent[3]) / 2], extent);
  return { factor, pan };
}

/** The zoom after the pointer dragged the image by (dx, dy) pane pixels: the image follows the pointer. */
export function panBy(zoom: ViewZoom, extent: Extent, scale: number, dx: number, dy: number): ViewZoom {
  return { factor: zoom.factor, pan: clampPan([zoom.pan[0] - dx / scale, zoom.pan[1] - dy / scale], extent) };
}
