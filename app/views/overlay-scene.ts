// What a 2D view pane tells its overlay painter: the pane's size, its frame and the mapping between frame
// millimetres and pane pixels, the other views shown (for reference lines), the curve, the navigation state,
// the user's crosshair style, the implants and fixation pins with the look of each of their parts, the
// nerves and the measurements. The painter draws the overlays, says which handle, implant, pin or measurement
// point lies under the pointer, and turns a drag of it into a change of the navigation state, kept within the
// volume, or of the implant, pin or measurement point dragged.

import type { Implant, Mat3, Pin, Vec3 } from '../store/state';
import type { Frame, MprViewKind, Navigation, ViewCurve, ViewKind, VolumeGeometry } from './frames';
import type { MultiPanels } from './multi-slice';
import type { MeasureTarget, SceneMeasures } from './scene-measures';
import type { CrosshairStyle, Pixel } from './reference-lines';
import type { Solid } from './solid-outline';

/** One panel of the pane (several in a multi-slice layout): its frame, its rectangle and its mapping. */
export interface ScenePanel {
  frame: Frame;
  /** x, y, width, height in pane pixels. */
  rect: [number, number, number, number];
  toPixel(a: number, b: number): Pixel;
}

/** How one part of an implant or pin is drawn: outline colour and opacity, and a fill when it has one. */
export interface PartLook {
  stroke: string;
  strokeAlpha: number;
  fill: string | null;
  fillAlpha: number;
}

/** A round part of an implant or pin (body, security zone, sleeve, abutment); a sleeve has its bore as a hole. */
export interface ScenePart {
  name: 'zone' | 'body' | 'sleeve' | 'abutment';
  solid: Solid;
  hole?: Solid;
  look: PartLook;
}

/** An implant or a fixation pin as the views draw it. */
export type ScenePlaced = { parts: ScenePart[]; top: Vec3; selected: boolean; locked: boolean } & (
  | { kind: 'implant'; object: Implant }
  | { kind: 'pin'; object: Pin }
);

/**
 * A nerve canal or custom tube as the views draw it: its centre line smoothed as the distance checks
 * smooth it, sampled densely, each sample with the control-point span it lies on (span i runs from point
 * i to point i + 1); the nerve being drawn shows its points as handles.
 */
export interface SceneNerve {
  id: string;
  points: Vec3[];
  line: Vec3[];
  spans: number[];
  /** mm. */
  radius: number;
  colour: string;
  drawing: boolean;
  /** The canal the user is being asked about, not yet one of the case's nerves. */
  preview: boolean;
}

/** A placed scan as the 2D views draw it: its vertices in the CBCT's frame, its triangles and its colour. */
export interface SceneScan {
  id: string;
  colour: string;
  positions: Float32Array;
  indices: Uint32Array;
}

/** A matching wizard's mark: where it is, its colour and its number. */
export interface SceneMark {
  at: Vec3;
  colour: string;
  label: string;
}

/** What kind of placed object a target is. */
export type PlacedKind = ScenePlaced['kind'];

export interface OverlayScene {
  view: ViewKind;
  /** Pane size in CSS pixels. */
  width: number;
  height: number;
  /** The frame shown in the pane (the centre panel's frame in a multi-slice layout). */
  frame: Frame;
  /** Frame coordinates (a, b) in mm → pane pixel (x right, y down), and back. */
  toPixel(a: number, b: number): Pixel;
  fromPixel(x: number, y: number): [number, number];
  /** The frames of the other views on screen; each draws as a reference line in its colour. */
  others: Frame[];
  /** The view centre C, the point all reference lines pass through. */
  centre: Vec3;
  /** Null without a panoramic curve. */
  curve: ViewCurve | null;
  nav: Navigation;
  /** The turn of each orthogonal view. */
  mprTurn: MprTurns;
  /** The volume, whose extent limits every slide. */
  volume: VolumeGeometry;
  crosshair: CrosshairStyle;
  /** The cross-section's multi-slice panels (the panoramic draws the outermost ones). */
  crossPanels: MultiPanels | null;
  /** While a nerve is drawn on one side, that side of the panoramic is shaded. */
  nerveSide: 'right' | 'left' | null;
  /** Rectangles (pane pixels: x, y, width, height) covered by controls; turn handles move out from under them. */
  covered: [number, number, number, number][];
  /** The panels of the pane, the centre one (whose frame and mapping are the scene's) among them. */
  panels: ScenePanel[];
  /**
   * The implants and pins shown (hidden ones are left out), each with its parts in drawing order and its top
   * end (the implant's platform, the pin's top); locked ones are drawn but not moved.
   */
  placed: ScenePlaced[];
  /** Whether implants and pins are picked and moved here (the implant planning step); elsewhere they are only drawn. */
  implantTool: boolean;
  /** The scans shown, outlined where the view's surface cuts them. */
  scans: SceneScan[];
  /** The matching wizard's marks. */
  marks: SceneMark[];
  /** The nerves shown (hidden ones left out, unless being drawn) and the canal previewed. */
  nerves: SceneNerve[];
  /** The measurements made in this view. */
  measures: SceneMeasures;
}

/** A draggable thing of the overlays. */
export type OverlayTarget =
  | { kind: 'turn'; of: ViewKind }
  | { kind: 'slide'; of: ViewKind }
  | { kind: 'tilt'; upper: boolean }
  | { kind: 'axialDot' }
  | { kind: 'crossDot' }
  | PlacedTarget
  | MeasureTarget;

/** An implant or pin under the pointer and the part of it held. */
export interface PlacedTarget {
  kind: 'placed';
  of: PlacedKind;
  id: string;
  grip: PlacedGrip;
}

/** What part of an implant or pin a drag holds: the body moves it, an end (apex, or top: the implant's platform) turns it about the other. */
export type PlacedGrip = 'body' | 'apex' | 'top';

/** The orthogonal views' turns, one row-major rotation each. */
export type MprTurns = Record<MprViewKind, Mat3>;

/** The navigation fields a drag changes. */
export type NavigationChange = Partial<Navigation> & { mprTurn?: MprTurns };

export interface OverlayPainter {
  draw(ctx: CanvasRenderingContext2D, scene: OverlayScene): void;
  hit(scene: OverlayScene, x: number, y: number): OverlayTarget | null;
  /** The change for dragging a view's handle `target` from pixel `from` to pixel `to` (the drag's previous and current points). */
  drag(scene: OverlayScene, target: OverlayTarget, from: Pixel, to: Pixel): NavigationChange;
  /**
   * The implant or pin as dragged from pixel `from` to pixel `to`, measured from the object as the scene shows
   * it (`from` is where the pointer stood when the scene was drawn); null when it does not move (locked, gone,
   * or a step that changes nothing).
   */
  dragPlaced(scene: OverlayScene, target: PlacedTarget, from: Pixel, to: Pixel): Implant | Pin | null;
  /** Where a measurement's point dragged to pixel `to` goes: the pointer's point on the panel's view; null when it is gone. */
  dragMeasure(scene: OverlayScene, target: Extract<MeasureTarget, { kind: 'measurePoint' }>, to: Pixel): Vec3 | null;
}
