// The measuring tool's state in the case store (`ruler`, reset when a case opens and never undone): the
// kind being placed, the measurement under construction (at most one, outside the plan until finished),
// where the pointer is while it is placed, the point grabbed or under the pointer, the label offsets dragged on screen, and the regions'
// grey-value statistics worked out so far.

import type { Measurement, MeasurementKind, Vec3 } from '../store/objects';
import type { CaseState } from '../store/state';
import type { RoiStatistics } from './values';

/** The view a measurement is made in: a 2D view's kind, or "3d". */
export type MeasureView = string;

export interface Pending {
  id: string;
  view: MeasureView;
  kind: MeasurementKind;
  points: Vec3[];
  cad: boolean;
  normal?: Vec3;
  /** It has its points and waits for its text. */
  asking: boolean;
}

/** A region's statistics, worked out for one version of the measurement on one volume (null: none could be). */
export interface StatisticsEntry {
  of: Measurement;
  volume: unknown;
  value: RoiStatistics | null;
}

export interface RulerState {
  kind: MeasurementKind | null;
  pending: Pending | null;
  /** The pointer's patient point on the view a measurement is being placed in. */
  hover: { view: MeasureView; at: Vec3 } | null;
  /** The point grabbed or under the pointer, drawn in the "hot" colour. */
  hot: { id: string; index: number } | null;
  /** Screen offsets (px) of the labels the user dragged, by measurement id. */
  labels: Record<string, [number, number]>;
  /** By measurement id. */
  statistics: Record<string, StatisticsEntry>;
}

const NO_RULER: RulerState = { kind: null, pending: null, hover: null, hot: null, labels: {}, statistics: {} };

export const rulerOf = (state: Pick<CaseState, 'ruler'>): RulerState => (state.ruler as RulerState | null) ?? NO_RULER;

/** The kind being placed, while the measuring tool is on. */
export const activeKind = (state: Pick<CaseState, 'ruler' | 'tool'>): MeasurementKind | null =>
  state.tool === 'measure' ? rulerOf(state).kind : null;

/** The measurement under construction, while the tool that makes it is on. */
export const pendingOf = (state: Pick<CaseState, 'ruler' | 'tool'>): Pending | null =>
  activeKind(state) ? rulerOf(state).pending : null;

/** A measurement is in progress: it has a point and is not finished. */
export const measuringNow = (state: Pick<CaseState, 'ruler' | 'tool'>): boolean => (pendingOf(state)?.points.length ?? 0) > 0;

/** The ruler with some fields changed. */
export const withRuler = (state: Pick<CaseState, 'ruler'>, change: Partial<RulerState>): RulerState => ({ ...rulerOf(state), ...change });
