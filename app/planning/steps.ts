// The workflow steps of the main screen's header: their ids, labels, tools and panels, what changing step
// ends, and which layout each step shows.

import type { CasePatch, CaseState } from '../store/state';

export interface StepInfo {
  id: string;
  label: string;
  tool: string;
  panel: string | null;
}

export const STEPS: readonly StepInfo[] = [
  { id: 'voi', label: 'VOI Settings', tool: 'implants', panel: 'Image Wizard' },
  { id: 'settings3d', label: '3D Settings', tool: 'implants', panel: null },
  { id: 'import', label: 'Data Import', tool: 'scans', panel: 'Import 3D Objects' },
  { id: 'cpr', label: 'CPR Settings', tool: 'curve', panel: null },
  { id: 'nerves', label: 'Nerve Settings', tool: 'nerves', panel: 'Nerve Wizard' },
  { id: 'teeth', label: 'Teeth Setup', tool: 'implants', panel: null },
  { id: 'implants', label: 'Implant Planning', tool: 'implants', panel: null },
  { id: 'guide', label: 'Guide Design', tool: 'implants', panel: null },
  { id: 'reports', label: 'Reports / Export', tool: 'implants', panel: 'Reports / Export Data' },
];

/** The analogs model design, entered from Guide Design. */
export const MODEL_STEP: StepInfo = { id: 'model', label: 'Analogs Model', tool: 'implants', panel: null };

/** Steps in which the layout cannot be changed. */
const FIXED_LAYOUT_STEPS: ReadonlySet<string> = new Set(['import', 'cpr', 'nerves', 'teeth', 'guide', 'model']);

/** Steps that show a layout of their own unless the user chose another in that step. */
const STEP_LAYOUTS: Record<string, { layout: string; view: string }> = {
  voi: { layout: 'fullscreen', view: '3d' },
  settings3d: { layout: 'fullscreen', view: '3d' },
  reports: { layout: '3d-cross-cpr', view: '3d' },
};

export const stepInfo = (id: string): StepInfo | undefined => [...STEPS, MODEL_STEP].find((step) => step.id === id);

export const layoutChangeable = (step: string): boolean => !FIXED_LAYOUT_STEPS.has(step);

/**
 * The layout a step shows. The fixed-layout steps show the default layout, which holds the panoramic,
 * cross-section, tangential and axial views their tools work on (the curve is drawn on the axial view).
 */
export function shownLayout(state: CaseState): { layout: string; view: string } {
  if (!layoutChangeable(state.step)) return { layout: 'default', view: '3d' };
  const own = STEP_LAYOUTS[state.step];
  if (!own) return { layout: state.layout, view: state.fullscreenView };
  const chosen = state.stepLayouts[state.step] as { layout: string; view: string } | undefined;
  return chosen ?? own;
}

/** The change for choosing a layout in the current step: kept per step in the steps with their own layout. */
export function chooseLayoutPatch(state: CaseState, layout: string, view = state.fullscreenView): CasePatch {
  if (STEP_LAYOUTS[state.step]) return { stepLayouts: { ...state.stepLayouts, [state.step]: { layout, view } } };
  return { layout, fullscreenView: view };
}

/**
 * Changing step: the step's tool, and arch and nerve drawing, the matching wizard, maximised views and the
 * VOI Settings trim box not yet applied ended.
 */
export function switchStepPatch(id: string): CasePatch {
  const step = stepInfo(id);
  if (!step) return {};
  return { step: step.id, tool: step.tool, drawingArch: false, drawingNerve: null, meshPoints: null, maximized: null, trim: null };
}

/** Choosing "Guide Design" from another step first asks which design to work on. */
export const asksForDesign = (state: CaseState, id: string): boolean => id === 'guide' && state.step !== 'guide' && state.step !== 'model';
