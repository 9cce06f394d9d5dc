// Anatomy, registration and object requests: segmentation, nerves, scans and their
// matching, the guide and its tools, models, crowns and contacts.
import { bytes, bytesAt, type Calls, fixedRecord, floats, ids, record } from '../calls';
import {
  f32s, f64s, guideTrailer, type MeshEntry, mesh, meshList, nerves, pose, poses, u32s,
} from '../decoders';
import { HostFailure } from '../failures';
import { BOTH_PLACEMENTS, exactly, flat3, matrix, num, type Req } from './fields';
import type { RequestTable } from './table';

const NO_GUIDE = 'The engine answered no guide.';

/** A guide answer: the guide entry, its piece count and which sleeves it holds. */
function guideAnswer(answer: Uint8Array) {
  const list = meshList(answer);
  if (list.entries.length === 0) throw new HostFailure(NO_GUIDE);
  return { guide: list.entries[0], ...guideTrailer(list.trailer) };
}

function entries(answer: Uint8Array): MeshEntry[] {
  return meshList(answer).entries;
}

function addMesh(calls: Calls, req: Req) {
  const texture = req.texture;
  const reply = texture
    ? calls.answerWithCode('vt_add_mesh_textured', bytes(req.bytes), bytesAt(texture.rgba), texture.width, texture.height)
    : calls.answerWithCode('vt_add_mesh', bytes(req.bytes));
  return { id: reply.code, mesh: mesh(reply.answer) };
}

function register(calls: Calls, req: Req) {
  const meshIds: number[] = req.meshIds;
  const jaws: number[] = req.jaws;
  if (jaws.length !== meshIds.length) throw new HostFailure('Each scan needs its jaw.');
  return poses(f64s(calls.answer('vt_register', ids(meshIds), ids(jaws), meshIds.length)));
}

function matchRegions(calls: Calls, req: Req) {
  const srcMarks = req.srcMarks ?? [];
  const dstMarks = req.dstMarks ?? [];
  const numbers = [
    ...matrix(req.dstMatrix, BOTH_PLACEMENTS), ...matrix(req.start, BOTH_PLACEMENTS),
    req.radius, num(req.invert[0]), num(req.invert[1]), num(req.pairs), srcMarks.length, dstMarks.length,
    ...flat3(srcMarks), ...flat3(dstMarks),
  ];
  return pose(f64s(calls.answer('vt_match_regions', req.src, req.dst, record(numbers))));
}

function fitPoints(calls: Calls, req: Req) {
  const n = Math.min(req.stl.length, req.dicom.length);
  const start = exactly(req.start, 12, 'The start placement needs its 12 numbers.');
  const numbers = [...start, ...flat3(req.stl.slice(0, n)), ...flat3(req.dicom.slice(0, n))];
  const answer = f64s(calls.answer('vt_fit_points', record(numbers)));
  if (answer.length < 12) throw new HostFailure('The engine answered no placement.');
  return { rotation: Array.from(answer.subarray(0, 9)), translation: Array.from(answer.subarray(9, 12)) };
}

/** The contacts record: reach, counts, then each crown's and each scan's numbers. */
function contactsRecord(req: Req): number[] {
  const crowns: any[] = req.crowns;
  const scans: any[] = req.scans;
  return [
    req.reach, crowns.length, scans.length,
    ...crowns.flatMap((crown) => [crown.group, crown.positions.length / 3, crown.indices.length,
                                  ...matrix(crown.matrix, 'Each object needs its 4×4 placement.')]),
    ...scans.flatMap((scan) => [scan.group, scan.meshId, ...matrix(scan.matrix, 'Each object needs its 4×4 placement.')]),
  ];
}

function contacts(calls: Calls, req: Req): Float32Array[] {
  const crowns: any[] = req.crowns;
  const positions = crowns.flatMap((crown) => Array.from(crown.positions as ArrayLike<number>));
  const indices = crowns.flatMap((crown) => Array.from(crown.indices as ArrayLike<number>));
  const values = f32s(calls.answer('vt_contacts', record(contactsRecord(req)),
    floats(positions), positions.length, ids(indices), indices.length));
  let at = 0;
  return crowns.map((crown) => {
    const vertices = crown.positions.length / 3;
    const part = values.slice(at, at + vertices);
    at += vertices;
    return part;
  });
}

export const objectRequests: RequestTable = {
  segment: (calls) => {
    const list = meshList(calls.answer('vt_segment'));
    const ai = list.trailer.byteLength >= 4 && u32s(list.trailer.slice(0, 4))[0] === 1;
    return { objects: list.entries, ai };
  },
  nerves: (calls) => nerves(f64s(calls.answer('vt_nerves'))),
  addMesh,
  register,
  refine: (calls, req) => pose(f64s(calls.answer('vt_refine', req.meshId,
    fixedRecord(exactly(req.start, 12, 'The start placement needs its 12 numbers.'))))),
  matchMeshes: (calls, req) => pose(f64s(calls.answer('vt_match_meshes', req.src, req.dst,
    fixedRecord([...matrix(req.dstMatrix, BOTH_PLACEMENTS), ...matrix(req.start, BOTH_PLACEMENTS)])))),
  matchRegions,
  fitPoints,
  undercutMap: (calls, req) => f32s(calls.answer('vt_undercut_map', req.meshId,
    fixedRecord(exactly(req.params, 20, 'The undercut map needs its placement, direction and spacing.')))),
  blockout: (calls, req) => entries(calls.answer('vt_blockout', req.meshId,
    fixedRecord(exactly(req.params, 30, 'Generate Undercut needs all its settings.')))),
  guide: (calls, req) => guideAnswer(calls.answer('vt_guide', req.meshId, bytes(req.region), record(req.params))),
  guideCut: (calls, req) => guideAnswer(calls.answer('vt_guide_cut', req.meshId, record(req.params))),
  surfaceDistances: (calls, req) => f32s(calls.answer('vt_surface_distances', req.src, req.dst,
    fixedRecord([...matrix(req.srcMatrix, BOTH_PLACEMENTS), ...matrix(req.dstMatrix, BOTH_PLACEMENTS)]))),
  analogModel: (calls, req) => entries(calls.answer('vt_analog_model', req.meshId, record(req.params))),
  lettering: (calls, req) => {
    const answer = calls.answer('vt_lettering', record(req.params));
    return req.params[0] === 1 ? entries(answer) : mesh(answer);
  },
  crown: (calls, req) => mesh(calls.answer('vt_crown', req.fdi, req.shape)),
  contacts,
};
