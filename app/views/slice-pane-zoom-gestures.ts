// Zoom and pan of a 2D view pane by the pointer: the zoom of the case's `zoom` for the view is changed about
// the pointer, moved with a drag, or fitted again. Each change starts from the zoom stored now and the panel
// as that zoom shows it, so that wheel turns and moves arriving before the pane draws again add up exactly.

import type { CaseStore } from '../store/case-store';
import type { Extent } from './frames';
import type { Pixel } from './reference-lines';
import type { SlicePane } from './slice-pane';
import { fitExtent, panelAt, widens, type PaneFit, type PaneRect } from './slice-pane-fit';
import { FITTED, panBy, zoomAbout, zoomOf, zoomPatch, type ViewZoom } from './slice-pane-zoom';

export class ZoomGestures {
  constructor(private readonly pane: SlicePane, private readonly store: CaseStore) {}

  /** The panel under a pane pixel, or the centre panel when the pixel is between panels. */
  panelUnder([x, y]: Pixel): number {
    const drawing = this.pane.drawing;
    if (!drawing) return 0;
    const panel = panelAt(drawing.rects, x, y);
    return panel >= 0 ? panel : drawing.content.panels.centre;
  }

  /** Zooms by `change` about a pane pixel. */
  zoomAt(at: Pixel, change: number): void {
    this.change(this.panelUnder(at), (zoom, shown, extent, rect) => zoomAbout(zoom, shown, extent, rect, at, change));
  }

  /** Moves the image of the view by the pointer's travel from `from` to `to` over a panel. */
  pan(panel: number, from: Pixel, to: Pixel): void {
    this.change(panel, (zoom, shown, extent) => panBy(zoom, extent, shown.scale, to[0] - from[0], to[1] - from[1]));
  }

  /** Fits the view to its pane again. */
  fitAgain(): void {
    const state = this.store.read();
    if (zoomOf(state, this.pane.view) !== FITTED) this.store.update(zoomPatch(state, this.pane.view, FITTED));
  }

  /** Stores the zoom `next` makes of the zoom now, the panel as it shows it, the panel's extent and rectangle. */
  private change(panel: number, next: (zoom: ViewZoom, shown: PaneFit, extent: Extent, rect: PaneRect) => ViewZoom): void {
    const drawing = this.pane.drawing;
    if (!drawing) return;
    const state = this.store.read();
    const zoom = zoomOf(state, this.pane.view);
    const extent = drawing.content.panelFrames[panel].extent;
    const rect = drawing.rects[panel];
    const shown = fitExtent(extent, rect, widens(this.pane.view), zoom);
    this.store.update(zoomPatch(state, this.pane.view, next(zoom, shown, extent, rect)));
  }
}
