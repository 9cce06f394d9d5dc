// The nerves as the 2D views draw them: each shown nerve (and the canal previewed while the user is asked
// its side) with its centre line smoothed as the distance checks smooth it and sampled every 0.25 mm, the
// span of control points each sample lies on, its radius and colour. Worked out once per change of the
// nerves, however many views ask.

import { smoothNerve } from '../implants/nerve-distance';
import type { Settings } from '../store/settings';
import type { CaseState, Nerve, Vec3 } from '../store/state';
import type { SceneNerve } from './overlay-scene';
import { nerveColour } from './plan-looks';
import { addScaled, length, sub } from './vec3';

/** Longest step between samples of a drawn centre line, mm. */
export const LINE_STEP = 0.25;
/** Samples the distance checks' smoothing makes per span of control points. */
const SMOOTH_PER_SPAN = 12;
export const PREVIEW_ID = 'preview';

interface Line {
  line: Vec3[];
  spans: number[];
}

const lines = new WeakMap<Vec3[], Line>();

/** The smoothed centre line through the points, sampled at most 0.25 mm apart, with each sample's span. */
export function nerveLine(points: Vec3[]): Line {
  let made = lines.get(points);
  if (made) return made;
  const smooth = smoothNerve(points);
  made = { line: smooth.slice(0, 1), spans: smooth.length > 0 ? [0] : [] };
  for (let j = 0; j + 1 < smooth.length; j++) {
    const span = Math.min(Math.floor(j / SMOOTH_PER_SPAN), points.length - 2);
    const step = sub(smooth[j + 1], smooth[j]);
    const pieces = Math.max(1, Math.ceil(length(step) / LINE_STEP));
    for (let k = 1; k <= pieces; k++) {
      made.line.push(addScaled(smooth[j], step, k / pieces));
      made.spans.push(span);
    }
  }
  lines.set(points, made);
  return made;
}

function sceneNerve(id: string, nerve: Pick<Nerve, 'points' | 'diameter'>, colour: string, drawing: boolean, preview: boolean): SceneNerve {
  return { id, points: nerve.points, ...nerveLine(nerve.points), radius: nerve.diameter / 2, colour, drawing, preview };
}

let last: { inputs: unknown[]; nerves: SceneNerve[] } | null = null;

/** The nerves the 2D views draw: hidden ones left out unless being drawn, the previewed canal last. */
export function sceneNerves(state: CaseState, settings: Settings): SceneNerve[] {
  const inputs = [state.nerves, state.nervePreview, state.drawingNerve, settings];
  if (last && inputs.every((input, i) => input === last!.inputs[i])) return last.nerves;
  const nerves = state.nerves
    .filter((nerve) => nerve.points.length > 0 && (!nerve.hidden || nerve.id === state.drawingNerve))
    .map((nerve) => sceneNerve(nerve.id, nerve, nerveColour(nerve, settings), nerve.id === state.drawingNerve, false));
  const preview = state.nervePreview;
  if (preview && preview.points.length > 0) nerves.push(sceneNerve(PREVIEW_ID, preview, settings.colors.nerves, false, true));
  last = { inputs, nerves };
  return nerves;
}
