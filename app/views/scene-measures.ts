// The measurements as a 2D view draws them: those of the current step made in this view and not hidden
// (the one being placed there among them), each with its label's lines — its name and values, a region's
// area taken in the view's coordinates and its grey-value statistics once worked out — and how far off a
// flat panel's plane their points may lie and still show (half the slab, or half a pixel when thicker).

import { defaultName } from '../measure/names';
import { roiSurface } from '../measure/roi-statistics';
import { statisticsFor } from '../measure/roi-runner';
import { pendingOf, rulerOf } from '../measure/ruler';
import { labelLines, planarArea, type ValuePlace } from '../measure/values';
import { planeReach, stepMeasurements } from '../measure/visibility';
import type { Measurement, MeasurementKind } from '../store/objects';
import type { Settings } from '../store/settings';
import type { CaseState, Vec3 } from '../store/state';
import type { ViewKind } from './frames';
import { slabOf } from './slab-menu-choices';

export interface SceneMeasure {
  id: string;
  kind: MeasurementKind;
  points: Vec3[];
  /** The label's lines, the first in bold. */
  lines: string[];
  cad: boolean;
  /** The measurement being placed: its points are construction dots, and the pointer's point follows them. */
  pending: boolean;
}

export interface SceneMeasures {
  items: SceneMeasure[];
  /** How far off a flat panel's plane every point of a measurement must lie to show there, mm. */
  reach: number;
  /** The user's measurement font size, px. */
  font: number;
  /** Screen offsets of the labels the user dragged, by id. */
  labels: Record<string, [number, number]>;
  /** The pointer's point on this view while a measurement is placed in it. */
  hover: Vec3 | null;
  /** The point grabbed or under the pointer. */
  hot: { id: string; index: number } | null;
}

/** A measurement's point held by the pointer (in the panel it was grabbed on), or its label. */
export type MeasureTarget =
  | { kind: 'measurePoint'; id: string; index: number; panel: number }
  | { kind: 'measureLabel'; id: string };

export const NO_MEASURES: SceneMeasures = { items: [], reach: 0, font: 24, labels: {}, hover: null, hot: null };

/** Where a region's values are shown in a 2D view: its area in the view's coordinates and its statistics. */
function placeIn(state: CaseState, measurement: Measurement): ValuePlace {
  if (measurement.kind !== 'roi') return { in3d: false, area: 0, statistics: null };
  const surface = roiSurface(state, measurement);
  const area = surface ? planarArea(measurement.points.map(surface.toView)) : 0;
  return { in3d: false, area, statistics: statisticsFor(state, measurement)?.value ?? null };
}

export function sceneMeasures(state: CaseState, view: ViewKind, settings: Pick<Settings, 'xrayUser' | 'measurementFont'>): SceneMeasures {
  const list = state.measurements;
  const items: SceneMeasure[] = stepMeasurements(list, state.step)
    .filter((m) => m.view === view && !m.hidden)
    .map((m) => ({ id: m.id, kind: m.kind, points: m.points, lines: labelLines(list, m, placeIn(state, m)), cad: !!m.cad, pending: false }));
  const pending = pendingOf(state);
  if (pending?.view === view && pending.points.length > 0) {
    items.push({ id: pending.id, kind: pending.kind, points: pending.points, lines: [defaultName(list, pending)], cad: pending.cad, pending: true });
  }
  const ruler = rulerOf(state);
  const pixel = state.volume ? Math.min(...state.volume.spacing) : 0;
  return {
    items,
    reach: planeReach(slabOf(view, state, settings).thickness, pixel),
    font: settings.measurementFont,
    labels: ruler.labels,
    hover: ruler.hover?.view === view && pending ? ruler.hover.at : null,
    hot: ruler.hot,
  };
}
