// The scans on the 2D views: in each panel, the line where the view's surface cuts each placed scan, in
// the scan's colour; and the matching wizard's marks lying near the view's surface, numbered in the order
// they were made.

import type { OverlayScene, SceneMark, SceneScan, ScenePanel } from '../overlay-scene';
import { outlineSegments } from '../scan-outline';
import { fillDisc } from './draw';

const OUTLINE_WIDTH = 1.5;
/** Marks this close to the view's surface (mm) are drawn on it. */
const MARK_REACH = 2;
const MARK_RADIUS = 5;
const MARK_FONT = 'bold 10px system-ui, sans-serif';

function clipTo(ctx: CanvasRenderingContext2D, panel: ScenePanel): void {
  const [x, y, width, height] = panel.rect;
  ctx.beginPath();
  ctx.rect(x, y, width, height);
  ctx.clip();
}

function drawOutline(ctx: CanvasRenderingContext2D, scene: OverlayScene, panel: ScenePanel, scan: SceneScan): void {
  const segments = outlineSegments(scan.positions, scan.indices, panel.frame, scene.curve, scene.nav.panoOffset);
  if (segments.length === 0) return;
  ctx.strokeStyle = scan.colour;
  ctx.lineWidth = OUTLINE_WIDTH;
  ctx.beginPath();
  for (let i = 0; i < segments.length; i += 4) {
    const [x0, y0] = panel.toPixel(segments[i], segments[i + 1]);
    const [x1, y1] = panel.toPixel(segments[i + 2], segments[i + 3]);
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
  }
  ctx.stroke();
}

function drawMark(ctx: CanvasRenderingContext2D, panel: ScenePanel, mark: SceneMark): void {
  const [a, b, depth] = panel.frame.toView(mark.at);
  if (!(Math.abs(depth) <= MARK_REACH)) return;
  const at = panel.toPixel(a, b);
  fillDisc(ctx, at, MARK_RADIUS + 1.5, '#000000');
  fillDisc(ctx, at, MARK_RADIUS, mark.colour);
  ctx.font = MARK_FONT;
  ctx.fillStyle = '#000000';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(mark.label, at[0], at[1] + 0.5);
}

export function drawScans(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  if (scene.scans.length === 0 && scene.marks.length === 0) return;
  for (const panel of scene.panels) {
    ctx.save();
    clipTo(ctx, panel);
    for (const scan of scene.scans) drawOutline(ctx, scene, panel, scan);
    for (const mark of scene.marks) drawMark(ctx, panel, mark);
    ctx.restore();
  }
}
