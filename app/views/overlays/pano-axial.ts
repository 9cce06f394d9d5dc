// The axial plane on the panoramic view: a red polyline of the plane's height at every 6 pixels across
// the pane, and a red dot at the current position that drags the axial offset.

import type { Frame, Plane } from '../frames';
import { VIEW_COLOURS } from '../navigation';
import type { NavigationChange, OverlayScene } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { dot, scale, sub } from '../vec3';
import { fillDisc, strokePolyline } from './draw';
import { panoDown, panoPosition } from './pano-position';
import { slideRule } from './reference-drag';

export const AXIAL_TRACE_STEP_PX = 6;
export const AXIAL_DOT_RADIUS = 6;
const AXIAL_COLOUR = VIEW_COLOURS.axial;

/** The height at which the panoramic surface's vertical line at arc position a meets the plane; null when it runs along it. */
export function heightOnPlane(frame: Frame, a: number, plane: Plane): number | null {
  const top = frame.toWorld(a, 0);
  const rate = dot(plane.n, panoDown(frame, a));
  return Math.abs(rate) < 1e-9 ? null : dot(plane.n, sub(plane.origin, top)) / rate;
}

/** The pane columns sampled every `step` pixels, the right edge included. */
export function sampleColumns(width: number, step = AXIAL_TRACE_STEP_PX): number[] {
  const columns: number[] = [];
  for (let x = 0; x < width; x += step) columns.push(x);
  columns.push(width);
  return columns;
}

/** The plane's trace as polylines in pane pixels, broken where the curve ends or the plane runs vertical. */
export function axialTrace(scene: OverlayScene, plane: Plane): Pixel[][] {
  const [a0, , a1] = scene.frame.extent;
  const runs: Pixel[][] = [[]];
  for (const x of sampleColumns(scene.width)) {
    const a = scene.fromPixel(x, scene.height / 2)[0];
    const height = a >= a0 && a <= a1 ? heightOnPlane(scene.frame, a, plane) : null;
    if (height === null) {
      if (runs[runs.length - 1].length > 0) runs.push([]);
      continue;
    }
    runs[runs.length - 1].push(scene.toPixel(a, height));
  }
  return runs.filter((run) => run.length > 1);
}

/** The dot on the trace at the current arc position. */
export function axialDot(scene: OverlayScene, plane: Plane): Pixel | null {
  const [a] = panoPosition(scene);
  const height = heightOnPlane(scene.frame, a, plane);
  return height === null ? null : scene.toPixel(a, height);
}

export function drawAxialTrace(ctx: CanvasRenderingContext2D, scene: OverlayScene, plane: Plane): void {
  for (const run of axialTrace(scene, plane)) strokePolyline(ctx, run, AXIAL_COLOUR);
  const dot = axialDot(scene, plane);
  if (dot) fillDisc(ctx, dot, AXIAL_DOT_RADIUS, AXIAL_COLOUR);
}

/** Dragging the dot moves the axial plane with the pointer's height. */
export function dragAxialDot(scene: OverlayScene, plane: Plane, from: Pixel, to: Pixel): NavigationChange {
  const rule = slideRule(scene, 'axial', plane);
  if (!rule) return {};
  const [a] = panoPosition(scene);
  const lowered = scene.fromPixel(to[0], to[1])[1] - scene.fromPixel(from[0], from[1])[1];
  return rule(scale(panoDown(scene.frame, a), lowered));
}
