// A 2D view pane: the panoramic, cross-section, tangential, axial or an orthogonal view on a canvas. It
// builds its frame from the case store, fits it to the pane, asks the engine for about one image pixel per
// device pixel, draws the grey images of its panels, then the overlays (the painter's, with the scans' outlines,
// the nerves, the implants and pins, the measurements; the panoramic curve on the axial view; the cheek and
// tongue marks), and turns the pointer, wheel and keys into moves.

import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { CaseState } from '../store/state';
import type { PanoCurve } from './curve';
import type { Frame, ViewKind } from './frames';
import type { OverlayPainter, OverlayScene, ScenePanel, ScenePlaced } from './overlay-scene';
import { sceneMeasures } from './scene-measures';
import { sceneNerves } from './scene-nerves';
import { sceneMarks, sceneScans } from './scan-looks';
import { SlabMenu } from './slab-menu';
import { slabOf, slabText } from './slab-menu-choices';
import { drawArch } from './slice-pane-arch';
import { PaneSlider, PanoArrows, viewLabelElement } from './slice-pane-controls';
import { fitExtent, panelRects, pixelSize, widens, type PaneFit, type PaneRect } from './slice-pane-fit';
import { navigationOf, paneContent, viewCentre, type PaneContent } from './slice-pane-frame';
import { PanelImages, type ImageEngine } from './slice-pane-image';
import { PanePointer } from './slice-pane-pointer';
import { zoomOf } from './slice-pane-zoom';
import { viewLabel } from './view-grid-layouts';

export interface SlicePaneDeps {
  store: CaseStore;
  settings: SettingsStore;
  engine: ImageEngine;
  painter: OverlayPainter;
  /** The other 2D views on screen, whose planes this view draws as reference lines. */
  shownViews(): ViewKind[];
  /** The layout the view is shown in (the panoramic is labelled by it). */
  layout(): string;
  /** The implants and pins drawn over the views, with their looks. */
  placedShown(state: CaseState): ScenePlaced[];
  /** Called when a drag of an implant or pin ends (the collision report runs then, not at every step). */
  placedDragEnded(): void;
}

/** What the pane drew last: the pointer works on it. */
export interface PaneDrawing {
  content: Exclude<PaneContent, { notice: string }>;
  rects: PaneRect[];
  fits: PaneFit[];
  scene: OverlayScene;
}

const EDGE_FONT = 'bold 16px system-ui, sans-serif';

// The pane draws on every change of the case (an implant dragged, too): it writes to the page only what
// changed, so that reading its size does not make the browser lay the page out again each time.
function changeText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

function changeData(element: HTMLElement, key: string, value: string): void {
  if (element.dataset[key] !== value) element.dataset[key] = value;
}

export class SlicePane {
  readonly element: HTMLElement;
  readonly canvas: HTMLCanvasElement;
  drawing: PaneDrawing | null = null;
  private readonly label: HTMLElement;
  private readonly notice: HTMLElement;
  private readonly failure: HTMLElement;
  private readonly menu: SlabMenu;
  private readonly slider: PaneSlider;
  private readonly arrows: PanoArrows | null;
  private readonly images: PanelImages;
  private readonly stops: (() => void)[] = [];
  private queued = false;

  constructor(readonly view: ViewKind, private readonly deps: SlicePaneDeps) {
    this.element = Object.assign(document.createElement('section'), { className: 'slice-pane' });
    this.element.dataset.view = view;
    this.canvas = document.createElement('canvas');
    this.label = viewLabelElement(view);
    this.notice = Object.assign(document.createElement('p'), { className: 'slice-pane-notice', hidden: true });
    this.failure = Object.assign(document.createElement('p'), { className: 'slice-pane-failure', hidden: true });
    this.menu = new SlabMenu(view, deps.store, deps.settings);
    this.slider = new PaneSlider(view, deps.store, () => this.drawFirst());
    this.arrows = view === 'pano' ? new PanoArrows(deps.store) : null;
    this.element.append(this.canvas, this.label, this.menu.element, this.slider.element, this.notice, this.failure);
    if (this.arrows) this.element.append(this.arrows.element);
    this.images = new PanelImages(deps.engine, (current) => this.showImages(current), (message) => this.showFailure(message));

    const pointer = new PanePointer(this, deps.store, deps.painter, deps.placedDragEnded);
    const resize = new ResizeObserver(() => this.redraw());
    resize.observe(this.element);
    this.stops.push(
      deps.store.subscribe(() => this.redraw()),
      deps.settings.subscribe(() => this.redraw()),
      () => resize.disconnect(),
      () => pointer.stop(),
      () => this.images.stop(),
    );
  }

  /** Draws again on the next animation frame (once, however often asked). */
  redraw(): void {
    if (this.queued) return;
    this.queued = true;
    requestAnimationFrame(() => {
      this.queued = false;
      if (this.element.isConnected) this.update();
    });
  }

  /**
   * Draws at once, ahead of the other views' next frame. Moving one view also moves the views that follow
   * the centre, and the engine answers one request at a time: the view being moved asks first.
   */
  drawFirst(): void {
    if (this.element.isConnected) this.update();
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.element.remove();
  }

  /** Draws newly arrived images; `data-images` says whether they are the ones wanted ("current") or older. */
  private showImages(current: boolean): void {
    this.element.dataset.images = current ? 'current' : 'older';
    this.paint();
  }

  private showFailure(message: string | null): void {
    if (message !== null) this.element.dataset.images = 'failed';
    this.failure.hidden = message === null;
    this.failure.textContent = message ?? '';
  }

  private update(): void {
    const state = this.deps.store.read();
    const settings = this.deps.settings.settings();
    const slab = slabOf(this.view, state, settings);
    changeText(this.label, `${viewLabel(this.view, this.deps.layout())}  ${slabText(slab)}`);
    this.menu.refresh();
    this.slider.refresh();
    const content = paneContent(this.view, state, settings.crossSectionSize);
    if ('notice' in content) {
      this.showNotice(content.notice);
      return;
    }
    this.notice.hidden = true;
    const width = this.element.clientWidth;
    const height = this.element.clientHeight;
    if (width < 2 || height < 2) return;
    const rects = panelRects(width, height, content.panels.columns, content.panels.rows);
    const zoom = zoomOf(state, this.view);
    const fits = rects.map((rect, i) => fitExtent(content.panelFrames[i].extent, rect, widens(this.view), zoom));
    const centre = fits[content.panels.centre];
    this.showZoom(zoom.factor, centre);
    const px = pixelSize(centre, window.devicePixelRatio || 1, content.frame.voxel);
    const asked = this.images.want(state.volume!, content.panelFrames, fits, px, { thickness: slab.thickness, mode: slab.engine, window: state.window });
    if (asked) changeData(this.element, 'images', 'waiting');
    const panels = rects.map((rect, i) => ({
      frame: content.panelFrames[i], rect: [rect.x, rect.y, rect.width, rect.height] as ScenePanel['rect'], toPixel: fits[i].toPixel,
    }));
    this.drawing = { content, rects, fits, scene: this.scene(state, content, centre, width, height, panels) };
    this.paint();
  }

  /** The zoom and the frame millimetres shown by the centre panel, for whoever reads the page. */
  private showZoom(factor: number, fit: PaneFit): void {
    changeData(this.element, 'zoom', factor.toFixed(3));
    changeData(this.element, 'visible', fit.visible.map((x) => x.toFixed(2)).join(' '));
    const cursor = this.deps.store.read().wlMode ? 'crosshair' : '';
    if (this.canvas.style.cursor !== cursor) this.canvas.style.cursor = cursor;
  }

  private showNotice(text: string): void {
    this.drawing = null;
    this.images.clear();
    this.notice.hidden = false;
    this.notice.textContent = text;
    const ctx = this.sizedContext();
    ctx?.clearRect(0, 0, this.canvas.width, this.canvas.height);
  }

  /** The canvas at the pane's device pixels, its context in CSS pixels. */
  private sizedContext(): CanvasRenderingContext2D | null {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.element.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.element.clientHeight * ratio));
    if (this.canvas.width !== width || this.canvas.height !== height) Object.assign(this.canvas, { width, height });
    const ctx = this.canvas.getContext('2d');
    ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
    return ctx;
  }

  private scene(state: CaseState, content: PaneDrawing['content'], fit: PaneFit, width: number, height: number,
    panels: ScenePanel[]): OverlayScene {
    const volume = state.volume!;
    const size = this.deps.settings.settings().crossSectionSize;
    const others = this.deps.shownViews().filter((v) => v !== this.view).map((v) => paneContent(v, state, size))
      .flatMap((c) => ('frame' in c ? [c.frame] : []));
    const cross = this.deps.shownViews().includes('cross') ? paneContent('cross', state, size) : null;
    const nerve = state.nerves.find((n) => n.id === state.drawingNerve);
    return {
      view: this.view,
      width,
      height,
      frame: content.frame,
      toPixel: fit.toPixel,
      fromPixel: fit.fromPixel,
      others,
      centre: viewCentre(state, volume),
      curve: content.curve,
      nav: navigationOf(state),
      mprTurn: state.mprTurn,
      volume,
      crosshair: this.deps.settings.settings().crosshair,
      crossPanels: cross && 'panels' in cross ? cross.panels : null,
      nerveSide: nerve?.side === 'right' || nerve?.side === 'left' ? nerve.side : null,
      covered: this.coveredRects(),
      panels,
      placed: this.deps.placedShown(state),
      implantTool: state.step === 'implants',
      nerves: sceneNerves(state, this.deps.settings.settings()),
      scans: sceneScans(state, this.deps.settings.settings()),
      marks: sceneMarks(state),
      measures: sceneMeasures(state, this.view, this.deps.settings.settings()),
    };
  }

  private coveredRects(): [number, number, number, number][] {
    const box = this.element.getBoundingClientRect();
    const controls = [this.label, this.menu.element, this.slider.element, this.arrows?.element].filter((e): e is HTMLElement => !!e && !e.hidden);
    return controls.map((control) => {
      const r = control.getBoundingClientRect();
      return [r.left - box.left, r.top - box.top, r.width, r.height];
    });
  }

  /** Draws the latest images and the overlays. */
  private paint(): void {
    const drawing = this.drawing;
    const ctx = this.sizedContext();
    if (!ctx || !drawing) return;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, this.element.clientWidth, this.element.clientHeight);
    drawing.rects.forEach((rect, i) => this.paintPanel(ctx, drawing, rect, i));
    this.deps.painter.draw(ctx, drawing.scene);
    const curve = this.deps.store.read().curve as PanoCurve | null;
    const centre = drawing.content.panels.centre;
    if (this.view === 'axial' && curve) drawArch(ctx, curve, drawing.content.panelFrames[centre], drawing.fits[centre].toPixel);
  }

  private paintPanel(ctx: CanvasRenderingContext2D, drawing: PaneDrawing, rect: PaneRect, i: number): void {
    const fit = drawing.fits[i];
    const image = this.images.images[i];
    ctx.save();
    ctx.beginPath();
    ctx.rect(rect.x, rect.y, rect.width, rect.height);
    ctx.clip();
    if (image) {
      const [x, y] = fit.toPixel(image.corner[0], image.corner[1]);
      ctx.imageSmoothingEnabled = true;
      ctx.drawImage(image.canvas, x, y, image.width * fit.scale, image.height * fit.scale);
    }
    drawEdges(ctx, drawing.content.panelFrames[i], rect);
    ctx.restore();
    const colour = drawing.content.panels.panels[i].colour;
    if (colour) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 2;
      ctx.strokeRect(rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2);
    }
  }
}

/** The cheek (B) and tongue (L) marks at the cross-section's left and right edges. */
function drawEdges(ctx: CanvasRenderingContext2D, frame: Frame, rect: PaneRect): void {
  if (!frame.edges) return;
  ctx.font = EDGE_FONT;
  ctx.fillStyle = '#f8fafc';
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  ctx.fillText(frame.edges.left, rect.x + 8, rect.y + rect.height / 2);
  ctx.textAlign = 'right';
  ctx.fillText(frame.edges.right, rect.x + rect.width - 28, rect.y + rect.height / 2);
}
