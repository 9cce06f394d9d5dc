// Keeping the views' place when a new panoramic curve replaces the old one: the arc position moves to
// where the old view point lies on the new curve, and the depth offsets and tilt turn round with "out".

import type { Jaw } from '../store/state';
import { sideInUse, stationAt, type PanoCurve } from './curve';
import { arcNear, viewCurve } from './frames';
import { dot, length, sub } from './vec3';

export interface CarriedPosition {
  s: number;
  tanOffset: number;
  panoOffset: number;
  crossTilt: number;
}

/** Whether the new curve starts nearer the old one's start than its end and keeps its cheek side. */
function runsTheSameWay(old: PanoCurve, next: PanoCurve): boolean {
  const start = next.ctrl[0];
  const nearerStart = length(sub(start, old.ctrl[0])) <= length(sub(start, old.ctrl[old.ctrl.length - 1]));
  return nearerStart && sideInUse(old) === sideInUse(next);
}

/** The position on the new curve matching `position` on the old one. */
export function carryPosition(old: PanoCurve, next: PanoCurve, jaw: Jaw, position: CarriedPosition): CarriedPosition {
  const before = viewCurve(old, jaw);
  const after = viewCurve(next, jaw);
  const was = stationAt(before.sampled, before.normal, position.s);
  const s = runsTheSameWay(old, next) ? position.s : arcNear(after, was.point, 4);
  const now = stationAt(after.sampled, after.normal, s);
  const sign = dot(now.out, was.out) < 0 ? -1 : 1;
  return {
    s,
    tanOffset: sign * position.tanOffset,
    panoOffset: sign * position.panoOffset,
    crossTilt: sign * position.crossTilt,
  };
}
