// The measurements of the 3D view, drawn over its canvas after every frame: distances, angles, regions,
// annotations and, made in Teeth Setup, planes (a disc through the points' centroid), spheres, tetrahedra
// and landmarks, with their labels. While the "Ruler" tool is on, a click places the point picked on a
// scan's surface or on the volume (a right click finishes a region or annotation) and the segment being
// placed follows the pointer; a point is grabbed within 10 pixels and, after 3 pixels of movement, dragged
// to the point picked under the pointer, else kept at its depth (one undo step "Move Measurement"); a label
// is dragged by a screen offset.

import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { CaseState, Measurement, Vec3 } from '../store/state';
import { beginPointMove, finishPoint, moveLabel, movePointTo, placePoint } from '../measure/commands';
import { defaultName } from '../measure/names';
import { activeKind, pendingOf, rulerOf } from '../measure/ruler';
import { labelLines } from '../measure/values';
import { stepMeasurements } from '../measure/visibility';
import { listenToPointer } from './canvas-pointer';
import { fillDisc } from './overlays/draw';
import {
  MEASURE_COLOUR, REGION_FILL, drawLabel, drawShape, inBox, labelAnchor, pointNear, type LabelBox, type ShapeOnScreen,
} from './overlays/measure-drawing';
import type { Pixel } from './reference-lines';
import { add, addScaled, cross, length, normalise, scale, sub } from './vec3';
import type { View3d } from './view3d';

export interface Measure3dDeps {
  store: CaseStore;
  settings: SettingsStore;
}

/** How far the pointer may move between press and release for a click, px. */
const CLICK_SLOP = 4;
/** How far a grabbed point's pointer moves before the point follows, px. */
const DRAG_START = 3;
const PLANE_SEGMENTS = 64;
const PLANE_REACH = 4;
const FACE_FILL = 'rgba(223, 48, 235, 0.2)';
const DOT_RADIUS = 3;

/** A measurement of the 3D view as drawn: finished ones and the one being placed. */
interface Shown3d {
  id: string;
  kind: Measurement['kind'];
  points: Vec3[];
  cad: boolean;
  pending: boolean;
  lines: string[];
}

function shownIn3d(state: CaseState): Shown3d[] {
  const list = state.measurements;
  const shown: Shown3d[] = stepMeasurements(list, state.step).filter((m) => m.view === '3d' && !m.hidden)
    .map((m) => ({ id: m.id, kind: m.kind, points: m.points, cad: !!m.cad, pending: false, lines: labelLines(list, m, { in3d: true }) }));
  const pending = pendingOf(state);
  if (pending?.view === '3d' && pending.points.length > 0) {
    shown.push({ id: pending.id, kind: pending.kind, points: pending.points, cad: pending.cad, pending: true, lines: [defaultName(list, pending)] });
  }
  return shown;
}

const isSolid = (kind: Measurement['kind']) => kind === 'plane' || kind === 'sphere' || kind === 'tetrahedron';

/** The plane's disc: round the points' centroid, four times as wide as the farthest point is from it. */
export function planeDisc(points: readonly Vec3[]): Vec3[] {
  const centre = scale(points.reduce((sum, p) => add(sum, p), [0, 0, 0] as Vec3), 1 / points.length);
  const normal = normalise(cross(sub(points[1], points[0]), sub(points[2], points[0])));
  const radius = PLANE_REACH * Math.max(...points.map((p) => length(sub(p, centre))));
  const e1 = normalise(sub(points[0], centre));
  const e2 = cross(normal, e1);
  return Array.from({ length: PLANE_SEGMENTS }, (_, i) => {
    const angle = (2 * Math.PI * i) / PLANE_SEGMENTS;
    return addScaled(addScaled(centre, e1, radius * Math.cos(angle)), e2, radius * Math.sin(angle));
  });
}

/** The sphere's radius: the mean distance of the second and third points from the centre (the first). */
export const sphereRadius = (points: readonly Vec3[]): number =>
  (length(sub(points[1], points[0])) + length(sub(points[2], points[0]))) / 2;

function fillPolygon(ctx: CanvasRenderingContext2D, pixels: Pixel[], fill: string): void {
  ctx.beginPath();
  ctx.moveTo(pixels[0][0], pixels[0][1]);
  for (const p of pixels.slice(1)) ctx.lineTo(p[0], p[1]);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.stroke();
}

function drawSolid(ctx: CanvasRenderingContext2D, view: View3d, item: Shown3d): void {
  const project = (p: Vec3) => view.project(p);
  ctx.strokeStyle = MEASURE_COLOUR;
  ctx.lineWidth = 1;
  if (item.kind === 'plane') fillPolygon(ctx, planeDisc(item.points).map(project), REGION_FILL);
  if (item.kind === 'tetrahedron') {
    const corners = item.points.map(project);
    for (const face of [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]]) fillPolygon(ctx, face.map((i) => corners[i]), FACE_FILL);
  }
  if (item.kind === 'sphere') {
    const [x, y] = project(item.points[0]);
    const radius = sphereRadius(item.points) / view.screenAxes().mmPerPixel;
    const gradient = ctx.createRadialGradient(x, y, 0, x, y, radius);
    gradient.addColorStop(0, 'rgba(246, 168, 255, 0.45)');
    gradient.addColorStop(1, 'rgba(223, 48, 235, 0.3)');
    ctx.beginPath();
    ctx.arc(x, y, radius, 0, 2 * Math.PI);
    ctx.fillStyle = gradient;
    ctx.fill();
    ctx.stroke();
  }
  for (const at of item.points.map(project)) fillDisc(ctx, at, DOT_RADIUS, MEASURE_COLOUR);
}

type Press =
  | { kind: 'point'; id: string; index: number; from: Pixel; start: Vec3; moved: boolean }
  | { kind: 'label'; id: string; from: Pixel; offset: [number, number] }
  | { kind: 'click'; from: Pixel; finish: boolean };

export function connectMeasure3d(view: View3d, { store, settings }: Measure3dDeps): () => void {
  const canvas = Object.assign(document.createElement('canvas'), { className: 'view-3d-measures' });
  Object.assign(canvas.style, { position: 'absolute', left: '0', top: '0', pointerEvents: 'none' });
  view.element.append(canvas);
  let pointer: Pixel | null = null;
  let hot: { id: string; index: number } | null = null;
  let labels: { id: string; box: LabelBox }[] = [];
  let press: Press | null = null;

  const draw = () => {
    const ratio = globalThis.devicePixelRatio || 1;
    const [width, height] = [view.canvas.clientWidth, view.canvas.clientHeight];
    Object.assign(canvas.style, { width: `${width}px`, height: `${height}px` });
    const size = [Math.max(1, Math.round(width * ratio)), Math.max(1, Math.round(height * ratio))];
    if (canvas.width !== size[0] || canvas.height !== size[1]) Object.assign(canvas, { width: size[0], height: size[1] });
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    const state = store.read();
    const font = settings.settings().measurementFont;
    labels = [];
    for (const item of shownIn3d(state)) {
      const pixels = item.points.map((p) => view.project(p));
      if (isSolid(item.kind) && !item.pending) drawSolid(ctx, view, item);
      else {
        const shape: ShapeOnScreen = {
          kind: item.kind, pixels, cad: item.cad, pending: item.pending,
          pointer: item.pending ? pointer : null, hot: hot?.id === item.id ? hot.index : -1,
        };
        drawShape(ctx, shape);
      }
      const box = drawLabel(ctx, labelAnchor(item.kind, pixels), rulerOf(state).labels[item.id], item.lines, font);
      if (!item.pending) labels.push({ id: item.id, box });
    }
  };

  const local = (event: PointerEvent): Pixel => {
    const box = view.canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  };
  /** The finished measurement point within grabbing reach, else the label under the pointer. */
  const targetAt = (at: Pixel): Press | null => {
    const shown = shownIn3d(store.read()).filter((item) => !item.pending).reverse();
    for (const item of shown) {
      const index = pointNear(item.points.map((p) => view.project(p)), at);
      if (index >= 0) return { kind: 'point', id: item.id, index, from: at, start: item.points[index], moved: false };
    }
    const label = labels.slice().reverse().find((drawn) => inBox(drawn.box, at));
    return label ? { kind: 'label', id: label.id, from: at, offset: rulerOf(store.read()).labels[label.id] ?? [0, 0] } : null;
  };
  const picked = ([x, y]: Pixel): Vec3 | null => view.scanAt(x, y)?.point ?? view.pickAt(x, y);
  /** Where a dragged point goes: the point picked under the pointer, else its own depth moved across the view. */
  const dragged = (held: Extract<Press, { kind: 'point' }>, at: Pixel): Vec3 => {
    const hit = picked(at);
    if (hit) return hit;
    const { right, up, mmPerPixel } = view.screenAxes();
    return addScaled(addScaled(held.start, right, (at[0] - held.from[0]) * mmPerPixel), up, -(at[1] - held.from[1]) * mmPerPixel);
  };

  const down = (event: PointerEvent) => {
    if (view.windowTool) return;
    const at = local(event);
    const kind = activeKind(store.read());
    const target = event.button === 0 ? targetAt(at) : null;
    if (target) {
      press = target;
      if (target.kind === 'point') hot = { id: target.id, index: target.index };
      event.stopImmediatePropagation();
      view.canvas.setPointerCapture(event.pointerId);
      return;
    }
    const finishes = event.button === 2 && (kind === 'roi' || kind === 'annotation');
    if (kind && (event.button === 0 || finishes)) press = { kind: 'click', from: at, finish: finishes };
    // A right click that finishes does not pan the view.
    if (finishes) event.stopImmediatePropagation();
  };
  const hover = (at: Pixel) => {
    pointer = at;
    const target = targetAt(at);
    const now = target?.kind === 'point' ? { id: target.id, index: target.index } : null;
    const changed = now?.id !== hot?.id || now?.index !== hot?.index;
    hot = now;
    if (changed || pendingOf(store.read())?.view === '3d') draw();
  };
  const move = (event: PointerEvent) => {
    const at = local(event);
    if (!press) return hover(at);
    if (press.kind === 'label') {
      event.stopImmediatePropagation();
      moveLabel(store, press.id, [press.offset[0] + at[0] - press.from[0], press.offset[1] + at[1] - press.from[1]]);
    } else if (press.kind === 'point') {
      event.stopImmediatePropagation();
      if (!press.moved && Math.hypot(at[0] - press.from[0], at[1] - press.from[1]) <= DRAG_START) return;
      if (!press.moved) beginPointMove(store);
      press.moved = true;
      movePointTo(store, press.id, press.index, dragged(press, at));
    }
  };
  const up = (event: PointerEvent) => {
    const ended = press;
    press = null;
    hot = null;
    if (ended?.kind !== 'click') return draw();
    const at = local(event);
    if (Math.hypot(at[0] - ended.from[0], at[1] - ended.from[1]) > CLICK_SLOP) return;
    const point = picked(at);
    if (!point) return;
    if (ended.finish) finishPoint(store, '3d', point);
    else placePoint(store, '3d', point);
  };
  const leave = () => {
    pointer = null;
    draw();
  };
  view.canvas.addEventListener('pointerleave', leave);
  const stops = [
    view.onRender(draw), store.subscribe(draw), settings.subscribe(draw), listenToPointer(view.canvas, { down, move, up }),
    () => view.canvas.removeEventListener('pointerleave', leave), () => canvas.remove(),
  ];
  draw();
  return () => {
    for (const stop of stops) stop();
  };
}
