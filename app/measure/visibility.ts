// Which measurements a step shows and clears (those made in Teeth Setup only there, the others only
// outside it), and whether one shows on a panel of the 2D view it was made in: never while hidden; on a
// flat view only while every point lies within half the slab (or half a pixel, when thicker) of the
// panel's plane; on the panoramic always.

import type { Measurement } from '../store/objects';
import type { Frame } from '../views/frames';
import { isCadStep } from './kinds';

/** Rounding slack for points placed on the plane itself, mm. */
const ON_PLANE = 1e-9;

export const inStep = (measurement: Pick<Measurement, 'cad'>, step: string): boolean => !!measurement.cad === isCadStep(step);

export const stepMeasurements = (list: readonly Measurement[], step: string): Measurement[] =>
  list.filter((measurement) => inStep(measurement, step));

/** How far off a flat view's plane a point may lie and still show: half the slab or half a pixel, whichever is more. */
export const planeReach = (thickness: number, pixel: number): number => Math.max(thickness, pixel) / 2;

export function showsOn(measurement: Pick<Measurement, 'points' | 'hidden'>, frame: Frame, reach: number): boolean {
  if (measurement.hidden) return false;
  if (!frame.plane) return true;
  return measurement.points.every((p) => Math.abs(frame.toView(p)[2]) <= reach + ON_PLANE);
}
