// Nerves on the 2D views, in their colour, in each panel of the pane: in a flat view the tube cut by the
// plane (filled) with the stretch of centre line inside it; in the panoramic the centre line with the
// tube's outline either side and a light fill between. The previewed canal is drawn dashed and lighter;
// the nerve being drawn shows its points as handles.

import type { OverlayScene, SceneNerve, ScenePanel } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import { fillDisc, strokePolyline } from './draw';
import { nerveInPanel, type NerveInPanel, type ShownSample } from './nerve-shapes';

const CUT_ALPHA = 0.5;
const BAND_ALPHA = 0.3;
const PREVIEW_ALPHA_FACTOR = 0.6;
const CENTRE_LINE_PX = 1.5;
const OUTLINE_PX = 1;
const PREVIEW_DASH = [6, 4];
export const NERVE_HANDLE_RADIUS = 4.5;
const HANDLE_RING = '#ffffff';

/** The two outlines of a band `radius` px either side of a run of pixels. */
function bandSides(run: ShownSample[], radius: number): [Pixel[], Pixel[]] {
  const left: Pixel[] = [];
  const right: Pixel[] = [];
  run.forEach((sample, i) => {
    const before = run[Math.max(0, i - 1)].at;
    const after = run[Math.min(run.length - 1, i + 1)].at;
    const dx = after[0] - before[0];
    const dy = after[1] - before[1];
    const norm = Math.hypot(dx, dy) || 1;
    const [nx, ny] = [-dy / norm, dx / norm];
    left.push([sample.at[0] + nx * radius, sample.at[1] + ny * radius]);
    right.push([sample.at[0] - nx * radius, sample.at[1] - ny * radius]);
  });
  return [left, right];
}

function fillCut(ctx: CanvasRenderingContext2D, shapes: NerveInPanel, alpha: number): void {
  ctx.beginPath();
  for (const { at, radius } of shapes.runs.flat()) {
    ctx.moveTo(at[0] + radius, at[1]);
    ctx.arc(at[0], at[1], radius, 0, Math.PI * 2);
  }
  ctx.globalAlpha = alpha;
  ctx.fill();
  ctx.globalAlpha = 1;
}

function drawBand(ctx: CanvasRenderingContext2D, run: ShownSample[], radius: number, colour: string, alpha: number): void {
  if (run.length === 1) {
    ctx.globalAlpha = alpha;
    fillDisc(ctx, run[0].at, radius, colour);
    ctx.globalAlpha = 1;
    return;
  }
  const [left, right] = bandSides(run, radius);
  ctx.beginPath();
  [...left, ...[...right].reverse()].forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
  ctx.closePath();
  ctx.globalAlpha = alpha;
  ctx.fill();
  ctx.globalAlpha = 1;
  strokePolyline(ctx, left, colour, OUTLINE_PX);
  strokePolyline(ctx, right, colour, OUTLINE_PX);
}

function drawHandles(ctx: CanvasRenderingContext2D, shapes: NerveInPanel, colour: string): void {
  for (const { at } of shapes.handles) {
    fillDisc(ctx, at, NERVE_HANDLE_RADIUS + 1.5, HANDLE_RING);
    fillDisc(ctx, at, NERVE_HANDLE_RADIUS, colour);
  }
}

function drawNerve(ctx: CanvasRenderingContext2D, panel: ScenePanel, nerve: SceneNerve): void {
  const shapes = nerveInPanel(nerve, panel);
  const alphaFactor = nerve.preview ? PREVIEW_ALPHA_FACTOR : 1;
  ctx.fillStyle = nerve.colour;
  ctx.setLineDash(nerve.preview ? PREVIEW_DASH : []);
  if (shapes.cut) fillCut(ctx, shapes, CUT_ALPHA * alphaFactor);
  else for (const run of shapes.runs) drawBand(ctx, run, shapes.radius, nerve.colour, BAND_ALPHA * alphaFactor);
  for (const run of shapes.runs) strokePolyline(ctx, run.map((sample) => sample.at), nerve.colour, CENTRE_LINE_PX);
  ctx.setLineDash([]);
}

function inEachPanel(ctx: CanvasRenderingContext2D, scene: OverlayScene, draw: (panel: ScenePanel) => void): void {
  for (const panel of scene.panels) {
    const [x, y, width, height] = panel.rect;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, width, height);
    ctx.clip();
    draw(panel);
    ctx.restore();
  }
}

/** The nerves, under everything else the overlays draw. */
export function drawNerves(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  if (scene.nerves.length === 0) return;
  inEachPanel(ctx, scene, (panel) => {
    for (const nerve of scene.nerves) drawNerve(ctx, panel, nerve);
  });
}

/** The handles of the nerve being drawn, over everything else. */
export function drawNerveHandles(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  const drawing = scene.nerves.find((nerve) => nerve.drawing);
  if (!drawing) return;
  inEachPanel(ctx, scene, (panel) => drawHandles(ctx, nerveInPanel(drawing, panel), drawing.colour));
}
