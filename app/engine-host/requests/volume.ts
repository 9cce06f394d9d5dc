// Volume and file requests: headers, queued files, the volume, its bytes and its edits.
import { bytes, fixedRecord, record, text } from '../calls';
import { f64s, summary, u32s } from '../decoders';
import { exactly, flag, flat2, matrix, type Req } from './fields';
import type { RequestTable } from './table';

const TURN_NEEDED = 'The new orientation needs its 3×3 turn.';

/** The header of one file prefix: parsed, "more" when the prefix is too short, null when unreadable. */
function header(code: number, answer: Uint8Array): unknown {
  if (code >= 0) return JSON.parse(text(answer));
  return code === -2 ? 'more' : null;
}

function sculptRecord(req: Req): number[] {
  const polygons: any[][] = req.polygons ?? [];
  return [
    ...matrix(req.viewProj, 'The sculpt outline is malformed.'),
    req.width, req.height, flag(req.invert),
    polygons.length, ...polygons.map((polygon) => polygon.length), ...polygons.flatMap((polygon) => flat2(polygon)),
  ];
}

export const volumeRequests: RequestTable = {
  reset: (calls) => {
    calls.run('vt_reset');
    return null;
  },
  dicomHeaders: (calls, req) =>
    (req.heads as ArrayBuffer[]).map((head) => {
      const { code, answer } = calls.attempt('vt_dicom_header', bytes(head));
      return header(code, answer);
    }),
  dicomBin: (calls, req) => {
    calls.run('vt_dicom_bin', req.factor);
    return null;
  },
  addDicom: (calls, req) => {
    calls.answer('vt_add_dicom', bytes(req.bytes));
    return null;
  },
  buildVolume: (calls) => JSON.parse(text(calls.answer('vt_build_volume'))),
  volumeBytes: (calls, req) => {
    const answer = calls.answer('vt_volume_u8', req.lo, req.hi, req.stride);
    return { dims: Array.from(u32s(answer.subarray(0, 12))), stride: req.stride, lo: req.lo, hi: req.hi,
             data: answer.subarray(12) };
  },
  histogram: (calls) => Array.from(u32s(calls.answer('vt_histogram'))),
  crop: (calls, req) => summary(f64s(calls.answer('vt_crop', ...req.min, ...req.max))),
  flipZ: (calls) => summary(f64s(calls.answer('vt_flip_z'))),
  rotate90: (calls, req) => summary(f64s(calls.answer('vt_rotate90', req.axis, flag(req.plus)))),
  orient: (calls, req) => {
    const turn = exactly(req.turn, 9, TURN_NEEDED);
    const mode = req.keep === false ? 0 : req.start ? 2 : 1;
    return summary(f64s(calls.answer('vt_orient', fixedRecord(turn), mode)));
  },
  sculpt: (calls, req) =>
    summary(f64s(calls.answer('vt_sculpt', record(sculptRecord(req)), req.keep === false ? 0 : 1))),
  sculptUndo: (calls, req) => summary(f64s(calls.answer('vt_sculpt_undo', flag(req.redo)))),
  sculptForget: (calls) => {
    calls.run('vt_sculpt_forget');
    return null;
  },
};
