// View requests: slices, the panoramic image, line samples (one line, or many in one request), surfaces
// and the arch.
import { type Calls, fixedRecord } from '../calls';
import { HostFailure } from '../failures';
import { arch, f32s, f64s, greyImage, mesh, modeNumbers } from '../decoders';
import { flag, flat3, vec3 } from './fields';
import type { RequestTable } from './table';

/** Many lines (from and to: six numbers each) sampled one after another, their samples end to end. */
function sampleLines(calls: Calls, lines: ArrayLike<number>, counts: ArrayLike<number>): Float32Array {
  if (!lines || !counts || lines.length !== counts.length * 6) throw new HostFailure('Each line needs its two ends and a sample count.');
  const parts: Float32Array[] = [];
  for (let i = 0; i < counts.length; i++) {
    const ends = Array.from({ length: 6 }, (_, k) => lines[i * 6 + k]);
    parts.push(f32s(calls.answer('vt_sample_line', ...ends, counts[i])));
  }
  const all = new Float32Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

export const viewRequests: RequestTable = {
  slice: (calls, req) => {
    const { frame, window } = req;
    const [m, a, b] = modeNumbers(req.mode);
    return greyImage(calls.answer('vt_slice',
      ...vec3(frame.center), ...vec3(frame.u), ...vec3(frame.v),
      req.width * frame.pixelMm, req.height * frame.pixelMm, frame.pixelMm, req.thickness ?? 0,
      m, window.center, window.width, a, b), 2);
  },
  panoramic: (calls, req) => {
    const { curve, window } = req;
    const [m, a, b] = modeNumbers(req.mode);
    return greyImage(calls.answer('vt_panoramic',
      fixedRecord(flat3(curve.points)), curve.points.length, ...vec3(curve.normal),
      req.s0, req.s1, req.top, req.heightMm, req.pixelMm, req.thickness ?? 0, req.offset ?? 0,
      m, window.center, window.width, a, b), 3);
  },
  sampleLine: (calls, req) =>
    f32s(calls.answer('vt_sample_line', ...vec3(req.from), ...vec3(req.to), req.samples)),
  sampleLines: (calls, req) => sampleLines(calls, req.lines, req.counts),
  isosurface: (calls, req) => mesh(calls.answer('vt_isosurface', req.iso, req.stride)),
  arch: (calls, req) => arch(f64s(calls.answer('vt_arch', flag(req.maxilla), req.threshold))),
};

