// What a 2D view pane tells its overlay painter: the pane's size, its frame and the mapping between frame
// millimetres and pane pixels, the other views shown (for reference lines), the curve, the navigation state and
// the user's crosshair style. The painter draws the overlays, says which handle lies under the pointer, and turns
// a drag of that handle into a change of the navigation state, kept within the volume.

import type { Mat3, Vec3 } from '../store/state';
import type { Frame, MprViewKind, Navigation, ViewCurve, ViewKind, VolumeGeometry } from './frames';
import type { MultiPanels } from './multi-slice';
import type { CrosshairStyle, Pixel } from './reference-lines';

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
}

/** A draggable thing of the overlays. */
export type OverlayTarget =
  | { kind: 'turn'; of: ViewKind }
  | { kind: 'slide'; of: ViewKind }
  | { kind: 'tilt'; upper: boolean }
  | { kind: 'axialDot' }
  | { kind: 'crossDot' };

/** The orthogonal views' turns, one row-major rotation each. */
export type MprTurns = Record<MprViewKind, Mat3>;

/** The navigation fields a drag changes. */
export type NavigationChange = Partial<Navigation> & { mprTurn?: MprTurns };

export interface OverlayPainter {
  draw(ctx: CanvasRenderingContext2D, scene: OverlayScene): void;
  hit(scene: OverlayScene, x: number, y: number): OverlayTarget | null;
  /** The change for dragging `target` from pixel `from` to pixel `to` (the drag's previous and current points). */
  drag(scene: OverlayScene, target: OverlayTarget, from: Pixel, to: Pixel): NavigationChange;
}
