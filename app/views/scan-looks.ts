// How the views draw the scan objects: which are shown (visible ones with a placement, and the objects a
// matching wizard works on, where they stand while unplaced), their colour (their own, else by object name
// from the user's colours, else the vertex colours a textured scan carries) and opacity, and their
// vertices moved into the CBCT's frame, worked out once per mesh and placement.

import { hexColour } from '../implants/colours';
import { placedMarks, shownPlacement, wizardOf } from '../scans/wizard';
import type { MeshArrays, ScanObject } from '../store/objects';
import type { SettingColors, Settings } from '../store/settings';
import type { CaseState } from '../store/state';
import type { SceneMark, SceneScan } from './overlay-scene';

/** The wizard's marks on the object being matched, and on what it is matched onto. */
export const FROM_MARK_COLOUR = '#ffd400';
export const TO_MARK_COLOUR = '#38bdf8';

/** Object names drawn in one of the user's colours. */
const TYPE_COLOURS: Record<string, keyof SettingColors> = {
  Anatomy: 'teethScan',
  Antagonist: 'teethScan',
  'Waxup-Prosthesis': 'prosthesisScan',
  'Surgical Guide': 'guides',
  'Bone Reduction Guide': 'guides',
};

/** Scans with no colour of their own, no name with a colour and no vertex colours. */
export const PLAIN_SCAN_COLOUR = '#e6dcc8';

export interface ScanLook {
  colour: string;
  /** Draw the vertex colours (a textured or coloured scan) instead of `colour` in 3D. */
  vertexColours: boolean;
  opacity: number;
  wireframe: boolean;
}

export function scanLook(scan: ScanObject, settings: Settings): ScanLook {
  const named = scan.type !== undefined ? TYPE_COLOURS[scan.type] : undefined;
  const colour = scan.color ? hexColour(scan.color) : named ? settings.colors[named] : PLAIN_SCAN_COLOUR;
  return {
    colour,
    vertexColours: !scan.color && scan.mesh?.colors !== undefined,
    opacity: scan.opacity ?? 1,
    wireframe: scan.wireframe === true,
  };
}

/** A scan object as the views draw it: its mesh and where it stands. */
export interface ShownScan {
  scan: ScanObject;
  mesh: MeshArrays;
  matrix: readonly number[];
  look: ScanLook;
}

/** The scans the views draw, in list order. */
export function shownScans(state: CaseState, settings: Settings): ShownScan[] {
  const wizard = wizardOf(state);
  const matched = new Set(wizard ? [wizard.scan, wizard.onto] : []);
  return state.scans.flatMap((scan) => {
    const inWizard = matched.has(scan.id);
    if (!scan.mesh || (!inWizard && (scan.visible === false || !scan.matrix))) return [];
    return [{ scan, mesh: scan.mesh, matrix: shownPlacement(scan), look: scanLook(scan, settings) }];
  });
}

const placedVertices = new WeakMap<MeshArrays, { matrix: readonly number[]; positions: Float32Array }>();

/** The mesh's vertex positions moved by the placement, in the CBCT's frame (kept for the latest placement). */
export function placedPositions(mesh: MeshArrays, m: readonly number[]): Float32Array {
  const known = placedVertices.get(mesh);
  if (known && known.matrix.every((value, i) => value === m[i])) return known.positions;
  const from = mesh.positions;
  const positions = new Float32Array(from.length);
  for (let i = 0; i < from.length; i += 3) {
    const x = from[i], y = from[i + 1], z = from[i + 2];
    positions[i] = m[0] * x + m[4] * y + m[8] * z + m[12];
    positions[i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    positions[i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
  }
  placedVertices.set(mesh, { matrix: [...m], positions });
  return positions;
}

let lastScene: { inputs: unknown[]; scans: SceneScan[] } | null = null;

/** The scans the 2D views outline (worked out once per change of the scans, wizard or settings). */
export function sceneScans(state: CaseState, settings: Settings): SceneScan[] {
  const inputs = [state.scans, state.meshPoints, settings];
  if (lastScene && inputs.every((input, i) => input === lastScene!.inputs[i])) return lastScene.scans;
  const scans = shownScans(state, settings).map(({ scan, mesh, matrix, look }) => ({
    id: scan.id, colour: look.colour, positions: placedPositions(mesh, matrix), indices: mesh.indices,
  }));
  lastScene = { inputs, scans };
  return scans;
}

/** The matching wizard's marks as the views draw them, numbered per side. */
export function sceneMarks(state: CaseState): SceneMark[] {
  const marks = placedMarks(state);
  if (marks === null) return [];
  const numbered = (points: readonly [number, number, number][], colour: string) =>
    points.map((at, i) => ({ at, colour, label: String(i + 1) }));
  return [...numbered(marks.from, FROM_MARK_COLOUR), ...numbered(marks.to, TO_MARK_COLOUR)];
}
