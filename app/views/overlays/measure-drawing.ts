// Drawing a measurement on screen, shared by the 2D views and the 3D view: its lines in the measuring
// colour (thinner for Teeth Setup measurements), an angle's arc at its vertex, a region's fill, an
// annotation's arrow, end handles as shaded discs and construction dots, the point grabbed or under the
// pointer in the "hot" colour, the segment to the pointer while one is placed, and its label: white text
// with a dark outline, the first line bold, with a thin leader line to what it labels (dashed once the
// label was dragged away).

import type { MeasurementKind } from '../../store/objects';
import type { Pixel } from '../reference-lines';
import { fillDisc } from './draw';

export const MEASURE_COLOUR = '#df30eb';
export const HOT_COLOUR = '#4fcf34';
export const REGION_FILL = 'rgba(223, 48, 235, 0.28)';
const LINE_PX = 1.5;
const CAD_LINE_PX = 1;
export const HANDLE_RADIUS = 7;
const LANDMARK_RADIUS = 6;
const DOT_RADIUS = 3;
const ARC_RADIUS = 24;
const CAD_ARC_RADIUS = 20;
const ARROW_LENGTH = 22;
const ARROW_WIDTH = 18;
const LABEL_SCALE = 0.7;
const BOLD_SCALE = 0.85;
const LINE_GAP = 3;
const TEXT_OUTLINE = 'rgba(0, 0, 0, 0.85)';
const TEXT_OUTLINE_PX = 3;
/** Where a label stands from what it labels before the user drags it, px. */
const LABEL_GAP: Pixel = [12, 6];
const DASH = [4, 3];

/** A measurement as it stands on screen. */
export interface ShapeOnScreen {
  kind: MeasurementKind;
  /** Its points on screen. */
  pixels: Pixel[];
  cad: boolean;
  pending: boolean;
  /** While it is placed: the pointer, which the next segment follows. */
  pointer: Pixel | null;
  /** The point grabbed or under the pointer, or −1. */
  hot: number;
}

/** A label's rectangle on screen: x, y, width, height. */
export type LabelBox = [number, number, number, number];

function polyline(ctx: CanvasRenderingContext2D, pixels: Pixel[], closed: boolean): void {
  ctx.beginPath();
  ctx.moveTo(pixels[0][0], pixels[0][1]);
  for (const p of pixels.slice(1)) ctx.lineTo(p[0], p[1]);
  if (closed) ctx.closePath();
}

/** The arc at the vertex between the directions to the two other points. */
function angleArc(ctx: CanvasRenderingContext2D, [vertex, a, b]: Pixel[], radius: number): void {
  const from = Math.atan2(a[1] - vertex[1], a[0] - vertex[0]);
  let sweep = Math.atan2(b[1] - vertex[1], b[0] - vertex[0]) - from;
  while (sweep > Math.PI) sweep -= 2 * Math.PI;
  while (sweep < -Math.PI) sweep += 2 * Math.PI;
  ctx.beginPath();
  ctx.arc(vertex[0], vertex[1], radius, from, from + sweep, sweep < 0);
  ctx.stroke();
}

/** A filled arrowhead with its tip at `tip`, pointing away from `tail`. */
function arrowHead(ctx: CanvasRenderingContext2D, tail: Pixel, tip: Pixel): void {
  const length = Math.hypot(tip[0] - tail[0], tip[1] - tail[1]);
  if (length === 0) return;
  const [ux, uy] = [(tip[0] - tail[0]) / length, (tip[1] - tail[1]) / length];
  const [bx, by] = [tip[0] - ux * ARROW_LENGTH, tip[1] - uy * ARROW_LENGTH];
  const half = ARROW_WIDTH / 2;
  ctx.beginPath();
  ctx.moveTo(tip[0], tip[1]);
  ctx.lineTo(bx - uy * half, by + ux * half);
  ctx.lineTo(bx + uy * half, by - ux * half);
  ctx.closePath();
  ctx.fill();
}

function strokeLines(ctx: CanvasRenderingContext2D, shape: ShapeOnScreen, pixels: Pixel[]): void {
  const { kind, pending } = shape;
  if (pixels.length < 2) return;
  if (kind === 'angle' && pixels.length === 3) {
    polyline(ctx, [pixels[1], pixels[0], pixels[2]], false);
    ctx.stroke();
    angleArc(ctx, pixels, shape.cad ? CAD_ARC_RADIUS : ARC_RADIUS);
    return;
  }
  const region = kind === 'roi' || kind === 'plane' || kind === 'tetrahedron';
  polyline(ctx, pixels, region && !pending);
  if (region && !pending) {
    ctx.fillStyle = REGION_FILL;
    ctx.fill();
  }
  ctx.stroke();
  if (kind === 'annotation' && !pending) {
    ctx.fillStyle = MEASURE_COLOUR;
    arrowHead(ctx, pixels[0], pixels[1]);
  }
}

/** A shaded disc: the colour with a light spot towards the top left. */
function shadedDisc(ctx: CanvasRenderingContext2D, at: Pixel, radius: number, colour: string): void {
  fillDisc(ctx, at, radius, colour);
  ctx.globalAlpha = 0.45;
  fillDisc(ctx, [at[0] - radius * 0.3, at[1] - radius * 0.3], radius * 0.45, '#ffffff');
  ctx.globalAlpha = 1;
}

function drawPoints(ctx: CanvasRenderingContext2D, shape: ShapeOnScreen): void {
  const dots = shape.pending || shape.kind === 'roi' || shape.kind === 'plane' || shape.kind === 'tetrahedron';
  shape.pixels.forEach((at, i) => {
    const colour = i === shape.hot ? HOT_COLOUR : MEASURE_COLOUR;
    if (dots) fillDisc(ctx, at, i === shape.hot ? DOT_RADIUS + 1.5 : DOT_RADIUS, colour);
    else shadedDisc(ctx, at, shape.kind === 'landmark' ? LANDMARK_RADIUS : HANDLE_RADIUS, colour);
  });
}

/** The measurement's lines, fill, arc or arrow, and its points. */
export function drawShape(ctx: CanvasRenderingContext2D, shape: ShapeOnScreen): void {
  const pixels = shape.pending && shape.pointer ? [...shape.pixels, shape.pointer] : shape.pixels;
  ctx.strokeStyle = MEASURE_COLOUR;
  ctx.lineWidth = shape.cad ? CAD_LINE_PX : LINE_PX;
  strokeLines(ctx, shape, pixels);
  drawPoints(ctx, shape);
}

/** What a label is drawn next to: a distance's middle, a region's centre, else the first point (an angle's vertex). */
export function labelAnchor(kind: MeasurementKind, pixels: Pixel[]): Pixel {
  if (kind === 'distance' && pixels.length >= 2) return [(pixels[0][0] + pixels[1][0]) / 2, (pixels[0][1] + pixels[1][1]) / 2];
  if (kind === 'roi' && pixels.length >= 3) {
    const sum = pixels.reduce((s, p) => [s[0] + p[0], s[1] + p[1]], [0, 0]);
    return [sum[0] / pixels.length, sum[1] / pixels.length];
  }
  return pixels[0];
}

const fontOf = (size: number, bold: boolean) => `${bold ? 'bold ' : ''}${size.toFixed(1)}px system-ui, sans-serif`;

function leader(ctx: CanvasRenderingContext2D, anchor: Pixel, box: LabelBox, moved: boolean): void {
  const [x, y, w, h] = box;
  const to: Pixel = [Math.min(Math.max(anchor[0], x), x + w), Math.min(Math.max(anchor[1], y), y + h)];
  ctx.strokeStyle = '#ffffff';
  ctx.lineWidth = 1;
  ctx.setLineDash(moved ? DASH : []);
  ctx.beginPath();
  ctx.moveTo(anchor[0], anchor[1]);
  ctx.lineTo(to[0], to[1]);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** The label's lines at `anchor` moved by the default gap and the user's offset; answers its rectangle. */
export function drawLabel(ctx: CanvasRenderingContext2D, anchor: Pixel, offset: [number, number] | undefined, lines: string[],
  fontSize: number): LabelBox {
  const x = anchor[0] + LABEL_GAP[0] + (offset?.[0] ?? 0);
  let y = anchor[1] + LABEL_GAP[1] + (offset?.[1] ?? 0);
  const top = y;
  let width = 0;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.lineJoin = 'round';
  const drawn: [string, number, number][] = [];
  lines.forEach((line, i) => {
    const size = fontSize * (i === 0 ? BOLD_SCALE : LABEL_SCALE);
    ctx.font = fontOf(size, i === 0);
    width = Math.max(width, ctx.measureText(line).width);
    drawn.push([line, y, size]);
    y += size + LINE_GAP;
  });
  const box: LabelBox = [x, top, width, y - top - LINE_GAP];
  leader(ctx, anchor, box, !!offset && (offset[0] !== 0 || offset[1] !== 0));
  for (const [line, at, size] of drawn) {
    ctx.font = fontOf(size, at === top);
    ctx.strokeStyle = TEXT_OUTLINE;
    ctx.lineWidth = TEXT_OUTLINE_PX;
    ctx.strokeText(line, x, at);
    ctx.fillStyle = '#ffffff';
    ctx.fillText(line, x, at);
  }
  return box;
}

export const inBox = ([x, y, w, h]: LabelBox, at: Pixel): boolean => at[0] >= x && at[0] <= x + w && at[1] >= y && at[1] <= y + h;

/** How near a point the pointer grabs it, px. */
export const GRAB_PX = 10;

/** The point within grabbing reach of `at` nearest to it, or −1. */
export function pointNear(pixels: Pixel[], at: Pixel): number {
  let best = -1;
  let bestDistance = GRAB_PX;
  pixels.forEach((p, i) => {
    const d = Math.hypot(p[0] - at[0], p[1] - at[1]);
    if (d <= bestDistance) [best, bestDistance] = [i, d];
  });
  return best;
}
