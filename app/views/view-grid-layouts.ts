// The view layouts of the main screen: which views each layout shows and where (as CSS grid areas), the
// settings some layouts bring with them, and the label a view carries in a layout.

import type { CasePatch, CaseState } from '../store/state';
import type { ViewKind } from './frames';
import { DEFAULT_SPACING, type MultiSetting } from './multi-slice';

export type GridView = ViewKind | '3d';

export interface LayoutCell {
  view: GridView;
  /** CSS grid area name. */
  area: string;
}

export interface GridLayout {
  /** CSS grid-template-areas rows. */
  areas: string[];
  columns: string;
  rows: string;
  cells: LayoutCell[];
}

export const LAYOUT_NAMES = [
  'default', 'mpr', '3d-mpr', 'large3d-mpr', 'fullscreen', '3d-3x1-cpr', '3d-cross-axial', '3d-cross-cpr',
  '3d-cross-tangent-axial', '3d-axial-5x1',
] as const;
export type LayoutName = (typeof LAYOUT_NAMES)[number];

/** The views the full-screen layout can show, by the names the store keeps in `fullscreenView`. */
export const FULLSCREEN_VIEWS: Record<string, GridView> = {
  '3d': '3d', axial: 'mprAxial', coronal: 'mprCoronal', sagittal: 'mprSagittal', cpr: 'pano', cross: 'cross',
};

/** Each view takes the grid area named after it. */
const grid = (areas: string[], columns: string, rows: string, views: GridView[]): GridLayout => ({
  areas, columns, rows, cells: views.map((view) => ({ view, area: view === '3d' ? 'v3d' : view })),
});

const LAYOUTS: Record<Exclude<LayoutName, 'fullscreen'>, GridLayout> = {
  default: grid(['pano pano v3d', 'cross tangent axial'], '1fr 1fr 1fr', '1fr 1fr', ['pano', 'cross', 'tangent', 'axial', '3d']),
  mpr: grid(['mprAxial mprCoronal mprSagittal'], '1fr 1fr 1fr', '1fr', ['mprAxial', 'mprCoronal', 'mprSagittal']),
  '3d-mpr': grid(['v3d mprAxial', 'mprCoronal mprSagittal'], '1fr 1fr', '1fr 1fr', ['3d', 'mprAxial', 'mprCoronal', 'mprSagittal']),
  'large3d-mpr': grid(['v3d mprAxial', 'v3d mprCoronal', 'v3d mprSagittal'], '2fr 1fr', '1fr 1fr 1fr',
    ['3d', 'mprAxial', 'mprCoronal', 'mprSagittal']),
  '3d-3x1-cpr': grid(['v3d cross', 'pano pano'], '1fr 2fr', '3fr 2fr', ['3d', 'cross', 'pano']),
  '3d-cross-axial': grid(['v3d cross axial'], '1fr 1fr 1fr', '1fr', ['3d', 'cross', 'axial']),
  '3d-cross-cpr': grid(['v3d cross', 'pano pano'], '1fr 1fr', '3fr 2fr', ['3d', 'cross', 'pano']),
  '3d-cross-tangent-axial': grid(['v3d cross', 'tangent axial'], '1fr 1fr', '1fr 1fr', ['3d', 'cross', 'tangent', 'axial']),
  '3d-axial-5x1': grid(['v3d axial', 'cross cross'], '1fr 1fr', '3fr 2fr', ['3d', 'axial', 'cross']),
};

export const isLayoutName = (name: string): name is LayoutName => (LAYOUT_NAMES as readonly string[]).includes(name);

/** The grid of a layout; the full-screen layout shows the one view named. */
export function gridLayout(name: string, fullscreenView: string): GridLayout {
  if (name === 'fullscreen') {
    return { areas: ['only'], columns: '1fr', rows: '1fr', cells: [{ view: FULLSCREEN_VIEWS[fullscreenView] ?? '3d', area: 'only' }] };
  }
  return isLayoutName(name) && name !== 'fullscreen' ? LAYOUTS[name] : LAYOUTS.default;
}

const crossRow = (layout: MultiSetting['layout']): MultiSetting => ({ layout, spacing: DEFAULT_SPACING });

/** The settings a layout brings when chosen: its cross-section rows and the panoramic X-ray slab. */
export function layoutSettings(state: CaseState, name: string): CasePatch {
  if (name === '3d-3x1-cpr') {
    return { multi: { ...state.multi, cross: crossRow('3x1') }, slab: { ...state.slab, pano: { mode: 'ray', thickness: 10 } } };
  }
  if (name === '3d-axial-5x1') return { multi: { ...state.multi, cross: crossRow('5x1') } };
  return {};
}

/** The small label of a view in a layout. */
export function viewLabel(view: ViewKind, layout: string): string {
  const labels: Record<ViewKind, string> = {
    pano: layout === '3d-3x1-cpr' ? 'CPR X-Ray' : 'CPR',
    cross: 'CROSS',
    tangent: 'TANGENT',
    axial: 'AXIAL',
    mprAxial: 'AXIAL',
    mprCoronal: 'CORONAL',
    mprSagittal: 'SAGITTAL',
  };
  return labels[view];
}
