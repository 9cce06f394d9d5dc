// Measurements on the 2D views: in each panel of the pane, those whose points all lie near its plane (on the
// panoramic, all of the view's), drawn with their labels; the pointer grabs a point within 10 pixels, or a
// label, and a dragged point goes to the pointer's point on the panel's view.

import type { Vec3 } from '../../store/state';
import { showsOn } from '../../measure/visibility';
import type { OverlayScene, ScenePanel } from '../overlay-scene';
import type { Pixel } from '../reference-lines';
import type { MeasureTarget } from '../scene-measures';
import { drawLabel, drawShape, inBox, labelAnchor, pointNear, type LabelBox } from './measure-drawing';

interface DrawnLabel {
  id: string;
  box: LabelBox;
}

/** The labels as last drawn for a scene, for the pointer to find. */
const drawnLabels = new WeakMap<OverlayScene, DrawnLabel[]>();

const pixelIn = (panel: ScenePanel, p: Vec3): Pixel => {
  const [a, b] = panel.frame.toView(p);
  return panel.toPixel(a, b);
};

/** The frame position shown at a pixel of a panel (its mapping is affine). */
function viewPointAt(panel: ScenePanel, [x, y]: Pixel): [number, number] {
  const o = panel.toPixel(0, 0);
  const ea = panel.toPixel(1, 0);
  const eb = panel.toPixel(0, 1);
  const [ax, ay, bx, by] = [ea[0] - o[0], ea[1] - o[1], eb[0] - o[0], eb[1] - o[1]];
  const det = ax * by - bx * ay;
  const [dx, dy] = [x - o[0], y - o[1]];
  return [(dx * by - bx * dy) / det, (ax * dy - dx * ay) / det];
}

const inRect = ([x, y, width, height]: ScenePanel['rect'], at: Pixel): boolean =>
  at[0] >= x && at[0] < x + width && at[1] >= y && at[1] < y + height;

/** The measurements shown on a panel, with their points on screen. */
function shownIn(scene: OverlayScene, panel: ScenePanel) {
  const { measures } = scene;
  return measures.items.filter((item) => showsOn(item, panel.frame, measures.reach))
    .map((item) => ({ item, pixels: item.points.map((p) => pixelIn(panel, p)) }));
}

export function drawMeasures(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  const { measures } = scene;
  const labels: DrawnLabel[] = [];
  drawnLabels.set(scene, labels);
  if (measures.items.length === 0) return;
  for (const panel of scene.panels) {
    const [x, y, width, height] = panel.rect;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, width, height);
    ctx.clip();
    for (const { item, pixels } of shownIn(scene, panel)) {
      const hot = measures.hot?.id === item.id ? measures.hot.index : -1;
      const pointer = item.pending && measures.hover ? pixelIn(panel, measures.hover) : null;
      drawShape(ctx, { kind: item.kind, pixels, cad: item.cad, pending: item.pending, pointer, hot });
      const box = drawLabel(ctx, labelAnchor(item.kind, pixels), measures.labels[item.id], item.lines, measures.font);
      if (!item.pending) labels.push({ id: item.id, box });
    }
    ctx.restore();
  }
}

/** The point of a finished measurement within grabbing reach of the pointer, else the label under it. */
export function hitMeasures(scene: OverlayScene, x: number, y: number): MeasureTarget | null {
  const panel = scene.panels.findIndex((candidate) => inRect(candidate.rect, [x, y]));
  if (panel < 0) return null;
  const shown = shownIn(scene, scene.panels[panel]).filter(({ item }) => !item.pending).reverse();
  for (const { item, pixels } of shown) {
    const index = pointNear(pixels, [x, y]);
    if (index >= 0) return { kind: 'measurePoint', id: item.id, index, panel };
  }
  const label = (drawnLabels.get(scene) ?? []).slice().reverse().find((drawn) => inBox(drawn.box, [x, y]));
  return label ? { kind: 'measureLabel', id: label.id } : null;
}

/** The pointer's point on the panel's view, for a point dragged there; null when the measurement is gone. */
export function dragMeasure(scene: OverlayScene, target: Extract<MeasureTarget, { kind: 'measurePoint' }>, to: Pixel): Vec3 | null {
  const panel = scene.panels[target.panel];
  if (!panel || !scene.measures.items.some((item) => item.id === target.id)) return null;
  const [a, b] = viewPointAt(panel, to);
  return panel.frame.toWorld(a, b);
}
