// Matching new scans to the CBCT: the engine places them all at once from the dental arches, then each is
// refined from the placement of every object already placed, keeping whichever fits the CBCT best. The
// objects whose placement didn't change meanwhile take their results as one undo step.

import type { Pose } from '../engine-host/decoders';
import type { CaseStore } from '../store/case-store';
import { generationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import { matrixOf, poseOf, samePlacement } from './placement';

export const MATCH_LABEL = 'Match to the CBCT';
export const MATCHING_THE_SCANS = 'Matching the scans to the CBCT…';
export const matchingOne = (name: string) => `Matching ${name} to the CBCT…`;
export const matchingFailed = (message: string) => `Matching failed: ${message}`;

export interface MatchEngine {
  register(meshIds: number[], jaws: number[]): Promise<Pose[]>;
  refine(meshId: number, start: number[]): Promise<Pose>;
}

export type MatchOutcome = 'matched' | 'failed' | 'nothing' | 'superseded';

/** The jaw code the engine takes: 1 upper, 2 lower, 0 anything else. */
const jawCode = (scan: ScanObject): number => (scan.kind === 'upper' ? 1 : scan.kind === 'lower' ? 2 : 0);

/** A placement found, in the case's terms. */
export interface Placement {
  matrix: number[];
  /** The residual, null when the engine could measure none. */
  delta: number | null;
  coverage: number;
}

export function placementOf(pose: Pose): Placement {
  return {
    matrix: matrixOf(pose.rotation, pose.translation),
    delta: Number.isFinite(pose.delta) ? pose.delta : null,
    coverage: Number.isFinite(pose.fitness) ? Math.min(Math.max(pose.fitness, 0), 1) : 0,
  };
}

/** Objects the automatic matching places: scans without a placement, not made by the application. */
const waitsForMatching = (scan: ScanObject): boolean =>
  !scan.matrix && scan.meshId !== undefined && !scan.segment && scan.made === undefined;

/** The distinct placements of the objects already placed: each is a start for refining the new ones. */
export function startsOf(scans: readonly ScanObject[]): number[][] {
  const starts: number[][] = [];
  for (const scan of scans) {
    if (scan.matrix && !starts.some((start) => samePlacement(start, scan.matrix))) starts.push(scan.matrix);
  }
  return starts;
}

/** The best placement of each object: the engine's own, bettered by refines from the starts. */
export async function bestPlacements(engine: MatchEngine, targets: readonly ScanObject[], starts: readonly number[][]) {
  const best = new Map<string, { pose: Pose } | null>(targets.map((scan) => [scan.id, null]));
  let failure: string | null = null;
  try {
    const poses = await engine.register(targets.map((scan) => scan.meshId as number), targets.map(jawCode));
    targets.forEach((scan, i) => poses[i] && best.set(scan.id, { pose: poses[i] }));
  } catch (registering) {
    failure = messageOf(registering);
  }
  for (const scan of targets) {
    for (const start of starts) {
      try {
        const pose = await engine.refine(scan.meshId as number, poseOf(start));
        const held = best.get(scan.id);
        if (!held || pose.fitness > held.pose.fitness) best.set(scan.id, { pose });
      } catch (refining) {
        failure ??= messageOf(refining);
      }
    }
  }
  return { best, failure };
}

/**
 * Matches the scans of the open case that wait for it (only those among `ids` when given), telling the
 * progress. Answers "nothing" when none waits.
 */
export async function matchToCbct(store: CaseStore, engine: MatchEngine, ids?: readonly string[]): Promise<MatchOutcome> {
  const guard = generationGuard(store);
  const scans = store.read().scans;
  const targets = scans.filter((scan) => waitsForMatching(scan) && (ids === undefined || ids.includes(scan.id)));
  if (targets.length === 0) return 'nothing';
  const starts = startsOf(scans.filter((scan) => !targets.includes(scan)));
  store.update({ progress: targets.length === 1 ? matchingOne(targets[0].name) : MATCHING_THE_SCANS });
  const { best, failure } = await bestPlacements(engine, targets, starts);
  if (!guard.holds()) return 'superseded';
  const found = new Map([...best].flatMap(([id, held]) => (held ? [[id, placementOf(held.pose)] as const] : [])));
  // Only objects still waiting take a result: one placed by hand meanwhile keeps its placement.
  if (found.size > 0) {
    store.history.markUndo(MATCH_LABEL);
    store.update((state) => ({
      scans: state.scans.map((scan) => (found.has(scan.id) && !scan.matrix ? { ...scan, ...found.get(scan.id) } : scan)),
    }));
  }
  const failed = found.size < targets.length;
  store.update((state) => ({
    progress: '',
    ...(failed ? { error: joinMessage(state.error, matchingFailed(failure ?? 'the engine answered no placement.')) } : {}),
  }));
  return failed ? 'failed' : 'matched';
}
