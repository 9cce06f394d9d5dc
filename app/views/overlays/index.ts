// The overlays of the 2D views: reference lines with turn and slide handles in the flat views, and the
// scale, axial trace, cross-section line and nerve shading in the panoramic view.

import type { OverlayPainter } from '../overlay-scene';
import { dragPanoOverlay, drawPanoOverlays, hitPanoOverlays } from './pano-overlay';
import { dragReferenceLine, drawReferenceLines, hitReferenceLines } from './reference-overlay';

export const overlayPainter: OverlayPainter = {
  draw: (ctx, scene) => (scene.view === 'pano' ? drawPanoOverlays(ctx, scene) : drawReferenceLines(ctx, scene)),
  hit: (scene, x, y) => (scene.view === 'pano' ? hitPanoOverlays(scene, x, y) : hitReferenceLines(scene, x, y)),
  drag: (scene, target, from, to) =>
    scene.view === 'pano' ? dragPanoOverlay(scene, target, from, to) : dragReferenceLine(scene, target, from, to),
};
