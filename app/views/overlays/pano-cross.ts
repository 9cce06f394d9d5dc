// The cross-section on the panoramic view: a blue line through the current position tilted by the
// cross-section's tilt, two tilt handles along it, a dot at its top and bottom ends that drags the arc
// position, and, with a multi-slice cross-section, the first and last slices' lines.

import { stationAt } from '../curve';
import type { Plane } from '../frames';
import { TILT_HANDLE_PX, tiltFromDrag, typedTilt, VIEW_COLOURS } from '../navigation';
import { FIRST_SLICE_LINE, LAST_SLICE_LINE } from '../multi-slice';
import type { NavigationChange, OverlayScene } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { dot } from '../vec3';
import { fillDisc, strokePieces } from './draw';
import { clipToPane } from './pane-line';
import { panoPosition } from './pano-position';
import { SCALE_BAND_PX } from './pano-scale';

export const TILT_HANDLE_RADIUS = 6;
export const CROSS_DOT_RADIUS = 6;
const CROSS_COLOUR = VIEW_COLOURS.cross;
/** Below this share of the cross-section's normal along the curve its slices are not placed on the arc. */
const ALONG_CURVE_MIN = 0.25;

/** One mm up the cross-section line in panoramic coordinates (arc position, height down) for a tilt in degrees. */
export function crossUpward(tilt: number): [number, number] {
  const theta = (tilt * Math.PI) / 180;
  return [-Math.sin(theta), -Math.cos(theta)];
}

export interface PanoCrossLine {
  centre: Pixel;
  /** Top end first; the arc-position dots sit on them. */
  ends: [Pixel, Pixel];
  upper: Pixel;
  lower: Pixel;
}

/** The unit pixel direction up a line of the given tilt at panoramic point (a, b). */
function upwardPixels(scene: OverlayScene, a: number, b: number, tilt: number): Pixel {
  const [da, db] = crossUpward(tilt);
  const p = scene.toPixel(a, b);
  const q = scene.toPixel(a + da, b + db);
  const size = Math.hypot(q[0] - p[0], q[1] - p[1]) || 1;
  return [(q[0] - p[0]) / size, (q[1] - p[1]) / size];
}

/** The line of the given tilt through (a, b), clipped to the pane above the scale band, top end first. */
function tiltedLine(scene: OverlayScene, a: number, b: number, tilt: number): [Pixel, Pixel] | null {
  const ends = clipToPane(scene.toPixel(a, b), upwardPixels(scene, a, b, tilt), scene.width, scene.height - SCALE_BAND_PX);
  return ends && (ends[0][1] <= ends[1][1] ? ends : [ends[1], ends[0]]);
}

export function panoCrossLine(scene: OverlayScene): PanoCrossLine | null {
  const [a, b] = panoPosition(scene);
  const ends = tiltedLine(scene, a, b, scene.nav.crossTilt);
  if (!ends) return null;
  const centre = scene.toPixel(a, b);
  const up = upwardPixels(scene, a, b, scene.nav.crossTilt);
  const at = (k: number): Pixel => [centre[0] + up[0] * k, centre[1] + up[1] * k];
  return { centre, ends, upper: at(TILT_HANDLE_PX), lower: at(-TILT_HANDLE_PX) };
}

/** The first and last slices of a multi-slice cross-section as lines on the panoramic, in their colours. */
export function sliceLines(scene: OverlayScene, crossPlane: Plane): { colour: string; ends: [Pixel, Pixel] }[] {
  const panels = scene.crossPanels?.panels ?? [];
  if (panels.length < 2 || !scene.curve) return [];
  const [a, b] = panoPosition(scene);
  const rate = dot(crossPlane.n, stationAt(scene.curve.sampled, scene.curve.normal, a).tangent);
  if (Math.abs(rate) < ALONG_CURVE_MIN) return [];
  const outer = [
    { colour: FIRST_SLICE_LINE, offset: panels[0].offset },
    { colour: LAST_SLICE_LINE, offset: panels[panels.length - 1].offset },
  ];
  return outer.flatMap(({ colour, offset }) => {
    const ends = tiltedLine(scene, a + offset / rate, b, scene.nav.crossTilt);
    return ends ? [{ colour, ends }] : [];
  });
}

export function drawPanoCross(ctx: CanvasRenderingContext2D, scene: OverlayScene, crossPlane: Plane): void {
  for (const slice of sliceLines(scene, crossPlane)) strokePieces(ctx, [slice.ends], slice.colour);
  const line = panoCrossLine(scene);
  if (!line) return;
  strokePieces(ctx, [line.ends], CROSS_COLOUR);
  for (const at of [line.upper, line.lower]) {
    fillDisc(ctx, at, TILT_HANDLE_RADIUS + 1.5, '#ffffff');
    fillDisc(ctx, at, TILT_HANDLE_RADIUS, CROSS_COLOUR);
  }
  for (const at of line.ends) fillDisc(ctx, at, CROSS_DOT_RADIUS, CROSS_COLOUR);
}

/** Dragging a tilt handle tilts the cross-section to the pointer's angle about the current position. */
export function dragTilt(scene: OverlayScene, upper: boolean, to: Pixel): NavigationChange {
  const [a, b] = panoPosition(scene);
  const [pa, pb] = scene.fromPixel(to[0], to[1]);
  return { crossTilt: typedTilt(tiltFromDrag(a - pa, b - pb, upper)) };
}

/** Dragging a top or bottom dot moves the arc position with the pointer. */
export function dragCrossDot(scene: OverlayScene, from: Pixel, to: Pixel): NavigationChange {
  const [a0, , a1] = scene.frame.extent;
  const moved = scene.fromPixel(to[0], to[1])[0] - scene.fromPixel(from[0], from[1])[0];
  return { s: Math.min(Math.max(panoPosition(scene)[0] + moved, a0), a1) };
}
