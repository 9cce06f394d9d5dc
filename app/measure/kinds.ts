// The kinds of measurement: the label each has in the "Ruler" menu, how many points finish it and
// whether it asks for a text, and which kinds and commands the menu offers in a step (Teeth Setup adds
// the restoration kinds, whose measurements are made in the 3D view and kept apart from the others).

import type { MeasurementKind } from '../store/objects';

export interface KindInfo {
  label: string;
  /** The points that finish it; null for a region, which the user finishes. */
  points: number | null;
  needsText: boolean;
}

export const KINDS: Record<MeasurementKind, KindInfo> = {
  distance: { label: 'Distance', points: 2, needsText: false },
  angle: { label: 'Angle', points: 3, needsText: false },
  annotation: { label: 'Annotation', points: 2, needsText: true },
  roi: { label: 'ROI', points: null, needsText: false },
  plane: { label: 'Plane', points: 3, needsText: false },
  sphere: { label: 'Sphere', points: 3, needsText: false },
  tetrahedron: { label: 'Tetrahedron', points: 4, needsText: false },
  landmark: { label: 'Landmark', points: 1, needsText: true },
};

/** The step whose measurements carry `cad` and are shown and cleared only there. */
export const CAD_STEP = 'teeth';

export const isCadStep = (step: string): boolean => step === CAD_STEP;

/** The fewest points a region of interest is stored with. */
export const ROI_MIN_POINTS = 3;

/** A "Ruler" menu entry: a kind to measure, or a clearing command. */
export type RulerItem =
  | { label: string; kind: MeasurementKind }
  | { label: string; clear: 'all' | 'keepAnnotations' };

const kindItem = (kind: MeasurementKind): RulerItem => ({ label: KINDS[kind].label, kind });

export const CLEAR_ALL = 'Clear All Measurements';
export const CLEAR_EXCEPT_ANNOTATION = 'Clear All Except Annotation';

/** The "Ruler" menu of a step. */
export function rulerItems(step: string): RulerItem[] {
  if (isCadStep(step)) {
    const kinds: MeasurementKind[] = ['plane', 'sphere', 'tetrahedron', 'distance', 'angle', 'landmark', 'annotation', 'roi'];
    return [...kinds.map(kindItem), { label: CLEAR_ALL, clear: 'all' }, { label: CLEAR_EXCEPT_ANNOTATION, clear: 'keepAnnotations' }];
  }
  const kinds: MeasurementKind[] = ['distance', 'angle', 'annotation', 'roi'];
  return [...kinds.map(kindItem), { label: CLEAR_ALL, clear: 'all' }];
}
