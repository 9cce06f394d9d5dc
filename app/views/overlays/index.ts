// The overlays of the 2D views: reference lines with turn and slide handles in the flat views, and the
// scale, axial trace, cross-section line and nerve shading in the panoramic view; in every view the scans'
// outlines and matching marks, the nerves, the implants and fixation pins, which are picked and dragged in
// the implant planning step, and the measurements, whose points and labels are dragged.

import type { OverlayPainter } from '../overlay-scene';
import { drawNerveHandles, drawNerves } from './nerve-overlay';
import { dragMeasure, drawMeasures, hitMeasures } from './measure-overlay';
import { drawScans } from './scan-overlay';
import { dragPlaced } from './placed-drag';
import { drawPlaced, hitPlacedBodies, hitPlacedHandles } from './placed-overlay';
import { dragPanoOverlay, drawPanoOverlays, hitPanoOverlays } from './pano-overlay';
import { dragReferenceLine, drawReferenceLines, hitReferenceLines } from './reference-overlay';

export const overlayPainter: OverlayPainter = {
  draw: (ctx, scene) => {
    drawScans(ctx, scene);
    drawNerves(ctx, scene);
    drawPlaced(ctx, scene);
    if (scene.view === 'pano') drawPanoOverlays(ctx, scene);
    else drawReferenceLines(ctx, scene);
    drawNerveHandles(ctx, scene);
    drawMeasures(ctx, scene);
  },
  // The selected implant's or pin's handles first, then the measurements, the views' handles, the bodies.
  hit: (scene, x, y) => hitPlacedHandles(scene, x, y)
    ?? hitMeasures(scene, x, y)
    ?? (scene.view === 'pano' ? hitPanoOverlays(scene, x, y) : hitReferenceLines(scene, x, y))
    ?? hitPlacedBodies(scene, x, y),
  drag: (scene, target, from, to) =>
    scene.view === 'pano' ? dragPanoOverlay(scene, target, from, to) : dragReferenceLine(scene, target, from, to),
  dragPlaced,
  dragMeasure,
};
