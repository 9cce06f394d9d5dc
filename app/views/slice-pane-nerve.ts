// Drawing a nerve by points on a 2D view pane: the handle of the nerve being drawn under the pointer, the
// patient point and list position of a point clicked in, and where a dragged point goes. A point clicked
// on the drawn line goes between the two points of that stretch (in the panoramic at the line's depth
// there); elsewhere it goes onto the view, before the first point or after the last, whichever is nearer.
// A dragged point keeps its depth below the view.

import type { Vec3 } from '../store/state';
import type { Frame } from './frames';
import type { SceneNerve, ScenePanel } from './overlay-scene';
import { handleUnder, nerveInPanel, sampleUnder } from './overlays/nerve-shapes';
import type { Pixel } from './reference-lines';
import { addScaled, length, sub } from './vec3';

/** Frame coordinates (a, b) in mm. */
export type ViewPoint = [number, number];

/** The patient point shown at (a, b) that lies `depth` mm off the view (as the frame's `toView` counts depth). */
export function pointAtDepth(frame: Frame, [a, b]: ViewPoint, depth: number): Vec3 {
  const onView = frame.toWorld(a, b);
  // The panoramic counts depth towards the cheek, against its normal.
  return frame.plane ? addScaled(onView, frame.plane.n, depth) : addScaled(onView, frame.normalAt(a), -depth);
}

/** The point of the nerve being drawn whose handle lies under the pointer, or −1. */
export function nerveHandleAt(nerve: SceneNerve | undefined, panel: ScenePanel, [x, y]: Pixel): number {
  return nerve ? handleUnder(nerveInPanel(nerve, panel), x, y) : -1;
}

export interface NewPoint {
  point: Vec3;
  index: number;
}

const distance = (a: Vec3, b: Vec3) => length(sub(a, b));

/** Where a point clicked at pixel `at`, frame position `view`, goes into the nerve's points. */
export function newNervePoint(nerve: SceneNerve | undefined, panel: ScenePanel, view: ViewPoint, at: Pixel): NewPoint {
  const points = nerve?.points ?? [];
  const shapes = nerve && points.length >= 2 ? nerveInPanel(nerve, panel) : null;
  const sample = shapes && sampleUnder(shapes, at[0], at[1]);
  if (nerve && shapes && sample) {
    const depth = shapes.cut ? 0 : panel.frame.toView(nerve.line[sample.index])[2];
    return { point: pointAtDepth(panel.frame, view, depth), index: sample.span + 1 };
  }
  const point = pointAtDepth(panel.frame, view, 0);
  const nearerStart = points.length >= 2 && distance(point, points[0]) < distance(point, points[points.length - 1]);
  return { point, index: nearerStart ? 0 : points.length };
}

/** A point dragged to frame position `view`, at the depth it had below the view. */
export const movedNervePoint = (frame: Frame, view: ViewPoint, old: Vec3): Vec3 => pointAtDepth(frame, view, frame.toView(old)[2]);
