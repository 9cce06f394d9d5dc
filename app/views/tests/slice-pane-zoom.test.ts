import { describe, expect, it } from 'vitest';
import { startState } from '../../store/state';
import type { Extent } from '../frames';
import type { Pixel } from '../reference-lines';
import { fitExtent, pixelSize, type PaneRect } from '../slice-pane-fit';
import { draggedGreyWindow } from '../slice-pane-window';
import { FITTED, ZOOM_RANGE, panBy, wheelZoomChange, zoomAbout, zoomOf, zoomPatch, type ViewZoom } from '../slice-pane-zoom';

const EXTENT: Extent = [-40, -30, 60, 50];
const PANE: PaneRect = { x: 0, y: 0, width: 400, height: 300 };
/** The right panel of a 2×1 multi-slice pane. */
const PANEL: PaneRect = { x: 202, y: 0, width: 200, height: 300 };

const widths = (e: Extent) => [e[2] - e[0], e[3] - e[1]];

describe('zooming a 2D view about the pointer', () => {
  const cases: { name: string; rect: PaneRect; widen: boolean; start: ViewZoom; at: Pixel; change: number }[] = [
    { name: 'fitted view, zoom in off centre', rect: PANE, widen: true, start: FITTED, at: [300, 80], change: 2 },
    { name: 'zoomed and panned, zoom in more', rect: PANE, widen: true, start: { factor: 3, pan: [10, -5] }, at: [50, 250], change: 1.7 },
    { name: 'zoom out', rect: PANE, widen: true, start: { factor: 4, pan: [-8, 6] }, at: [220, 140], change: 0.5 },
    { name: 'letterboxed panoramic', rect: PANE, widen: false, start: FITTED, at: [120, 160], change: 2.5 },
    { name: 'panel of a multi-slice pane', rect: PANEL, widen: true, start: { factor: 2, pan: [3, 3] }, at: [260, 200], change: 1.5 },
  ];
  it.each(cases)('keeps the point under the pointer in place: $name', ({ rect, widen, start, at, change }) => {
    const before = fitExtent(EXTENT, rect, widen, start);
    const point = before.fromPixel(...at);
    const zoom = zoomAbout(start, before, EXTENT, rect, at, change);
    expect(zoom.factor).toBeCloseTo(start.factor * change, 9);
    const after = fitExtent(EXTENT, rect, widen, zoom);
    expect(after.scale).toBeCloseTo(before.scale * change, 9);
    const [x, y] = after.toPixel(...point);
    expect(x).toBeCloseTo(at[0], 6);
    expect(y).toBeCloseTo(at[1], 6);
  });

  it('stays within 0.5× … 16× of the fitted view', () => {
    const fitted = fitExtent(EXTENT, PANE, true);
    const far = zoomAbout({ factor: 10, pan: [0, 0] }, fitExtent(EXTENT, PANE, true, { factor: 10, pan: [0, 0] }), EXTENT, PANE, [200, 150], 5);
    expect(far.factor).toBe(ZOOM_RANGE[1]);
    expect(fitExtent(EXTENT, PANE, true, far).scale).toBeCloseTo(fitted.scale * 16, 9);
    expect(zoomAbout(FITTED, fitted, EXTENT, PANE, [200, 150], 0.01).factor).toBe(ZOOM_RANGE[0]);
  });

  it('never moves the shown centre off the extent, even zooming out at a corner', () => {
    const fitted = fitExtent(EXTENT, PANE, true);
    const zoom = zoomAbout(FITTED, fitted, EXTENT, PANE, [0, 0], 0.5);
    expect(Math.abs(zoom.pan[0])).toBeLessThanOrEqual(50);
    expect(Math.abs(zoom.pan[1])).toBeLessThanOrEqual(40);
    const dragged = panBy(FITTED, EXTENT, fitted.scale, -1e6, 1e6);
    expect(dragged.pan).toEqual([50, -40]);
  });

  it('turns a wheel notch up into a magnification, down into the inverse, lines counted as pixels', () => {
    expect(wheelZoomChange(-100, 0)).toBeGreaterThan(1.2);
    expect(wheelZoomChange(-100, 0) * wheelZoomChange(100, 0)).toBeCloseTo(1, 12);
    expect(wheelZoomChange(-3, 1)).toBeCloseTo(wheelZoomChange(-120, 0), 12);
  });
});

describe('panning a 2D view', () => {
  it('moves the image with the pointer', () => {
    const start: ViewZoom = { factor: 2, pan: [4, -2] };
    const before = fitExtent(EXTENT, PANE, true, start);
    const point = before.fromPixel(150, 120);
    const after = fitExtent(EXTENT, PANE, true, panBy(start, EXTENT, before.scale, 30, -25));
    const [x, y] = after.toPixel(...point);
    expect(x).toBeCloseTo(180, 9);
    expect(y).toBeCloseTo(95, 9);
  });
});

describe('the part of the frame a zoomed view shows (what the engine is asked for)', () => {
  it('is the fitted part unchanged at zoom 1', () => {
    expect(fitExtent(EXTENT, PANE, true, FITTED).visible).toEqual(fitExtent(EXTENT, PANE, true).visible);
    expect(fitExtent(EXTENT, PANE, false, FITTED).visible).toEqual(EXTENT);
  });

  it('shrinks by the zoom about the panned centre, and the pixel size with it', () => {
    const fitted = fitExtent(EXTENT, PANE, true);
    const zoomed = fitExtent(EXTENT, PANE, true, { factor: 4, pan: [5, -10] });
    const [w0, h0] = widths(fitted.visible);
    const [w, h] = widths(zoomed.visible);
    expect(w).toBeCloseTo(w0 / 4, 9);
    expect(h).toBeCloseTo(h0 / 4, 9);
    expect((zoomed.visible[0] + zoomed.visible[2]) / 2).toBeCloseTo(15, 9);
    expect((zoomed.visible[1] + zoomed.visible[3]) / 2).toBeCloseTo(0, 9);
    expect(pixelSize(zoomed, 1, 0.01)).toBeCloseTo(pixelSize(fitted, 1, 0.01) / 4, 12);
  });

  it('keeps a letterboxed view within its extent when zoomed out or panned to the edge', () => {
    expect(fitExtent(EXTENT, PANE, false, { factor: 0.5, pan: [0, 0] }).visible).toEqual(EXTENT);
    const edge = fitExtent(EXTENT, PANE, false, { factor: 2, pan: [50, 0] }).visible;
    expect(edge[2]).toBe(60);
    expect(edge[0]).toBeGreaterThan(-40);
  });
});

describe('the zoom kept in the case', () => {
  it('is per view, and a stored value that is not a zoom shows the fitted view', () => {
    const state = startState();
    const zoomed = { ...state, ...zoomPatch(state, 'axial', { factor: 3, pan: [1, 2] }) };
    expect(zoomOf(zoomed, 'axial')).toEqual({ factor: 3, pan: [1, 2] });
    expect(zoomOf(zoomed, 'cross')).toBe(FITTED);
    for (const stored of [3, null, { factor: 'x', pan: [0, 0] }, { factor: 2, pan: [Number.NaN, 0] }, { factor: 2 }]) {
      expect(zoomOf({ ...state, zoom: { axial: stored } }, 'axial')).toBe(FITTED);
    }
    expect(zoomOf({ ...state, zoom: { axial: { factor: 100, pan: [0, 0] } } }, 'axial').factor).toBe(16);
  });
});

describe('the grey-level drag', () => {
  it.each([
    { dx: 0, dy: 0, center: 1000, width: 4000 },
    { dx: 100, dy: 0, center: 1000, width: 3600 },
    { dx: -50, dy: 25, center: 1100, width: 4200 },
    { dx: 0, dy: -300, center: -200, width: 4000 },
    { dx: 5000, dy: 0, center: 1000, width: 1 },
  ])('moving ($dx, $dy) px gives centre $center, width $width', ({ dx, dy, center, width }) => {
    expect(draggedGreyWindow({ center: 1000, width: 4000 }, dx, dy)).toEqual({ center, width });
  });
});
