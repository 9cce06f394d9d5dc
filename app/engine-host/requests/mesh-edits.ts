// Mesh edit requests (`meshEdit`): one engine operation per op, every answering op
// giving new objects; enumerations travel as their index in the listed order.
import { bytes, type Calls, fixedRecord, ids, record } from '../calls';
import { analysis, f64s, meshList, type MeshEntry, points, U32Lists, u32s } from '../decoders';
import { HostFailure } from '../failures';
import {
  BOTH_PLACEMENTS, EACH_PLACEMENT, flag, flat2, flat3, matrix, num, ONE_PLACEMENT, type Req, vec3,
} from './fields';
import type { RequestTable } from './table';

type Edit = Req & { op: string };
type EditHandler = (calls: Calls, edit: Edit) => unknown;

const REPAIR_FLAGS: Record<string, number> = {
  nonManifoldEdges: 1, invertedOrientation: 2, selfIntersections: 4, highCurvature: 8, creasedEdges: 16, smallHoles: 32,
};
const FILL_KINDS = ['flat', 'curved', 'round'];
const BOOLEAN_OPERATIONS = ['merge', 'subtract', 'intersect', 'removeIntersections', 'cutWithSurface'];
const SCULPT_BRUSHES = ['add', 'remove', 'smooth', 'fill', 'scrape', 'localDeformation'];
const PAINT_TOOLS = ['paint', 'erase', 'hu'];
const MORPHOLOGY = ['dilate', 'erode', 'open', 'close'];

/** An enumeration's index; an unknown name fails naming what was expected. */
function indexOf(names: string[], value: unknown, what: string): number {
  if (typeof value === 'number') return value;
  const index = names.indexOf(String(value));
  if (index < 0) throw new HostFailure(`Unknown ${what}: ${String(value)}.`);
  return index;
}

/** Cut options as bits: closeHole 1, saveCutPart 2, invert 4. */
export function optionBits(options: { closeHole?: boolean; saveCutPart?: boolean; invert?: boolean } = {}): number {
  return (options.closeHole ? 1 : 0) | (options.saveCutPart ? 2 : 0) | (options.invert ? 4 : 0);
}

function repairFlags(fix: string[] = []): number {
  return fix.reduce((bits, name) => {
    if (!(name in REPAIR_FLAGS)) throw new HostFailure(`Unknown repair: ${name}.`);
    return bits | REPAIR_FLAGS[name];
  }, 0);
}

function view(edit: Edit): number[] {
  return [...matrix(edit.view?.viewProj, 'The view needs its 4×4 projection.'), edit.view.width, edit.view.height];
}

function entries(answer: Uint8Array): MeshEntry[] {
  return meshList(answer).entries;
}

/** Edit-record numbers of a label edit `{ kind, … }`: the kind's number, then its settings. */
function labelEditNumbers(edit: Req): number[] {
  switch (edit.kind) {
    case 'lasso': return [0, flag(edit.add), ...vec3(edit.normal), edit.outline.length, ...flat3(edit.outline)];
    case 'smooth': return [1, edit.strength];
    case 'fillHoles': return [2, flag(edit.sagittal), flag(edit.coronal), flag(edit.axial)];
    case 'morphology': return [3, indexOf(MORPHOLOGY, edit.operation, 'morphology operation'), edit.distance];
    default: throw new HostFailure(`Unknown label edit: ${String(edit.kind)}.`);
  }
}

function merge(calls: Calls, edit: Edit) {
  const objectIds: number[] = edit.ids;
  const matrices: number[][] = edit.matrices ?? [];
  if (matrices.length !== objectIds.length) throw new HostFailure(EACH_PLACEMENT);
  const numbers = matrices.flatMap((one) => matrix(one, EACH_PLACEMENT));
  return entries(calls.answer('vt_edit_merge', ids(objectIds), fixedRecord(numbers), objectIds.length));
}

function paintSlices(calls: Calls, edit: Edit) {
  const stroke = edit.stroke;
  const numbers = [
    ...matrix(edit.matrix, ONE_PLACEMENT), indexOf(PAINT_TOOLS, stroke.tool, 'paint tool'), stroke.radius,
    stroke.range[0], stroke.range[1], flag(stroke.connected), ...vec3(stroke.normal),
    stroke.points.length, ...flat3(stroke.points),
  ];
  return entries(calls.answer('vt_edit_paint_slices', edit.id, record(numbers)));
}

function boolean(calls: Calls, edit: Edit) {
  const numbers = [
    ...matrix(edit.matrixA, BOTH_PLACEMENTS), ...matrix(edit.matrixB, BOTH_PLACEMENTS),
    edit.offset ?? 0, edit.roundness ?? 0, flag(edit.removeIsolated),
  ];
  const list = meshList(calls.answer('vt_edit_boolean', edit.a, edit.b,
    indexOf(BOOLEAN_OPERATIONS, edit.operation, 'operation'), fixedRecord(numbers)));
  if (list.entries.length === 0) throw new HostFailure('The operation gave no result.');
  const trailer = list.trailer;
  const cellMm = trailer.byteLength >= 8 ? new DataView(trailer.buffer, trailer.byteOffset, 8).getFloat64(0, true) : NaN;
  return { result: list.entries[0], cellMm };
}

const EDITS: Record<string, EditHandler> = {
  free: (calls, edit) => {
    calls.run('vt_edit_free', edit.id);
    return null;
  },
  analyse: (calls, edit) => analysis(calls.answer('vt_edit_analyse', edit.id)),
  repair: (calls, edit) => entries(calls.answer('vt_edit_repair', edit.id, repairFlags(edit.fix))),
  reconstruct: (calls, edit) => entries(calls.answer('vt_edit_reconstruct', edit.id, flag(edit.preserveBoundary))),
  remesh: (calls, edit) => entries(calls.answer('vt_edit_remesh', edit.id)),
  simplify: (calls, edit) => entries(calls.answer('vt_edit_simplify', edit.id, edit.strength)),
  flip: (calls, edit) => entries(calls.answer('vt_edit_flip', edit.id)),
  holes: (calls, edit) => new U32Lists(u32s(calls.answer('vt_edit_holes', edit.id))).nested(),
  fill: (calls, edit) => entries(calls.answer('vt_edit_fill', edit.id, indexOf(FILL_KINDS, edit.kind ?? 'flat', 'filling type'),
    ids(edit.loops), edit.loops.length)),
  straighten: (calls, edit) => entries(calls.answer('vt_edit_straighten', edit.id, edit.strength, edit.distance,
    ids(edit.loops), edit.loops.length)),
  bridge: (calls, edit) => entries(calls.answer('vt_edit_bridge', edit.id, record([
    indexOf(FILL_KINDS, edit.kind ?? 'flat', 'filling type'), edit.arc.length, ...edit.arc, ...flat3(edit.via)]))),
  isolated: (calls, edit) => Array.from(u32s(calls.answer('vt_edit_isolated', edit.id, edit.ratio))),
  removeIsolated: (calls, edit) => entries(calls.answer('vt_edit_remove_isolated', edit.id, edit.ratio)),
  split: (calls, edit) => entries(calls.answer('vt_edit_split', edit.id)),
  merge,
  mergeScans: (calls, edit) => entries(calls.answer('vt_edit_merge_scans', edit.to, edit.from, fixedRecord([
    ...matrix(edit.toMatrix, BOTH_PLACEMENTS), ...matrix(edit.fromMatrix, BOTH_PLACEMENTS),
    edit.distance, edit.smoothStrength, edit.smoothDistance, num(edit.simplify)]))),
  offset: (calls, edit) => entries(calls.answer('vt_edit_offset', edit.id, bytes(edit.painted),
    edit.offset, edit.transition, flag(edit.separate))),
  near: (calls, edit) => Array.from(u32s(calls.answer('vt_edit_near', edit.id, ...vec3(edit.center), edit.radius,
    ...(edit.facing ? vec3(edit.facing) : [0, 0, 0])))),
  mirror: (calls, edit) => entries(calls.answer('vt_edit_mirror', edit.id, ...vec3(edit.point), ...vec3(edit.normal))),
  cutArea: (calls, edit) => entries(calls.answer('vt_edit_cut_area', edit.id, record([
    ...view(edit), ...vec3(edit.viewDir), edit.offset ?? 0, edit.depth ?? 0, optionBits(edit.options),
    edit.points.length, ...flat3(edit.points)]))),
  cutLasso: (calls, edit) => entries(calls.answer('vt_edit_cut_lasso', edit.id, record([
    ...view(edit), optionBits(edit.options), edit.outline.length, ...flat2(edit.outline)]))),
  cutBrush: (calls, edit) => entries(calls.answer('vt_edit_cut_brush', edit.id, bytes(edit.painted), optionBits(edit.options))),
  spline: (calls, edit) => {
    const numbers = f64s(calls.answer('vt_edit_spline', edit.id, fixedRecord(flat3(edit.points)), edit.points.length));
    return points(numbers, 0, Math.floor(numbers.length / 3));
  },
  cutSpline: (calls, edit) => entries(calls.answer('vt_edit_cut_spline', edit.id, record([
    optionBits(edit.options), flag(edit.straighten), edit.smoothStrength, edit.smoothDistance,
    edit.points.length, ...flat3(edit.points)]))),
  boolean,
  sculpt: (calls, edit) => entries(calls.answer('vt_edit_sculpt', edit.id, indexOf(SCULPT_BRUSHES, edit.brush, 'brush'),
    edit.radius, edit.strength, fixedRecord(flat3(edit.stroke)), edit.stroke.length)),
  paintSlices,
  editLabel: (calls, edit) => entries(calls.answer('vt_edit_label', edit.id,
    record([...matrix(edit.matrix, ONE_PLACEMENT), ...labelEditNumbers(edit.edit)]))),
  graft: (calls, edit) => entries(calls.answer('vt_edit_graft', edit.id, edit.base, fixedRecord(matrix(edit.matrix, ONE_PLACEMENT)))),
};

export const meshEditRequests: RequestTable = {
  meshEdit: (calls, req) => {
    const edit = req.edit as Edit;
    const handler = EDITS[edit?.op];
    if (!handler) throw new HostFailure(`Unknown mesh edit: ${String(edit?.op)}.`);
    return handler(calls, edit);
  },
};
