// View requests: slices, the panoramic image, line samples, surfaces and the arch.
import { fixedRecord } from '../calls';
import { arch, f32s, f64s, greyImage, mesh, modeNumbers } from '../decoders';
import { flag, flat3, vec3 } from './fields';
import type { RequestTable } from './table';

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
  isosurface: (calls, req) => mesh(calls.answer('vt_isosurface', req.iso, req.stride)),
  arch: (calls, req) => arch(f64s(calls.answer('vt_arch', flag(req.maxilla), req.threshold))),
};

