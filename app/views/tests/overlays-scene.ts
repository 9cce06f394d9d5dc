// Scenes of the arch and orthogonal views over the U-shaped test arch for the overlay tests, with a pane mapping of a
// fixed number of pixels per mm, and a 2D context that records what is drawn.
import { identity3, type Vec3 } from '../../store/state';
import type { PanoCurve } from '../curve';
import {
  axialFrame, crossFrame, mprFrame, panoFrame, tangentFrame, viewCurve, volumeCentre,
  type Frame, type MprViewKind, type Navigation, type ViewCurve, type ViewKind,
} from '../frames';
import type { MultiPanels } from '../multi-slice';
import type { MprTurns, OverlayScene, SceneMark, SceneNerve, ScenePlaced, SceneScan } from '../overlay-scene';
import type { CrosshairStyle } from '../reference-lines';
import { NO_MEASURES, type SceneMeasures } from '../scene-measures';
import { NORMAL, uArch, volume } from './arch-fixture';

export const PX_PER_MM = 4;

export const navAt = (over: Partial<Navigation> = {}): Navigation => ({
  s: 10, tanOffset: 0, axialOffset: 0, panoOffset: 0, crossTurn: 0, crossTilt: 0, tanTurn: 0,
  axialRot: identity3(), panoHeight: 40, ...over,
});

export const archCurve = (ctrl: Vec3[] = uArch()) => viewCurve({ ctrl, normal: NORMAL, side: 1, told: ctrl } as PanoCurve, 'maxilla');

export interface SceneOptions {
  crosshair?: CrosshairStyle;
  covered?: OverlayScene['covered'];
  crossPanels?: MultiPanels | null;
  nerveSide?: OverlayScene['nerveSide'];
  ctrl?: Vec3[];
  placed?: ScenePlaced[];
  implantTool?: boolean;
  nerves?: SceneNerve[];
  scans?: SceneScan[];
  marks?: SceneMark[];
  measures?: SceneMeasures;
}

/** The four arch view frames for a navigation state. */
export function archFrames(nav: Navigation, ctrl?: Vec3[]): Record<'pano' | 'cross' | 'tangent' | 'axial', Frame> {
  const curve = archCurve(ctrl);
  return {
    pano: panoFrame(curve, nav, volume()),
    cross: crossFrame(curve, nav, volume()),
    tangent: tangentFrame(curve, nav, volume()),
    axial: axialFrame(curve, nav, volume()),
  };
}

/** An unturned orthogonal view each. */
export const unturned = (): MprTurns => ({ mprAxial: identity3(), mprCoronal: identity3(), mprSagittal: identity3() });

/** The scene of one of `frames` with the others on screen, PX_PER_MM pixels per mm from its extent's corner. */
function paneScene(view: ViewKind, frames: Partial<Record<ViewKind, Frame>>, centre: Vec3, curve: ViewCurve | null,
  nav: Navigation, mprTurn: MprTurns, options: SceneOptions): OverlayScene {
  const frame = frames[view]!;
  const [a0, b0, a1, b1] = frame.extent;
  const toPixel = (a: number, b: number): [number, number] => [(a - a0) * PX_PER_MM, (b - b0) * PX_PER_MM];
  const [width, height] = [(a1 - a0) * PX_PER_MM, (b1 - b0) * PX_PER_MM];
  return {
    view,
    width,
    height,
    frame,
    toPixel,
    fromPixel: (x, y) => [a0 + x / PX_PER_MM, b0 + y / PX_PER_MM],
    others: (Object.keys(frames) as ViewKind[]).filter((k) => k !== view).map((k) => frames[k]!),
    centre,
    curve,
    nav,
    mprTurn,
    volume: volume(),
    crosshair: options.crosshair ?? 'full',
    crossPanels: options.crossPanels ?? null,
    nerveSide: options.nerveSide ?? null,
    covered: options.covered ?? [],
    panels: [{ frame, rect: [0, 0, width, height], toPixel }],
    placed: options.placed ?? [],
    implantTool: options.implantTool ?? true,
    nerves: options.nerves ?? [],
    scans: options.scans ?? [],
    marks: options.marks ?? [],
    measures: options.measures ?? NO_MEASURES,
  };
}

/** The scene of one arch view with the three others on screen. */
export function archScene(view: 'pano' | 'cross' | 'tangent' | 'axial', nav: Navigation, options: SceneOptions = {}): OverlayScene {
  const frames = archFrames(nav, options.ctrl);
  return paneScene(view, frames, frames.cross.plane!.origin, archCurve(options.ctrl), nav, unturned(), options);
}

/**
 * The scene of one orthogonal view with the two others on screen, all through the arch views' centre, or
 * through the volume centre when there is no curve.
 */
export function mprScene(view: MprViewKind, nav: Navigation, mprTurn: MprTurns, withCurve = true): OverlayScene {
  const curve = withCurve ? archCurve() : null;
  const centre = curve ? crossFrame(curve, nav, volume()).plane!.origin : volumeCentre(volume());
  const kinds: MprViewKind[] = ['mprAxial', 'mprCoronal', 'mprSagittal'];
  const frames = Object.fromEntries(kinds.map((k) => [k, mprFrame(k, mprTurn[k], volume(), centre)]));
  return paneScene(view, frames, centre, curve, nav, mprTurn, {});
}

export interface DrawCall {
  op: string;
  args: unknown[];
  stroke: string;
  fill: string;
}

/** Text width of the recording context, px per character. */
export const TEXT_PX_PER_CHAR = 9;

/** A 2D context that records every method call with the stroke and fill colours in force; text is TEXT_PX_PER_CHAR wide per character. */
export function recordingContext(): { ctx: CanvasRenderingContext2D; calls: DrawCall[] } {
  const calls: DrawCall[] = [];
  const state: Record<string, unknown> = { strokeStyle: '', fillStyle: '', lineWidth: 1, font: '', textAlign: '', textBaseline: '' };
  const ctx = new Proxy(state, {
    get: (target, prop: string) => {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (text: string) => ({ width: TEXT_PX_PER_CHAR * text.length });
      return (...args: unknown[]) => calls.push({ op: prop, args, stroke: String(target.strokeStyle), fill: String(target.fillStyle) });
    },
    set: (target, prop: string, value) => {
      target[prop] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

/** The stroked segments (moveTo → lineTo pairs) drawn in a colour. */
export function strokedSegments(calls: DrawCall[], colour: string): [number, number][][] {
  const segments: [number, number][][] = [];
  let start: [number, number] | null = null;
  for (const call of calls) {
    if (call.stroke !== colour) continue;
    if (call.op === 'moveTo') start = call.args as [number, number];
    if (call.op === 'lineTo' && start) {
      segments.push([start, call.args as [number, number]]);
      start = call.args as [number, number];
    }
  }
  return segments;
}
