// Matching one object by hand in the Data Import step: onto the CBCT by marker pairs ("Fit Points"), by a
// best fit from where it stands ("Best Fit") or automatically again; onto another object automatically, by
// marker pairs, by painted regions or by its whole surface. Each placement found is one undo step; a
// failure is told in the words of the method.

import type { Pose } from '../engine-host/decoders';
import type { Point } from '../engine-client/ops';
import type { CaseStore } from '../store/case-store';
import { generationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { ScanObject } from '../store/objects';
import { MATCH_LABEL, bestPlacements, matchingOne, placementOf, startsOf, type MatchEngine, type Placement } from './matching';
import { matrixOf, placePoint, poseOf } from './placement';
import { MARK_DIAMETER, shownPlacement, wizardObjects, type MatchingWizard } from './wizard';

export const FIT_POINTS = 'Fit Points';
export const BEST_FIT = 'Best Fit';
export const MATCH_OBJECTS = 'Match Objects';
export const AUTOMATIC_FAILED = 'Automatic matching failed! Match objects manually.';
export const fitPointsFailed = (message: string) => `Fit Points failed: ${message}`;
export const bestFitFailed = (message: string) => `Best Fit failed: ${message}`;
export const matchingOnto = (from: string, to: string) => `Matching ${from} to ${to}…`;

export interface ManualEngine extends MatchEngine {
  fitPoints(start: number[], stl: Point[], dicom: Point[]): Promise<{ rotation: number[]; translation: number[] }>;
  matchMeshes(src: number, dst: number, dstMatrix: number[], start: number[]): Promise<Pose>;
  matchRegions(src: number, dst: number, dstMatrix: number[], start: number[], radius: number,
    invert: [boolean, boolean], pairs: number | boolean, srcMarks: Point[], dstMarks: Point[]): Promise<Pose>;
}

/** How one object is matched onto another. */
export type OntoMethod = 'automatic' | 'points' | 'paint' | 'surface';

const NO_MESH = 'this object has no mesh in this session; import its file again';

interface Attempt {
  id: string;
  label: string;
  progress: string;
  failed(message: string): string;
  find(): Promise<Placement>;
}

/** Runs an attempt: the placement found becomes the object's as one undo step; answers whether it did. */
async function attempt(store: CaseStore, run: Attempt): Promise<boolean> {
  const guard = generationGuard(store);
  store.update({ progress: run.progress });
  let found: Placement;
  try {
    found = await run.find();
  } catch (failure) {
    if (guard.holds()) store.update((state) => ({ progress: '', error: joinMessage(state.error, run.failed(messageOf(failure))) }));
    return false;
  }
  if (!guard.holds()) return false;
  store.history.markUndo(run.label);
  store.update((state) => ({
    progress: '',
    scans: state.scans.map((scan) => {
      if (scan.id !== run.id) return scan;
      const { coverage: _coverage, ...rest } = scan;
      return found.delta === null && found.coverage === 0 ? { ...rest, matrix: found.matrix, delta: null } : { ...scan, ...found };
    }),
  }));
  return true;
}

function meshIdOf(scan: ScanObject): number {
  if (scan.meshId === undefined) throw new Error(NO_MESH);
  return scan.meshId;
}

const startOf = (scan: ScanObject) => poseOf(shownPlacement(scan));

/** "Best Fit": the object's placement in the CBCT improved from where it stands. */
export function bestFit(store: CaseStore, engine: ManualEngine, scan: ScanObject): Promise<boolean> {
  return attempt(store, {
    id: scan.id, label: BEST_FIT, progress: matchingOne(scan.name), failed: bestFitFailed,
    find: async () => placementOf(await engine.refine(meshIdOf(scan), startOf(scan))),
  });
}

/** The object matched to the CBCT automatically again, refined from every other object's placement too. */
export function matchAgain(store: CaseStore, engine: ManualEngine, scan: ScanObject): Promise<boolean> {
  const starts = startsOf(store.read().scans.filter((other) => other.id !== scan.id));
  return attempt(store, {
    id: scan.id, label: MATCH_LABEL, progress: matchingOne(scan.name), failed: () => AUTOMATIC_FAILED,
    find: async () => {
      meshIdOf(scan);
      const { best, failure } = await bestPlacements(engine, [scan], starts);
      const held = best.get(scan.id);
      if (!held) throw new Error(failure ?? AUTOMATIC_FAILED);
      return placementOf(held.pose);
    },
  });
}

/** "Fit Points" onto the CBCT: the wizard's pairs of marks, from where the object stands. */
export function fitToCbct(store: CaseStore, engine: ManualEngine, wizard: MatchingWizard): Promise<boolean> {
  const objects = wizardObjects(store.read(), wizard);
  if (!objects) return Promise.resolve(false);
  const { from } = objects;
  return attempt(store, {
    id: from.id, label: FIT_POINTS, progress: matchingOne(from.name), failed: fitPointsFailed,
    find: async () => {
      const { rotation, translation } = await engine.fitPoints(startOf(from), wizard.from, wizard.to);
      return { matrix: matrixOf(rotation, translation), delta: null, coverage: 0 };
    },
  });
}

/** The engine call for matching From onto To by a method, To's marks placed as To stands. */
function ontoCall(engine: ManualEngine, wizard: MatchingWizard, from: ScanObject, to: ScanObject, method: OntoMethod): Promise<Pose> {
  const [src, dst] = [meshIdOf(from), meshIdOf(to)];
  const dstMatrix = [...shownPlacement(to)];
  const start = [...shownPlacement(from)];
  if (method === 'automatic') return engine.matchMeshes(src, dst, dstMatrix, start);
  if (method === 'surface') return engine.matchRegions(src, dst, dstMatrix, start, 0, [false, false], true, [], []);
  const placedTo = wizard.to.map((p) => placePoint(dstMatrix, p));
  if (method === 'paint') {
    return engine.matchRegions(src, dst, dstMatrix, start, wizard.brush / 2, [wizard.invertFrom, wizard.invertTo], false, wizard.from, placedTo);
  }
  const pairs = Math.min(wizard.from.length, placedTo.length);
  return engine.matchRegions(src, dst, dstMatrix, start, MARK_DIAMETER / 2, [false, false], true,
    wizard.from.slice(0, pairs), placedTo.slice(0, pairs));
}

const FAILURES: Record<OntoMethod, (message: string) => string> = {
  automatic: () => AUTOMATIC_FAILED,
  paint: () => AUTOMATIC_FAILED,
  points: fitPointsFailed,
  surface: bestFitFailed,
};

/** Matches the wizard's object onto the other object by the method. */
export function matchOnto(store: CaseStore, engine: ManualEngine, wizard: MatchingWizard, method: OntoMethod): Promise<boolean> {
  const objects = wizardObjects(store.read(), wizard);
  if (!objects?.to) return Promise.resolve(false);
  const { from, to } = objects;
  return attempt(store, {
    id: from.id, label: MATCH_OBJECTS, progress: matchingOnto(from.name, to.name), failed: FAILURES[method],
    find: async () => placementOf(await ontoCall(engine, wizard, from, to, method)),
  });
}
