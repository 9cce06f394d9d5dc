// Reference lines in the flat views: each other view's plane drawn as the line where it cuts this
// view, through the centre, in that view's colour and the user's crosshair style, with turn handles
// (kept clear of the controls over the pane) and slide handles at the line's ends.

import type { Frame, Plane, ViewKind } from '../frames';
import { VIEW_COLOURS } from '../navigation';
import type { NavigationChange, OverlayScene, OverlayTarget } from '../overlay-scene';
import { dragTurn, linePieces, SLIDE_HANDLE_RADIUS, TURN_HANDLE_RADIUS, type Pixel } from '../reference-lines';
import { drawTurnHandle, fillDisc, strokePieces } from './draw';
import { onHandle, placedTurnHandles } from './handles';
import { paneSegment, pixelOf, planeCut, pointerShift, screenHandedness } from './pane-line';
import { slideRule, turnRule } from './reference-drag';

export interface ReferenceLine {
  of: ViewKind;
  colour: string;
  ends: [Pixel, Pixel];
  /** The view centre in pane pixels. */
  centre: Pixel;
  /** Absent when that view cannot turn about this view's normal. */
  turns: [Pixel, Pixel] | null;
  /** Absent when that view cannot slide here. */
  slides: [Pixel, Pixel] | null;
}

const flatOthers = (scene: OverlayScene): (Frame & { plane: Plane })[] =>
  scene.others.filter((other): other is Frame & { plane: Plane } => other.kind !== scene.view && other.plane !== undefined);

/** The reference lines of the other views in this flat view, with their handles. */
export function referenceLines(scene: OverlayScene): ReferenceLine[] {
  const shown = scene.frame.plane;
  if (!shown) return [];
  const centre = pixelOf(scene, scene.centre);
  const lines: ReferenceLine[] = [];
  for (const other of flatOthers(scene)) {
    const cut = planeCut(shown, other.plane, scene.centre);
    const ends = cut && paneSegment(scene, cut);
    if (!ends) continue;
    lines.push({
      of: other.kind,
      colour: VIEW_COLOURS[other.kind],
      ends,
      centre,
      turns: turnRule(scene, other.kind) ? placedTurnHandles(ends[0], ends[1], centre, scene.covered) : null,
      slides: slideRule(scene, other.kind, other.plane) ? ends : null,
    });
  }
  return lines;
}

const shownLines = (scene: OverlayScene): ReferenceLine[] => (scene.crosshair === 'invisible' ? [] : referenceLines(scene));

export function drawReferenceLines(ctx: CanvasRenderingContext2D, scene: OverlayScene): void {
  for (const line of shownLines(scene)) {
    strokePieces(ctx, linePieces(line.ends[0], line.ends[1], line.centre, scene.crosshair), line.colour);
    for (const at of line.turns ?? []) drawTurnHandle(ctx, at, line.colour);
    for (const at of line.slides ?? []) fillDisc(ctx, at, SLIDE_HANDLE_RADIUS, line.colour);
  }
}

/** The nearest handle under the pointer. */
export function hitReferenceLines(scene: OverlayScene, x: number, y: number): OverlayTarget | null {
  let best: OverlayTarget | null = null;
  let bestDistance = Infinity;
  const consider = (at: Pixel, radius: number, target: OverlayTarget) => {
    const distance = Math.hypot(x - at[0], y - at[1]);
    if (onHandle(at, radius, x, y) && distance < bestDistance) {
      best = target;
      bestDistance = distance;
    }
  };
  for (const line of shownLines(scene)) {
    for (const at of line.turns ?? []) consider(at, TURN_HANDLE_RADIUS, { kind: 'turn', of: line.of });
    for (const at of line.slides ?? []) consider(at, SLIDE_HANDLE_RADIUS, { kind: 'slide', of: line.of });
  }
  return best;
}

/** The change for dragging a turn or slide handle from one pointer position to the next. */
export function dragReferenceLine(scene: OverlayScene, target: OverlayTarget, from: Pixel, to: Pixel): NavigationChange {
  if (target.kind === 'turn') {
    const rule = turnRule(scene, target.of);
    const pivot = pixelOf(scene, scene.centre);
    return rule ? rule(dragTurn(pivot, from, to) * screenHandedness(scene)) : {};
  }
  if (target.kind !== 'slide') return {};
  const plane = flatOthers(scene).find((other) => other.kind === target.of)?.plane;
  const rule = plane && slideRule(scene, target.of, plane);
  return rule ? rule(pointerShift(scene, from, to)) : {};
}
