// The mesh analysis "Mesh Repair" starts from: the six kinds of defect the engine finds, how many of each
// a mesh has and its border loops (none: the surface is closed), remembered for the very mesh analysed
// with the kinds chosen for repair, so that an edit (or its undo) shows whether the mesh in hand was
// analysed.

import type { MeshAnalysis } from '../engine-client/mesh-edits';
import type { MeshArrays } from '../store/objects';

/** A defect kind: the repair flag name the engine takes, its label, and how many the analysis found. */
export interface DefectKind {
  fix: string;
  label: string;
  count(found: MeshAnalysis): number;
}

export const DEFECT_KINDS: readonly DefectKind[] = [
  { fix: 'nonManifoldEdges', label: 'Non-Manifold Edges', count: (found) => found.nonManifoldEdges.length },
  { fix: 'invertedOrientation', label: 'Inverted Orientation', count: (found) => found.invertedFaces.length },
  { fix: 'selfIntersections', label: 'Self Intersections', count: (found) => found.selfIntersectingFaces.length },
  { fix: 'highCurvature', label: 'High Curvature Area', count: (found) => found.highCurvatureAreas.length },
  { fix: 'creasedEdges', label: 'Creased Edges', count: (found) => found.creasedEdges.length },
  { fix: 'smallHoles', label: 'Small Holes', count: (found) => found.smallHoles.length },
];

export const NO_DEFECTS = 'No defects found.';
export const CLOSED = 'The surface is closed (no holes).';
export const holesText = (count: number) => (count === 0 ? CLOSED : `Holes: ${count} border ${count === 1 ? 'loop' : 'loops'}.`);

/** What an analysis found in one mesh, and the kinds chosen for repair (all found, at first). */
export interface MeshReport {
  found: { kind: DefectKind; count: number }[];
  holes: number;
  chosen: Set<string>;
}

export function reportOf(found: MeshAnalysis, holes: number): MeshReport {
  const kinds = DEFECT_KINDS.map((kind) => ({ kind, count: kind.count(found) })).filter((entry) => entry.count > 0);
  return { found: kinds, holes, chosen: new Set(kinds.map((entry) => entry.kind.fix)) };
}

const reports = new WeakMap<MeshArrays, MeshReport>();

export const rememberReport = (mesh: MeshArrays, report: MeshReport) => void reports.set(mesh, report);

/** The report of this very mesh, if it was analysed. */
export const reportFor = (mesh: MeshArrays | undefined): MeshReport | undefined => (mesh ? reports.get(mesh) : undefined);

/** The defect kinds to repair: those chosen that the analysis found. */
export const fixesOf = (report: MeshReport): string[] =>
  report.found.map((entry) => entry.kind.fix).filter((fix) => report.chosen.has(fix));
