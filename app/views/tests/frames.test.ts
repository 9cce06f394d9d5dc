import { describe, expect, it } from 'vitest';
import { identity3, type Vec3 } from '../../store/state';
import { stationAt, type PanoCurve } from '../curve';
import {
  axialFrame, centreOn, crossFrame, mprFrame, panoFrame, sliceOffsets, tangentFrame, viewCurve, type Navigation,
} from '../frames';
import { addScaled, dot, length, sub } from '../vec3';
import { NORMAL, uArch, volume } from './arch-fixture';

const nav = (over: Partial<Navigation> = {}): Navigation => ({
  s: 20, tanOffset: 0, axialOffset: 0, panoOffset: 0, crossTurn: 0, crossTilt: 0, tanTurn: 0,
  axialRot: identity3(), panoHeight: 40, ...over,
});
const settled = (ctrl: Vec3[], side: 1 | -1): PanoCurve => ({ ctrl, normal: NORMAL, side, told: ctrl });
const slab = { thickness: 1, mode: 0, window: { center: 1000, width: 4000 } };

describe('frames of the arch views', () => {
  it('gives the same frames for a reversed curve with the opposite side, and other frames with the same side', () => {
    const forward = viewCurve(settled(uArch(), 1), 'mandible');
    const backward = viewCurve(settled(uArch().reverse(), -1), 'mandible');
    const wrong = viewCurve(settled(uArch().reverse(), 1), 'mandible');
    for (const s of [5, 40, 90]) {
      const at = nav({ s, tanOffset: 2, crossTurn: 10 });
      for (const frameOf of [crossFrame, tangentFrame, axialFrame]) {
        expect(frameOf(backward, at, volume()).key).toBe(frameOf(forward, at, volume()).key);
      }
      expect(crossFrame(wrong, at, volume()).key).not.toBe(crossFrame(forward, at, volume()).key);
    }
    expect(panoFrame(backward, nav(), volume()).key).toBe(panoFrame(forward, nav(), volume()).key);
  });

  it('clamps the arc position: beyond either end the cross-section stays at the end point', () => {
    const curve = viewCurve(settled(uArch(), 1), 'maxilla');
    const end = curve.sampled.length;
    expect(crossFrame(curve, nav({ s: -5 }), volume()).key).toBe(crossFrame(curve, nav({ s: 0 }), volume()).key);
    const beyond = crossFrame(curve, nav({ s: end + 10 }), volume());
    expect(beyond.key).toBe(crossFrame(curve, nav({ s: end }), volume()).key);
    expect(length(sub(beyond.plane!.origin, [25, 40, 0]))).toBeLessThan(1e-9);
  });

  it('lays the cross-section across the curve with the centre at the offsets, panned to the curve point', () => {
    const curve = viewCurve(settled(uArch(), 1), 'mandible');
    const at = stationAt(curve.sampled, NORMAL, 30);
    const frame = crossFrame(curve, nav({ s: 30, tanOffset: 4, axialOffset: 3 }), volume());
    const plane = frame.plane!;
    expect(length(sub(plane.origin, addScaled(addScaled(at.point, at.out, 4), NORMAL, 3)))).toBeLessThan(1e-9);
    expect(Math.abs(dot(plane.n, at.tangent))).toBeCloseTo(1, 9);
    expect(plane.v).toEqual([-0, -0, -1]);
    const [a0, b0, a1, b1] = frame.extent;
    expect([a1 - a0, b1 - b0]).toEqual([50, 50]);
    expect(frame.toView(addScaled(at.point, NORMAL, -8))).toEqual([
      expect.closeTo((a0 + a1) / 2, 9), expect.closeTo((b0 + b1) / 2, 9), expect.closeTo(0, 9)]);
    expect(frame.edges).toEqual({ left: 'B', right: 'L' });
  });

  it('leaves the cheek and tongue marks off while the side is unsettled', () => {
    const untold = viewCurve({ ctrl: uArch(), normal: NORMAL }, 'mandible');
    expect(untold.untold).toBe(true);
    expect(crossFrame(untold, nav(), volume()).edges).toBeUndefined();
  });

  it('keeps the turned tangential section perpendicular to the equally turned cross-section', () => {
    const curve = viewCurve(settled(uArch(), 1), 'mandible');
    const turned = nav({ crossTurn: 30, tanTurn: 30 });
    const cross = crossFrame(curve, turned, volume()).plane!;
    const tangent = tangentFrame(curve, turned, volume()).plane!;
    expect(dot(cross.n, tangent.n)).toBeCloseTo(0, 9);
  });

  it('maps panoramic positions to the surface and back', () => {
    const curve = viewCurve(settled(uArch(), 1), 'mandible');
    const frame = panoFrame(curve, nav({ panoOffset: 2 }), volume());
    const p = frame.toWorld(37, 5);
    const [s, y, depth] = frame.toView(p);
    expect(s).toBeCloseTo(37, 0);
    expect(y).toBeCloseTo(5, 6);
    expect(depth).toBeCloseTo(0, 1);
    expect(frame.extent).toEqual([0, -20, curve.sampled.length, 20]);
  });

  it('centres the arch views on a picked point', () => {
    const curve = viewCurve(settled(uArch(), 1), 'mandible');
    const at = stationAt(curve.sampled, NORMAL, 55);
    expect(centreOn(curve, addScaled(addScaled(at.point, at.out, 3), NORMAL, -2))).toEqual({
      s: expect.closeTo(55, 1), tanOffset: expect.closeTo(3, 2), axialOffset: expect.closeTo(-2, 9) });
  });
});

describe('rendering requests', () => {
  it('asks for a slice centred on the extent with whole pixels, placing the image by its corner', () => {
    const frame = mprFrame('mprAxial', identity3(), volume());
    const plan = frame.render(0.5, slab, [-10, -4, 10, 5]);
    expect(plan).toEqual({
      request: { op: 'slice', args: [
        { center: [-0.25, 20.25, expect.closeTo(-0.2, 9)], u: [1, 0, 0], v: [0, 1, 0], pixelMm: 0.5 },
        40, 18, slab.window, 1, 0] },
      corner: [-10.25, -4.25],
    });
  });

  it('sends a panoramic request with the shifted curve and nothing for a range outside the image', () => {
    const curve = viewCurve(settled(uArch(), 1), 'mandible');
    const frame = panoFrame(curve, nav({ panoOffset: 1.5 }), volume());
    expect(frame.render(0.25, slab, [0, 21, 10, 30])).toEqual({ empty: true });
    const plan = frame.render(0.25, slab, [2, -30, 12, 5]);
    if ('empty' in plan) throw new Error('expected a request');
    expect(plan.corner).toEqual([1.875, -20.125]);
    const [sent, s0, s1, top, height, px, , thickness, offset] = plan.request.args as unknown[];
    expect([s0, s1, top, height, px, thickness, offset]).toEqual([2, 12, 20, 25, 0.25, 1, 1.5]);
    expect((sent as { points: Vec3[] }).points[0]).toEqual([-25, 40, -8]);
  });

  it('spans the whole volume along the view normal for an infinite slab', () => {
    const frame = axialFrame(viewCurve(settled(uArch(), 1), 'maxilla'), nav(), volume());
    const plan = frame.render(0.5, { ...slab, thickness: Infinity });
    if ('empty' in plan) throw new Error('expected a request');
    const [sliceFrame, , , , thickness] = plan.request.args as unknown as [{ center: Vec3 }, ...unknown[]];
    expect(thickness).toBeCloseTo(59 * 0.4, 9);
    expect(sliceFrame.center[2]).toBeCloseTo(-12 + (59 * 0.4) / 2, 9);
  });

  it('moves a frame along its normal and marks the key', () => {
    const frame = mprFrame('mprCoronal', identity3(), volume());
    const moved = frame.moved(1.5);
    expect(moved.key).toBe(`${frame.key}|+1.500`);
    expect(moved.toView(frame.plane!.origin)[2]).toBeCloseTo(-1.5, 9);
  });

  it.each([
    [3, 0.35, undefined, [-0.35, 0, 0.35]],
    [5, 1, [0, 0, -1] as Vec3, [2, 1, -0, -1, -2]],
    [1, 2, undefined, [0]],
  ])('places %i slices %f mm apart', (k, g, reference, offsets) => {
    expect(sliceOffsets(k, g, [0, 0, 1], reference)).toEqual(offsets.map((x) => expect.closeTo(x, 9)));
  });
});
