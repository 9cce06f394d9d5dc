// Measuring on a 2D view pane: whether the "Ruler" tool places points in a view (no tool runs in the 2D
// views during Teeth Setup, and the ROI tool is not offered on the panoramic), a click that places a point
// or finishes a region, the pointer that the segment being placed follows and that lights the point under
// it, and the drag of a measurement's point (one undo step "Move Measurement") or label.

import {
  beginPointMove, finishPoint, hoverAt, moveLabel, movePointTo, placePoint,
} from '../measure/commands';
import { isCadStep } from '../measure/kinds';
import { activeKind, pendingOf, rulerOf, withRuler } from '../measure/ruler';
import type { CaseStore } from '../store/case-store';
import type { CaseState, Vec3 } from '../store/state';
import type { Frame, ViewKind } from './frames';
import type { OverlayPainter, OverlayScene } from './overlay-scene';
import type { Pixel } from './reference-lines';
import type { MeasureTarget } from './scene-measures';

export function measuresIn(state: CaseState, view: ViewKind): boolean {
  const kind = activeKind(state);
  return kind !== null && !isCadStep(state.step) && !(kind === 'roi' && view === 'pano');
}

/** A click at (a, b) of a panel's frame while measuring: a left click places the point, a right click finishes there. */
export function measureClick(store: CaseStore, view: ViewKind, frame: Frame, [a, b]: [number, number], finish: boolean): void {
  const point = frame.toWorld(a, b);
  const normal = frame.plane?.n;
  if (finish) finishPoint(store, view, point, normal);
  else placePoint(store, view, point, normal);
}

function setHot(store: CaseStore, hot: { id: string; index: number } | null): void {
  const now = rulerOf(store.read()).hot;
  if (now?.id === hot?.id && now?.index === hot?.index) return;
  store.update((state) => ({ ruler: withRuler(state, { hot }) }));
}

/**
 * The pointer at `pixel` over the pane without a press: the point of a measurement under it lights up and,
 * while a measurement is placed in this view, its next segment follows the pointer's point on the view.
 */
export function measureHover(store: CaseStore, painter: OverlayPainter, scene: OverlayScene, pixel: Pixel, onView: Vec3 | null): void {
  const target = painter.hit(scene, pixel[0], pixel[1]);
  setHot(store, target?.kind === 'measurePoint' ? { id: target.id, index: target.index } : null);
  const state = store.read();
  if (pendingOf(state)?.view === scene.view && measuresIn(state, scene.view)) hoverAt(store, scene.view, onView);
}

/** A press on a measurement's point or label. */
export interface MeasurePress {
  target: MeasureTarget;
  from: Pixel;
  /** The label's offset when pressed. */
  offset: [number, number];
  moved: boolean;
}

export function pressMeasure(store: CaseStore, target: MeasureTarget, from: Pixel): MeasurePress {
  if (target.kind === 'measurePoint') setHot(store, { id: target.id, index: target.index });
  return { target, from, offset: rulerOf(store.read()).labels[target.id] ?? [0, 0], moved: false };
}

export function dragMeasure(store: CaseStore, painter: OverlayPainter, scene: OverlayScene, press: MeasurePress, to: Pixel): void {
  const [dx, dy] = [to[0] - press.from[0], to[1] - press.from[1]];
  if (!press.moved && dx === 0 && dy === 0) return;
  const { target } = press;
  if (target.kind === 'measureLabel') {
    press.moved = true;
    moveLabel(store, target.id, [press.offset[0] + dx, press.offset[1] + dy]);
    return;
  }
  const point = painter.dragMeasure(scene, target, to);
  if (!point) return;
  if (!press.moved) beginPointMove(store);
  press.moved = true;
  movePointTo(store, target.id, target.index, point);
}

export const releaseMeasure = (store: CaseStore): void => setHot(store, null);
