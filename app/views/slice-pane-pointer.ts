// The pointer, wheel and keys on a 2D view pane: dragging an overlay handle (the painter says what it
// changes), pressing an implant or pin to select it and dragging it (its body moves it, its apex or top handle
// turns it about the other end; one undo step "Move Object" per drag), drawing the panoramic curve on the
// axial view (click adds a point, drag moves one, right-click deletes one), drawing the nerve being drawn in
// the nerve step on any view (the same gestures, Escape ends the drawing), a click that centres the views
// (or, while a matching wizard marks the CBCT, marks it),
// a wheel notch or ArrowUp/ArrowDown over the pane that steps the view (unless the main screen took the key
// for the selected implant). Ctrl+wheel (and a trackpad pinch) zooms about the pointer, a drag with the
// middle button or with Shift or Space held pans, a double-click fits the view again; in the "W/L" mode a
// left drag sets the grey window instead, and Escape ends that mode. While the "Ruler" tool is on, clicks
// place the measurement's points (a right click finishes a region) instead of centring the views; the
// points and labels of measurements are dragged (slice-pane-measure).

import { beginMove } from '../implants/moves';
import { addPointPatch, deletePointPatch, movePointPatch } from '../planning/cpr-step-curve';
import {
  addNervePointPatch, addPointLabel, deleteNervePointPatch, deletePointLabel, drawNervePatch, moveNervePointPatch, nerveById,
} from '../planning/nerve-edits';
import { withMark } from '../scans/wizard';
import type { CaseStore } from '../store/case-store';
import type { GreyWindow, Nerve } from '../store/state';
import type { PanoCurve } from './curve';
import type { OverlayPainter, OverlayScene, OverlayTarget, PlacedTarget } from './overlay-scene';
import { pickable, selectionOf, withMoved } from './placed-moves';
import type { Pixel } from './reference-lines';
import { controlPixels, insertionIndex, pointUnder } from './slice-pane-arch';
import { panelAt } from './slice-pane-fit';
import {
  dragMeasure, measureClick, measureHover, measuresIn, pressMeasure, releaseMeasure, type MeasurePress,
} from './slice-pane-measure';
import { movedNervePoint, nerveHandleAt, newNervePoint, type ViewPoint } from './slice-pane-nerve';
import { clickAt, stepView } from './slice-pane-steps';
import { draggedGreyWindow } from './slice-pane-window';
import { wheelZoomChange } from './slice-pane-zoom';
import { ZoomGestures } from './slice-pane-zoom-gestures';
import type { SlicePane } from './slice-pane';

/** How far the pointer may move between press and release for a click, px. */
const CLICK_SLOP = 4;

type Press =
  | { kind: 'overlay'; target: OverlayTarget; scene: OverlayScene; from: Pixel; last: Pixel }
  | { kind: 'placed'; target: PlacedTarget; scene: OverlayScene; from: Pixel; last: Pixel; moved: boolean }
  | { kind: 'point'; index: number; moved: boolean }
  | { kind: 'nervePoint'; id: string; index: number; panel: number; fresh: boolean; moved: boolean }
  | { kind: 'click'; at: Pixel; panel: number }
  | { kind: 'pan'; panel: number; last: Pixel }
  | { kind: 'window'; from: Pixel; start: GreyWindow }
  | ({ kind: 'measure'; scene: OverlayScene } & MeasurePress);

/** The middle mouse button. */
const MIDDLE = 1;

export const isTyping = (target: EventTarget | null): boolean =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

export class PanePointer {
  private press: Press | null = null;
  private hovered = false;
  private spaceHeld = false;
  private readonly zoom: ZoomGestures;
  private readonly stops: (() => void)[] = [];

  constructor(private readonly pane: SlicePane, private readonly store: CaseStore, private readonly painter: OverlayPainter,
    private readonly placedDragEnded: () => void) {
    this.zoom = new ZoomGestures(pane, store);
    const canvas = pane.canvas;
    const listen = <K extends keyof HTMLElementEventMap>(target: HTMLElement, type: K, handler: (e: HTMLElementEventMap[K]) => void,
      options?: AddEventListenerOptions) => {
      target.addEventListener(type, handler, options);
      this.stops.push(() => target.removeEventListener(type, handler, options));
    };
    listen(canvas, 'pointerdown', (e) => this.down(e));
    listen(canvas, 'pointermove', (e) => this.move(e));
    listen(canvas, 'pointerup', (e) => this.up(e));
    listen(canvas, 'pointercancel', () => this.cancel());
    listen(canvas, 'contextmenu', (e) => this.contextMenu(e));
    listen(canvas, 'wheel', (e) => this.wheel(e), { passive: false });
    listen(canvas, 'dblclick', () => this.fitAgain());
    // The middle button pans here rather than starting the browser's autoscroll.
    listen(canvas, 'mousedown', (e) => e.button === MIDDLE && e.preventDefault());
    listen(pane.element, 'pointerenter', () => (this.hovered = true));
    listen(pane.element, 'pointerleave', () => (this.hovered = false));
    const key = (e: KeyboardEvent) => this.key(e);
    const keyUp = (e: KeyboardEvent) => this.keyUp(e);
    const blur = () => (this.spaceHeld = false);
    window.addEventListener('keydown', key);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', blur);
    this.stops.push(() => {
      window.removeEventListener('keydown', key);
      window.removeEventListener('keyup', keyUp);
      window.removeEventListener('blur', blur);
    });
  }

  stop(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  private local(e: MouseEvent): Pixel {
    const box = this.pane.canvas.getBoundingClientRect();
    return [e.clientX - box.left, e.clientY - box.top];
  }

  private drawingArch(): boolean {
    const state = this.store.read();
    return this.pane.view === 'axial' && state.drawingArch && state.volume !== null;
  }

  private archPoints(): Pixel[] {
    const drawing = this.pane.drawing;
    const curve = this.store.read().curve as PanoCurve | null;
    if (!drawing || !curve) return [];
    const centre = drawing.content.panels.centre;
    return controlPixels(curve, drawing.content.panelFrames[centre], drawing.fits[centre].toPixel);
  }

  /** The nerve being drawn in the nerve step, when there is a volume to draw it in. */
  private nerveDrawn(): Nerve | undefined {
    const state = this.store.read();
    return state.step === 'nerves' && state.volume !== null ? nerveById(state, state.drawingNerve) : undefined;
  }

  private viewPointIn(panel: number, [x, y]: Pixel): ViewPoint {
    return this.pane.drawing!.fits[panel].fromPixel(x, y);
  }

  /** The patient point under a pane pixel, on the centre panel's plane. */
  private worldAt([x, y]: Pixel) {
    const drawing = this.pane.drawing!;
    const centre = drawing.content.panels.centre;
    const [a, b] = drawing.fits[centre].fromPixel(x, y);
    return drawing.content.panelFrames[centre].toWorld(a, b);
  }

  private down(e: PointerEvent): void {
    const drawing = this.pane.drawing;
    const pans = e.button === MIDDLE || (e.button === 0 && (e.shiftKey || this.spaceHeld));
    if (!drawing || (e.button !== 0 && !pans)) return;
    const at = this.local(e);
    this.pane.canvas.setPointerCapture(e.pointerId);
    if (pans) {
      e.preventDefault();
      this.press = { kind: 'pan', panel: this.zoom.panelUnder(at), last: at };
      return;
    }
    const state = this.store.read();
    if (state.wlMode) {
      this.press = { kind: 'window', from: at, start: state.window };
      return;
    }
    if (this.drawingArch()) return this.downOnArch(at);
    const nerve = this.nerveDrawn();
    if (nerve && this.downOnNerve(at, nerve)) return;
    const hit = this.painter.hit(drawing.scene, at[0], at[1]);
    // While the selection screen is open, or while measuring, implants and pins are not picked: the press is a click.
    const target = hit?.kind === 'placed' && (!pickable(state, hit) || measuresIn(state, this.pane.view)) ? null : hit;
    if (target?.kind === 'measurePoint' || target?.kind === 'measureLabel') {
      this.press = { kind: 'measure', scene: drawing.scene, ...pressMeasure(this.store, target, at) };
      return;
    }
    if (target?.kind === 'placed') {
      const selection = selectionOf(target);
      if (state.selected !== selection.selected || state.selectedPin !== selection.selectedPin) this.store.update(selection);
      this.press = { kind: 'placed', target, scene: drawing.scene, from: at, last: at, moved: false };
      return;
    }
    if (target) {
      this.press = { kind: 'overlay', target, scene: drawing.scene, from: at, last: at };
      return;
    }
    const panel = panelAt(drawing.rects, at[0], at[1]);
    this.press = panel >= 0 ? { kind: 'click', at, panel } : null;
  }

  private downOnArch(at: Pixel): void {
    const volume = this.store.read().volume!;
    const points = this.archPoints();
    const index = pointUnder(points, at[0], at[1]);
    if (index >= 0) {
      this.press = { kind: 'point', index, moved: false };
      return;
    }
    this.store.history.markUndo('Add point');
    this.store.update((state) => addPointPatch(state, volume, this.worldAt(at), insertionIndex(points, at[0], at[1])));
  }

  /**
   * A press while a nerve is drawn: on one of its points it holds that point, on a view's handle it is left to
   * the handle, elsewhere in a panel it adds a point and holds it (a drag then places it, in the same undo step).
   */
  private downOnNerve(at: Pixel, nerve: Nerve): boolean {
    const drawing = this.pane.drawing!;
    const panel = panelAt(drawing.rects, at[0], at[1]);
    if (panel < 0) return false;
    const shown = drawing.scene.nerves.find((candidate) => candidate.drawing);
    const scenePanel = drawing.scene.panels[panel];
    const index = nerveHandleAt(shown, scenePanel, at);
    if (index >= 0) {
      this.press = { kind: 'nervePoint', id: nerve.id, index, panel, fresh: false, moved: false };
      return true;
    }
    if (this.painter.hit(drawing.scene, at[0], at[1])) return false;
    const added = newNervePoint(shown, scenePanel, this.viewPointIn(panel, at), at);
    this.store.history.markUndo(addPointLabel(nerve));
    this.store.update((state) => addNervePointPatch(state, nerve.id, added.point, added.index));
    this.press = { kind: 'nervePoint', id: nerve.id, index: added.index, panel, fresh: true, moved: false };
    return true;
  }

  private dragNervePoint(press: Extract<Press, { kind: 'nervePoint' }>, at: Pixel): void {
    const old = nerveById(this.store.read(), press.id)?.points[press.index];
    const frame = this.pane.drawing?.content.panelFrames[press.panel];
    if (!old || !frame) return;
    if (!press.fresh && !press.moved) this.store.history.markUndo('Move point');
    press.moved = true;
    const point = movedNervePoint(frame, this.viewPointIn(press.panel, at), old);
    this.store.update((state) => moveNervePointPatch(state, press.id, press.index, point));
  }

  private move(e: PointerEvent): void {
    const press = this.press;
    const drawing = this.pane.drawing;
    if (!drawing) return;
    const at = this.local(e);
    if (!press) return this.hover(drawing, at);
    // A drag is measured from the pointer position the scene already shows, so that moves arriving before
    // the pane has drawn again are not lost.
    if ((press.kind === 'overlay' || press.kind === 'placed') && press.scene !== drawing.scene) {
      Object.assign(press, { scene: drawing.scene, from: press.last });
    }
    if (press.kind === 'overlay') {
      const change = this.painter.drag(drawing.scene, press.target, press.from, at);
      press.last = at;
      if (Object.keys(change).length > 0) this.store.update(change);
    } else if (press.kind === 'placed') {
      this.dragPlaced(press, drawing.scene, at);
    } else if (press.kind === 'pan') {
      this.zoom.pan(press.panel, press.last, at);
      press.last = at;
    } else if (press.kind === 'window') {
      this.dragWindow(press, at);
    } else if (press.kind === 'point') {
      if (!press.moved) this.store.history.markUndo('Move point');
      press.moved = true;
      const volume = this.store.read().volume!;
      this.store.update((state) => movePointPatch(state, volume, press.index, this.worldAt(at)));
    } else if (press.kind === 'nervePoint') {
      this.dragNervePoint(press, at);
    } else if (press.kind === 'measure') {
      dragMeasure(this.store, this.painter, press.scene, press, at);
    }
  }

  /** The pointer's point on the view under it, for the measurement being placed, and the measurement point under it. */
  private hover(drawing: NonNullable<SlicePane['drawing']>, at: Pixel): void {
    const panel = panelAt(drawing.rects, at[0], at[1]);
    const onView = panel >= 0 ? drawing.content.panelFrames[panel].toWorld(...this.viewPointIn(panel, at)) : null;
    measureHover(this.store, this.painter, drawing.scene, at, onView);
  }

  private dragPlaced(press: Extract<Press, { kind: 'placed' }>, scene: OverlayScene, at: Pixel): void {
    const moved = this.painter.dragPlaced(scene, press.target, press.from, at);
    press.last = at;
    if (!moved) return;
    if (!press.moved) beginMove(this.store);
    press.moved = true;
    this.store.update((state) => withMoved(state, press.target.of, moved));
  }

  /** The press ends without a click: a moved implant or pin is reported. */
  private cancel(): void {
    const press = this.press;
    this.press = null;
    if (press?.kind === 'placed' && press.moved) this.placedDragEnded();
    if (press?.kind === 'measure') releaseMeasure(this.store);
  }

  private up(e: PointerEvent): void {
    const press = this.press;
    const drawing = this.pane.drawing;
    this.cancel();
    if (press?.kind !== 'click' || !drawing) return;
    const at = this.local(e);
    if (Math.hypot(at[0] - press.at[0], at[1] - press.at[1]) > CLICK_SLOP) return;
    const [a, b] = drawing.fits[press.panel].fromPixel(at[0], at[1]);
    const frame = drawing.content.panelFrames[press.panel];
    if (measuresIn(this.store.read(), this.pane.view)) return measureClick(this.store, this.pane.view, frame, [a, b], false);
    // While a matching wizard marks the CBCT, a click marks it instead of centring the views.
    const marked = withMark(this.store.read(), null, frame.toWorld(a, b));
    if (marked) return this.store.update({ meshPoints: marked });
    const patch = clickAt(this.pane.view, this.store.read(), frame, a, b);
    if (patch) this.store.update(patch);
  }

  private contextMenu(e: MouseEvent): void {
    if (measuresIn(this.store.read(), this.pane.view)) return this.finishMeasure(e);
    const nerve = this.nerveDrawn();
    if (nerve) return this.deleteNervePoint(e, nerve);
    if (!this.drawingArch()) return;
    e.preventDefault();
    const at = this.local(e);
    const index = pointUnder(this.archPoints(), at[0], at[1]);
    if (index < 0) return;
    const volume = this.store.read().volume!;
    this.store.history.markUndo('Delete point');
    this.store.update((state) => deletePointPatch(state, volume, index));
  }

  /** A right click while measuring finishes the region (or annotation) at the clicked point. */
  private finishMeasure(e: MouseEvent): void {
    e.preventDefault();
    const drawing = this.pane.drawing;
    const at = this.local(e);
    const panel = drawing ? panelAt(drawing.rects, at[0], at[1]) : -1;
    if (drawing && panel >= 0) measureClick(this.store, this.pane.view, drawing.content.panelFrames[panel], this.viewPointIn(panel, at), true);
  }

  /** A right-click on a point of the nerve being drawn deletes it (the nerve, when it is its last). */
  private deleteNervePoint(e: MouseEvent, nerve: Nerve): void {
    e.preventDefault();
    const drawing = this.pane.drawing;
    const at = this.local(e);
    const panel = drawing ? panelAt(drawing.rects, at[0], at[1]) : -1;
    if (!drawing || panel < 0) return;
    const index = nerveHandleAt(drawing.scene.nerves.find((shown) => shown.drawing), drawing.scene.panels[panel], at);
    if (index < 0) return;
    this.store.history.markUndo(deletePointLabel(nerve));
    this.store.update((state) => deleteNervePointPatch(state, nerve.id, index));
  }

  private step(steps: number): void {
    const drawing = this.pane.drawing;
    const frame = drawing?.content.frame;
    const patch = stepView(this.pane.view, this.store.read(), steps, frame);
    if (!patch) return;
    this.store.update(patch);
    this.pane.drawFirst();
  }

  /** Sets the grey window from the drag, unless the mode was ended (Escape) while dragging. */
  private dragWindow(press: Extract<Press, { kind: 'window' }>, at: Pixel): void {
    if (!this.store.read().wlMode) {
      this.press = null;
      return;
    }
    this.store.update({ window: draggedGreyWindow(press.start, at[0] - press.from[0], at[1] - press.from[1]) });
  }

  /** A double-click fits the view again, except while drawing the curve or a nerve or measuring, where clicks add points. */
  private fitAgain(): void {
    if (!this.drawingArch() && !this.nerveDrawn() && !measuresIn(this.store.read(), this.pane.view)) this.zoom.fitAgain();
  }

  private wheel(e: WheelEvent): void {
    e.preventDefault();
    if (e.deltaY === 0) return;
    // A trackpad pinch arrives as a wheel turn with Ctrl held.
    if (e.ctrlKey) this.zoom.zoomAt(this.local(e), wheelZoomChange(e.deltaY, e.deltaMode));
    else this.step(Math.sign(e.deltaY));
  }

  /** The keys that only hold a mode: Space while held pans, Escape ends the grey-level drag mode, else the nerve drawing. */
  private modeKey(e: KeyboardEvent): boolean {
    if (e.key === 'Escape' && this.store.read().wlMode) {
      this.store.update({ wlMode: false });
      return true;
    }
    if (e.key === 'Escape' && this.store.read().drawingNerve !== null) {
      this.store.update((state) => drawNervePatch(state, null));
      return true;
    }
    if (e.key !== ' ' || !this.hovered || isTyping(e.target)) return false;
    e.preventDefault();
    this.spaceHeld = true;
    return true;
  }

  private keyUp(e: KeyboardEvent): void {
    if (e.key !== ' ') return;
    if (this.spaceHeld && this.hovered) e.preventDefault();
    this.spaceHeld = false;
  }

  private key(e: KeyboardEvent): void {
    if (!this.pane.element.isConnected || this.modeKey(e)) return;
    if (!this.hovered || isTyping(e.target) || e.defaultPrevented) return;
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    this.step(e.key === 'ArrowDown' ? 1 : -1);
  }
}
