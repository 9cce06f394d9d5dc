// The panoramic view's overlays: nerve shading, the scale band, the axial plane's trace with its dot,
// and the cross-section's line with its tilt handles, arc-position dots and outermost slices.

import type { Plane, ViewKind } from '../frames';
import type { NavigationChange, OverlayScene, OverlayTarget } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { onHandle } from './handles';
import { AXIAL_DOT_RADIUS, axialDot, dragAxialDot, drawAxialTrace } from './pano-axial';
import { CROSS_DOT_RADIUS, dragCrossDot, dragTilt, drawPanoCross, panoCrossLine, TILT_HANDLE_RADIUS } from './pano-cross';
import { drawNerveShade } from './pano-nerve';
import { drawScale } from './pano-scale';

const planeOf = (scene: OverlayScene, kind: ViewKind): Plane | undefined => scene.others.find((f) => f.kind === kind)?.plane;

export function drawPanoOverlays(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  if (!scene.curve) return;
  drawNerveShade(ctx, scene);
  drawScale(ctx, scene);
  const axial = planeOf(scene, 'axial');
  if (axial) drawAxialTrace(ctx, scene, axial);
  const cross = planeOf(scene, 'cross');
  if (cross) drawPanoCross(ctx, scene, cross);
}

/** The panoramic handles under the pointer: tilt handles first, then the arc-position and axial dots. */
export function hitPanoOverlays(scene: OverlayScene, x: number, y: number): OverlayTarget | null {
  if (!scene.curve) return null;
  const line = planeOf(scene, 'cross') && panoCrossLine(scene);
  if (line) {
    if (onHandle(line.upper, TILT_HANDLE_RADIUS, x, y)) return { kind: 'tilt', upper: true };
    if (onHandle(line.lower, TILT_HANDLE_RADIUS, x, y)) return { kind: 'tilt', upper: false };
    if (line.ends.some((end) => onHandle(end, CROSS_DOT_RADIUS, x, y))) return { kind: 'crossDot' };
  }
  const axial = planeOf(scene, 'axial');
  const dot = axial && axialDot(scene, axial);
  return dot && onHandle(dot, AXIAL_DOT_RADIUS, x, y) ? { kind: 'axialDot' } : null;
}

export function dragPanoOverlay(scene: OverlayScene, target: OverlayTarget, from: Pixel, to: Pixel): NavigationChange {
  if (!scene.curve) return {};
  if (target.kind === 'tilt') return dragTilt(scene, target.upper, to);
  if (target.kind === 'crossDot') return dragCrossDot(scene, from, to);
  const axial = planeOf(scene, 'axial');
  return target.kind === 'axialDot' && axial ? dragAxialDot(scene, axial, from, to) : {};
}
