// Fitting a frame's extent into a pane: the millimetres shown (the extent widened to the pane's shape for
// flat views, letterboxed for the panoramic, both magnified and moved by the view's zoom), the mapping
// between frame millimetres and pane pixels, and the image pixel size that gives about one image pixel per
// device pixel.

import type { Extent, ViewKind } from './frames';
import type { Pixel } from './reference-lines';
import { clampPan, type ViewZoom } from './slice-pane-zoom';

export interface PaneRect {
  /** Top left corner in pane pixels (a multi-slice panel sits inside the pane). */
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PaneFit {
  /** The part of the frame shown, mm. */
  visible: Extent;
  /** Pane pixels per mm. */
  scale: number;
  toPixel(a: number, b: number): Pixel;
  fromPixel(x: number, y: number): [number, number];
}

/** Whether a view's shown part grows to fill its pane: all but the panoramic, which is letterboxed. */
export const widens = (view: ViewKind): boolean => view !== 'pano';

/**
 * Fits the extent into the rectangle with equal scale on both axes, centred, then magnifies it by the zoom
 * about the extent's centre moved by the zoom's pan. With `widen` the shown part is all the rectangle covers;
 * otherwise it stays within the extent and the rest of the rectangle stays empty.
 */
export function fitExtent(extent: Extent, rect: PaneRect, widen: boolean, zoom?: ViewZoom): PaneFit {
  const [a0, b0, a1, b1] = extent;
  const spanA = Math.max(a1 - a0, 1e-6);
  const spanB = Math.max(b1 - b0, 1e-6);
  const scale = (Math.min(rect.width / spanA, rect.height / spanB) || 1) * (zoom?.factor ?? 1);
  const [panA, panB] = zoom ? clampPan(zoom.pan, extent) : [0, 0];
  const midA = (a0 + a1) / 2 + panA;
  const midB = (b0 + b1) / 2 + panB;
  const halfA = rect.width / scale / 2;
  const halfB = rect.height / scale / 2;
  const covered: Extent = [midA - halfA, midB - halfB, midA + halfA, midB + halfB];
  const centreX = rect.x + rect.width / 2;
  const centreY = rect.y + rect.height / 2;
  return {
    visible: widen ? covered : intersect(covered, [a0, b0, a0 + spanA, b0 + spanB]),
    scale,
    toPixel: (a, b) => [centreX + (a - midA) * scale, centreY + (b - midB) * scale],
    fromPixel: (x, y) => [midA + (x - centreX) / scale, midB + (y - centreY) / scale],
  };
}

function intersect(p: Extent, q: Extent): Extent {
  return [Math.max(p[0], q[0]), Math.max(p[1], q[1]), Math.min(p[2], q[2]), Math.min(p[3], q[3])];
}

/** Image pixel size (mm) giving about one image pixel per device pixel, never finer than a tenth of a voxel. */
export function pixelSize(fit: PaneFit, devicePixelRatio: number, voxel: number): number {
  return Math.max(1 / (fit.scale * Math.max(devicePixelRatio, 0.25)), voxel / 10);
}

/** The rectangles of a grid of columns × rows panels filling the pane, row by row, with a gap between. */
export function panelRects(width: number, height: number, columns: number, rows: number, gap = 2): PaneRect[] {
  const cellW = (width - gap * (columns - 1)) / columns;
  const cellH = (height - gap * (rows - 1)) / rows;
  const rects: PaneRect[] = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) rects.push({ x: c * (cellW + gap), y: r * (cellH + gap), width: cellW, height: cellH });
  }
  return rects;
}

/** The panel holding a pane pixel, or −1. */
export function panelAt(rects: PaneRect[], x: number, y: number): number {
  return rects.findIndex((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
}
