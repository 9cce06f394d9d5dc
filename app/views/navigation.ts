// Slabs and navigation of the 2D views: the rendering modes with their engine codes, each view's
// thickness choices and the rules linking mode and thickness, the step sizes and limits of wheel,
// arrows and sliders, the turning and tilting rules of the cross-section and tangential views, and
// the view menu resets.

import type { Mode } from '../engine-client/ops';
import type { Mat3 } from '../store/state';
import { identity3 } from '../store/state';
import type { Settings } from '../store/settings';
import type { ViewKind } from './frames';

export type SlabMode = 'mpr' | 'mip' | 'ray' | 'min' | 'sct' | 'xbones' | 'xceph' | 'xuser1' | 'xuser2';

export interface ModeInfo {
  key: SlabMode;
  short: string;
  long: string;
}

export const MODES: ModeInfo[] = [
  { key: 'mpr', short: 'MPR', long: 'MPR' },
  { key: 'mip', short: 'MIP', long: 'MIP (Maximum Intensity Projection)' },
  { key: 'ray', short: 'RAY', long: 'Raysum (Thick MPR)' },
  { key: 'min', short: 'MIN', long: 'MIN (Minimum Intensity Projection)' },
  { key: 'sct', short: 'SCT', long: 'SCT (Scout Image)' },
  { key: 'xbones', short: 'X-RAY B', long: 'X-ray (Bones)' },
  { key: 'xceph', short: 'CEPH', long: 'X-ray (Cephalometry)' },
  { key: 'xuser1', short: 'X-RAY 1', long: 'X-ray (User defined 1)' },
  { key: 'xuser2', short: 'X-RAY 2', long: 'X-ray (User defined 2)' },
];

const XRAY_MODES: ReadonlySet<SlabMode> = new Set(['xbones', 'xceph', 'xuser1', 'xuser2']);
const SCOUT_THICKNESS = 128;
const MIN_TYPED = 0.1;
const MAX_TYPED = 150;

/** A view's slab setting as the case store keeps it under `slab[view]`. */
export interface SlabSetting {
  mode?: SlabMode;
  thickness?: number;
}

export interface ViewSlabDefaults {
  choices: number[];
  thickness: number;
  modes: SlabMode[];
}

const ALL_MODES = MODES.map((m) => m.key);
const PANO_DEFAULTS: ViewSlabDefaults = {
  choices: [1, 2, 5, 10, 20],
  thickness: 1,
  modes: ['mpr', 'mip', 'ray', 'min', 'xbones', 'xuser1', 'xuser2'],
};
const AXIAL_DEFAULTS: ViewSlabDefaults = {
  choices: [0.3, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 30, 60, 120],
  thickness: 0.3,
  modes: ALL_MODES,
};
const OTHER_DEFAULTS: ViewSlabDefaults = {
  choices: [1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 32, 64, 128],
  thickness: 1,
  modes: ALL_MODES,
};

/** Where the panoramic view's thick-slab control starts, mm. */
export const PANO_THICK_START = 10;

export function slabDefaults(view: ViewKind): ViewSlabDefaults {
  if (view === 'pano') return PANO_DEFAULTS;
  if (view === 'axial') return AXIAL_DEFAULTS;
  return OTHER_DEFAULTS;
}

/** The engine's mode code for a slab mode; X-ray modes carry their (low, high) levels. */
export function engineMode(mode: SlabMode, xrayUser: Settings['xrayUser']): Mode {
  const pair = (p: [number, number]): Mode => ({ xray: [Math.min(...p), Math.max(...p)] as [number, number] });
  switch (mode) {
    case 'mip': return 1;
    case 'min': return 2;
    case 'xbones': return { xray: [400, 1600] };
    case 'xceph': return { xray: [-300, 3700] };
    case 'xuser1': return pair(xrayUser[0]);
    case 'xuser2': return pair(xrayUser[1]);
    default: return 0;
  }
}

export interface EffectiveSlab {
  mode: SlabMode;
  /** mm; Infinity for the whole volume along the view normal. */
  thickness: number;
  engine: Mode;
}

/** The slab a view renders with: its setting, else its defaults. */
export function effectiveSlab(view: ViewKind, setting: SlabSetting | undefined, xrayUser: Settings['xrayUser']): EffectiveSlab {
  const mode = setting?.mode ?? 'mpr';
  const thickness = setting?.thickness ?? (mode === 'sct' ? SCOUT_THICKNESS : slabDefaults(view).thickness);
  return { mode, thickness, engine: engineMode(mode, xrayUser) };
}

/** The setting after choosing thickness t: thin modes turn into a raysum when thickened and back when thinned. */
export function withThickness(current: EffectiveSlab, t: number): SlabSetting {
  let mode = current.mode;
  if ((mode === 'mpr' || mode === 'sct') && t > 1) mode = 'ray';
  else if (mode === 'sct' || (mode === 'ray' && t <= 1)) mode = 'mpr';
  return { mode, thickness: t };
}

/** The setting after choosing mode m in a view. */
export function withMode(view: ViewKind, current: EffectiveSlab, m: SlabMode): SlabSetting {
  const choices = slabDefaults(view).choices;
  const smallest = choices[0];
  const largest = choices[choices.length - 1];
  if (m === 'sct') return { mode: m, thickness: largest };
  if (m === 'mpr') return { mode: m, thickness: smallest };
  if (m === 'xceph') return { mode: m, thickness: Infinity };
  if (Number.isFinite(current.thickness) && current.thickness > smallest) return { mode: m, thickness: current.thickness };
  return { mode: m, thickness: XRAY_MODES.has(m) ? largest : choices[1] };
}

/** A typed thickness clamped to 0.1 … 150 mm; null for an empty or non-numeric entry. */
export function parseThickness(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return null;
  return Math.min(Math.max(value, MIN_TYPED), MAX_TYPED);
}

export const CROSS_STEP = 0.35;
export const TANGENT_STEP = 0.376;
export const PANO_STEP = 0.94;
export const AXIAL_SETTINGS_STEP = 0.94 / 3;
export const AXIAL_STEP = -0.376;

const clamp = (x: number, lo: number, hi: number): number => Math.min(Math.max(x, lo), hi);

/** The arc position after `steps` wheel notches or arrow keys in the cross-section. */
export function stepCross(s: number, steps: number, curveLength: number): number {
  return clamp(s + steps * CROSS_STEP, 0, curveLength);
}

/** How far one panoramic arrow press moves along the curve for the arrows' step R (a whole number of cross steps). */
export function panoArrowDistance(step: number): number {
  return Math.max(1, Math.round(step / CROSS_STEP)) * CROSS_STEP;
}

/** The arrows' step after the user types one; only values above 0 are taken. */
export function arrowStepFrom(text: string, current: number): number {
  const value = Number(text.trim());
  return text.trim() !== '' && Number.isFinite(value) && value > 0 ? value : current;
}

/** The arc position after `presses` (negative: "Back one step") of the panoramic arrows. */
export function stepPanoArrows(s: number, presses: number, arrowStep: number, curveLength: number): number {
  return clamp(s + presses * panoArrowDistance(arrowStep), 0, curveLength);
}

/** The centre's offset along "out" and the panoramic depth, which the tangential and panoramic views move together. */
export interface Depth {
  tanOffset: number;
  panoOffset: number;
}

function moveDepth(depth: Depth, tanOffset: number): Depth {
  return { tanOffset, panoOffset: depth.panoOffset + (tanOffset - depth.tanOffset) };
}

/** Stepping the tangential view, within the volume's extent along "out". */
export function stepTangent(depth: Depth, steps: number, limits: [number, number]): Depth {
  return moveDepth(depth, clamp(depth.tanOffset + steps * TANGENT_STEP, limits[0], limits[1]));
}

/** Stepping the panoramic view: kept on multiples of 0.94 mm within the volume's extent along "out". */
export function stepPano(depth: Depth, steps: number, limits: [number, number]): Depth {
  const lo = Math.ceil(limits[0] / PANO_STEP - 1e-9);
  const hi = Math.floor(limits[1] / PANO_STEP + 1e-9);
  return moveDepth(depth, clamp(Math.round(depth.tanOffset / PANO_STEP) + steps, lo, hi) * PANO_STEP);
}

/** The axial offset after stepping the axial view (in the CPR settings step it moves the other way). */
export function stepAxial(offset: number, steps: number, limits: [number, number], inCprSettings: boolean): number {
  return clamp(offset + steps * (inCprSettings ? AXIAL_SETTINGS_STEP : AXIAL_STEP), limits[0], limits[1]);
}

/** Slider positions: units of 0.35 mm along the arc, 0.94 mm above the lower limit for depth and height. */
export const crossSliderValue = (s: number): number => Math.round(s / CROSS_STEP);
export const crossFromSlider = (value: number, curveLength: number): number => clamp(value * CROSS_STEP, 0, curveLength);
export const depthSliderValue = (offset: number, limits: [number, number]): number => Math.round((offset - limits[0]) / PANO_STEP);
export const depthFromSlider = (value: number, limits: [number, number]): number =>
  clamp(limits[0] + value * PANO_STEP, limits[0], limits[1]);

export interface Turns {
  crossTurn: number;
  crossTilt: number;
  tanTurn: number;
}

const TURN_LIMIT = 90;

/** Turning the cross-section to c (clamped to ±90°) turns the tangential view by the same change. */
export function setCrossTurn(turns: Turns, c: number): Turns {
  const crossTurn = clamp(c, -TURN_LIMIT, TURN_LIMIT);
  return { ...turns, crossTurn, tanTurn: turns.tanTurn + (crossTurn - turns.crossTurn) };
}

/** Turning the tangential view to t turns both views by the change the cross-section's clamp allows. */
export function setTanTurn(turns: Turns, t: number): Turns {
  const crossTurn = clamp(turns.crossTurn + (t - turns.tanTurn), -TURN_LIMIT, TURN_LIMIT);
  return { ...turns, crossTurn, tanTurn: turns.tanTurn + (crossTurn - turns.crossTurn) };
}

/** Tilt from dragging a tilt handle: the pointer's offset from the centre as an angle, degrees. */
export function tiltFromDrag(dx: number, dy: number, upper: boolean): number {
  return upper ? (Math.atan2(dx, dy) * 180) / Math.PI : (Math.atan2(-dx, -dy) * 180) / Math.PI;
}

/** A typed tilt, kept within ±90°. */
export const typedTilt = (degrees: number): number => clamp(degrees, -TURN_LIMIT, TURN_LIMIT);

/** Distance of the tilt handles from the centre along the cross-section line in the panoramic view, px. */
export const TILT_HANDLE_PX = 38;

/** "Reset MPR Angles": no turn, tilt or tangential turn, identity axial rotation. */
export function resetMprAngles(): Turns & { axialRot: Mat3 } {
  return { crossTurn: 0, crossTilt: 0, tanTurn: 0, axialRot: identity3() };
}

/** "Reset Pano Offset": the centre and the panoramic surface back on the curve. */
export function resetPanoOffset(): { tanOffset: number; panoOffset: number } {
  return { tanOffset: 0, panoOffset: 0 };
}

export const MENU_RESET_ANGLES = 'Reset MPR Angles';
export const MENU_RESET_PANO_OFFSET = 'Reset Pano Offset';
export const PANO_BACK = 'Back one step';
export const PANO_FORWARD = 'Forward one step';

/** The views' shared colours. */
export const VIEW_COLOURS: Record<ViewKind, string> = {
  axial: '#ef4444',
  cross: '#3b82f6',
  tangent: '#22c55e',
  pano: '#a3e635',
  mprAxial: '#ef4444',
  mprCoronal: '#3b82f6',
  mprSagittal: '#22c55e',
};
