// The grey-level drag on the 2D views (the toolbar's "W/L" mode): from the case window at the press and the
// pointer's travel since, the window every 2D view draws with. Like the 3D view's window tool, moving right
// narrows the width (more contrast) and moving down raises the centre (a darker image), here 4 HU per pixel.

import type { GreyWindow } from '../store/state';

/** Grey-level change per pane pixel of travel, HU. */
export const WINDOW_HU_PER_PIXEL = 4;

/** The widths and centres a drag can reach, HU: a width of at least 1, both within the stored value range. */
const WIDTH_RANGE: readonly [number, number] = [1, 65536];
const CENTER_RANGE: readonly [number, number] = [-32768, 65535];

const clamp = (x: number, [lo, hi]: readonly [number, number]) => Math.min(hi, Math.max(lo, x));

/** The window after dragging by (dx, dy) pane pixels from `start`. */
export function draggedGreyWindow(start: GreyWindow, dx: number, dy: number): GreyWindow {
  return {
    center: clamp(start.center + WINDOW_HU_PER_PIXEL * dy, CENTER_RANGE),
    width: clamp(start.width - WINDOW_HU_PER_PIXEL * dx, WIDTH_RANGE),
  };
}
