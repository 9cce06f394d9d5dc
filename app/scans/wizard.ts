// The matching wizard of the Data Import step, kept in the case store while it is open: which object is
// being matched (From) and onto what (the CBCT or another object, To), how the user marks them (paired
// points, or painted regions on two objects), and the marks so far. Marks on an object are kept in its own
// coordinates; marks on the CBCT in patient coordinates. The views read it to draw the marks and hand their
// clicks to it.

import type { CaseState } from '../store/state';
import type { ScanObject, Vec3 } from '../store/objects';
import { placePoint, unplacePoint } from './placement';
import { IDENTITY_MATRIX } from './scan-objects';

export const WIZARD_OPEN = 'a matching wizard is open: finish or close it, then Retry';

/** Mark spheres' diameter, mm: a points match takes the surface within half of it round each mark. */
export const MARK_DIAMETER = 3;
export const DEFAULT_BRUSH = 4;

export type Marking = 'points' | 'paint';

export interface MatchingWizard {
  /** The id of the object being matched (From). */
  scan: string;
  /** The CBCT, or the id of the object it is matched onto (To). */
  onto: 'cbct' | string;
  marking: Marking;
  /** Marks on From, in its own coordinates. */
  from: Vec3[];
  /** Marks on To: patient coordinates on the CBCT, else To's own coordinates. */
  to: Vec3[];
  /** The painting brush's diameter, mm. */
  brush: number;
  invertFrom: boolean;
  invertTo: boolean;
}

export const wizardOf = (state: CaseState): MatchingWizard | null => (state.meshPoints as MatchingWizard | null) ?? null;

export function openWizard(scan: string, onto: 'cbct' | string, marking: Marking): MatchingWizard {
  return { scan, onto, marking, from: [], to: [], brush: DEFAULT_BRUSH, invertFrom: false, invertTo: false };
}

const scanById = (state: CaseState, id: string): ScanObject | undefined => state.scans.find((scan) => scan.id === id);

/** Where an object stands in the CBCT while it is matched: its placement, or its own frame while it has none. */
export const shownPlacement = (scan: ScanObject): readonly number[] => scan.matrix ?? IDENTITY_MATRIX;

/** The objects the wizard works on, or null when either is gone. */
export function wizardObjects(state: CaseState, wizard: MatchingWizard): { from: ScanObject; to: ScanObject | null } | null {
  const from = scanById(state, wizard.scan);
  const to = wizard.onto === 'cbct' ? null : scanById(state, wizard.onto);
  if (!from || to === undefined) return null;
  return { from, to };
}

/** The wizard's marks in patient coordinates, as the views draw them. */
export function placedMarks(state: CaseState): { from: Vec3[]; to: Vec3[] } | null {
  const wizard = wizardOf(state);
  const objects = wizard && wizardObjects(state, wizard);
  if (!wizard || !objects) return null;
  const { from, to } = objects;
  return {
    from: wizard.from.map((p) => placePoint(shownPlacement(from), p)),
    to: to === null ? wizard.to : wizard.to.map((p) => placePoint(shownPlacement(to), p)),
  };
}

/** Paint marks closer than this share of the brush to one already made are not added. */
const PAINT_SPACING = 0.4;

/**
 * The wizard with a mark added where a patient point `at` was picked: on the object with id `on` (From or
 * To), or on the CBCT when `on` is null. Null when the wizard takes no such mark.
 */
export function withMark(state: CaseState, on: string | null, at: Vec3): MatchingWizard | null {
  const wizard = wizardOf(state);
  const objects = wizard && wizardObjects(state, wizard);
  if (!wizard || !objects) return null;
  const side = on === null ? (wizard.onto === 'cbct' ? 'to' : null) : on === wizard.scan ? 'from' : on === wizard.onto ? 'to' : null;
  if (side === null || (on === null && wizard.marking !== 'points')) return null;
  const object = side === 'from' ? objects.from : objects.to;
  const point = object ? unplacePoint(shownPlacement(object), at) : at;
  const marks = wizard[side];
  if (wizard.marking === 'paint' && marks.some((mark) => Math.hypot(...mark.map((x, i) => x - point[i])) < wizard.brush * PAINT_SPACING)) {
    return null;
  }
  return { ...wizard, [side]: [...marks, point] };
}

/** The wizard without its latest mark on one side. */
export const withoutLastMark = (wizard: MatchingWizard, side: 'from' | 'to'): MatchingWizard =>
  ({ ...wizard, [side]: wizard[side].slice(0, -1) });
