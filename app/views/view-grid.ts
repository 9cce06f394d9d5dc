// The grid of views of the main screen: one cell per view of the layout shown, a 2D view pane in each
// 2D cell and the 3D view in its own; changing the layout rebuilds the cells.

import type { ViewKind } from './frames';
import type { OverlayPainter } from './overlay-scene';
import { SlicePane, type SlicePaneDeps } from './slice-pane';
import { gridLayout } from './view-grid-layouts';

export interface ViewGridDeps extends Omit<SlicePaneDeps, 'shownViews' | 'layout' | 'painter'> {
  painter: OverlayPainter;
  /** The 3D view's element, placed in the 3D cell. */
  view3d(): HTMLElement;
}

export class ViewGrid {
  readonly element: HTMLElement;
  private panes: SlicePane[] = [];
  private shown = '';
  private layout = '';

  constructor(private readonly deps: ViewGridDeps) {
    this.element = Object.assign(document.createElement('div'), { className: 'view-grid' });
  }

  /** The 2D panes on screen, in layout order. */
  paneViews(): ViewKind[] {
    return this.panes.map((pane) => pane.view);
  }

  /** Shows a layout (the full-screen one with the view named); a no-op when it is already shown. */
  show(layout: string, fullscreenView: string): void {
    const key = layout === 'fullscreen' ? `${layout}:${fullscreenView}` : layout;
    if (key === this.shown) return;
    this.shown = key;
    this.layout = layout;
    this.clear();
    const grid = gridLayout(layout, fullscreenView);
    Object.assign(this.element.style, {
      gridTemplateAreas: grid.areas.map((row) => `"${row}"`).join(' '),
      gridTemplateColumns: grid.columns,
      gridTemplateRows: grid.rows,
    });
    for (const cell of grid.cells) {
      const holder = Object.assign(document.createElement('div'), { className: 'view-cell' });
      holder.style.gridArea = cell.area;
      this.element.append(holder);
      if (cell.view === '3d') {
        holder.append(this.deps.view3d());
        continue;
      }
      const pane = new SlicePane(cell.view, { ...this.deps, shownViews: () => this.paneViews(), layout: () => this.layout });
      holder.append(pane.element);
      this.panes.push(pane);
    }
  }

  private clear(): void {
    for (const pane of this.panes) pane.dispose();
    this.panes = [];
    this.element.replaceChildren();
  }

  dispose(): void {
    this.clear();
    this.element.remove();
  }
}
