// Works out the grey-value statistics of the plan's 2D regions in the background: once per version of a
// region and volume, through the engine in requests of at most a million samples, kept in the measuring
// tool's state for the views to show. A result for a case that has closed meanwhile is dropped.

import type { CaseStore } from '../store/case-store';
import { joinMessage, messageOf } from '../store/messages';
import type { CaseState, Measurement } from '../store/state';
import { roiSurface, sampleLinesOf, statisticsOf, type SampleLines } from './roi-statistics';
import { rulerOf, withRuler } from './ruler';
import type { RoiStatistics } from './values';

export interface MeasureEngine {
  sampleLines(lines: Float64Array, counts: Uint32Array): Promise<Float32Array>;
}

/** The most samples asked of the engine in one request. */
export const SAMPLES_PER_REQUEST = 1 << 20;

/** The lines split into requests of at most `limit` samples (a longer line goes alone). */
export function batchesOf(lines: SampleLines, limit = SAMPLES_PER_REQUEST): { lines: Float64Array; counts: Uint32Array }[] {
  const batches: { lines: Float64Array; counts: Uint32Array }[] = [];
  let first = 0;
  let samples = 0;
  const close = (end: number) => {
    if (end > first) batches.push({ lines: lines.lines.slice(first * 6, end * 6), counts: lines.counts.slice(first, end) });
    first = end;
    samples = 0;
  };
  lines.counts.forEach((count, i) => {
    if (samples + count > limit) close(i);
    samples += count;
  });
  close(lines.counts.length);
  return batches;
}

/** The statistics of the samples along the lines; null when there are none. */
export async function sampledStatistics(engine: MeasureEngine, lines: SampleLines): Promise<RoiStatistics | null> {
  const values = new Float32Array(lines.total);
  let at = 0;
  for (const batch of batchesOf(lines)) {
    const got = await engine.sampleLines(batch.lines, batch.counts);
    values.set(got, at);
    at += got.length;
  }
  return statisticsOf(values);
}

/** The pixel size the regions are sampled at: the volume's smallest spacing, the views' own pixel. */
const pixelOf = (state: CaseState): number => Math.min(...state.volume!.spacing);

/** The region's statistics as worked out for this version of it on the open volume, if they are. */
export function statisticsFor(state: CaseState, measurement: Measurement): { value: RoiStatistics | null } | null {
  const entry = rulerOf(state).statistics[measurement.id];
  return entry && entry.of === measurement && entry.volume === state.volume ? entry : null;
}

const wanted = (state: CaseState) => state.measurements.filter((m) => m.kind === 'roi' && m.view !== '3d' && !statisticsFor(state, m));

export const STATISTICS_FAILED = "The region's grey values couldn't be read: ";

export function watchStatistics(store: CaseStore, engine: MeasureEngine): () => void {
  const working = new Set<Measurement>();
  const compute = async (state: CaseState, measurement: Measurement) => {
    working.add(measurement);
    const { generation, volume } = state;
    const surface = roiSurface(state, measurement);
    let value: RoiStatistics | null = null;
    let failure: string | null = null;
    try {
      value = surface ? await sampledStatistics(engine, sampleLinesOf(surface, measurement.points, pixelOf(state))) : null;
    } catch (error) {
      failure = STATISTICS_FAILED + messageOf(error);
    } finally {
      working.delete(measurement);
    }
    if (store.read().generation !== generation) return;
    store.update((now) => ({
      ruler: withRuler(now, { statistics: { ...rulerOf(now).statistics, [measurement.id]: { of: measurement, volume, value } } }),
      ...(failure ? { error: joinMessage(now.error, failure) } : {}),
    }));
  };
  const follow = (state: CaseState) => {
    if (!state.volume || state.status !== 'ready') return;
    for (const measurement of wanted(state)) if (!working.has(measurement)) void compute(state, measurement);
  };
  follow(store.read());
  return store.subscribe(follow);
}
