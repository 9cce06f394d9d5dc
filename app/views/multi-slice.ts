// Multi-slice layouts of the cross-section, tangential and axial views: a grid of panels showing
// parallel slices at a set spacing, the first and last framed in their own colours.

import type { Vec3 } from '../store/state';
import { sliceOffsets, type ViewKind } from './frames';

export type MultiLayout = '1x1' | '3x1' | '1x3' | '3x3' | '5x1';

/** A view's layout as the case store keeps it under `multi[view]`. */
export interface MultiSetting {
  layout: MultiLayout;
  spacing: number;
}

/** Columns × rows of each layout. */
export const MULTI_LAYOUTS: Record<MultiLayout, [number, number]> = {
  '1x1': [1, 1], '3x1': [3, 1], '1x3': [1, 3], '3x3': [3, 3], '5x1': [5, 1],
};

export const MULTI_VIEWS: readonly ViewKind[] = ['cross', 'tangent', 'axial'];
export const DEFAULT_SPACING = 0.35;
export const SPACING_LABEL = 'Sp:';
export const FIRST_PANEL_COLOUR = '#facc15';
export const LAST_PANEL_COLOUR = '#22d3ee';
/** The outermost cross-sections drawn on the panoramic view. */
export const FIRST_SLICE_LINE = 'rgba(250, 204, 21, 0.7)';
export const LAST_SLICE_LINE = 'rgba(34, 211, 238, 0.7)';

export interface Panel {
  /** Offset of the panel's slice along the view normal, mm. */
  offset: number;
  /** Frame colour of the first and last panel; null for the others. */
  colour: string | null;
}

export interface MultiPanels {
  columns: number;
  rows: number;
  panels: Panel[];
  centre: number;
}

/** The panels of a view's layout (a single panel for views without layouts or without a setting). */
export function multiPanels(view: ViewKind, setting: MultiSetting | undefined, normal?: Vec3, reference?: Vec3): MultiPanels {
  const [columns, rows] = MULTI_VIEWS.includes(view) && setting ? MULTI_LAYOUTS[setting.layout] : [1, 1];
  const count = columns * rows;
  const offsets = sliceOffsets(count, setting?.spacing ?? DEFAULT_SPACING, normal, reference);
  const colourOf = (i: number): string | null => {
    if (count === 1) return null;
    if (i === 0) return FIRST_PANEL_COLOUR;
    return i === count - 1 ? LAST_PANEL_COLOUR : null;
  };
  return { columns, rows, panels: offsets.map((offset, i) => ({ offset, colour: colourOf(i) })), centre: (count - 1) / 2 };
}

/** A typed spacing in mm, not below 0; null for an empty or non-numeric entry. */
export function parseSpacing(text: string): number | null {
  const trimmed = text.trim();
  const value = Number(trimmed);
  return trimmed === '' || !Number.isFinite(value) ? null : Math.max(0, value);
}
