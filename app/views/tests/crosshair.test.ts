import { describe, expect, it } from 'vitest';
import { identity3, type Mat3 } from '../../store/state';
import { stationAt } from '../curve';
import { clickCentre, clickPano } from '../crosshair';
import { panoFrame, viewCurve, type Navigation } from '../frames';
import { addScaled, dot, sub } from '../vec3';
import { NORMAL, uArch, volume } from './arch-fixture';

const curve = viewCurve({ ctrl: uArch(), normal: NORMAL, side: 1 }, 'mandible');
const nav = (over: Partial<Navigation> = {}): Navigation => ({
  s: 20, tanOffset: 1, axialOffset: -3, panoOffset: 0, crossTurn: 0, crossTilt: 0, tanTurn: 0,
  axialRot: identity3(), panoHeight: 40, ...over,
});
const at = stationAt(curve.sampled, NORMAL, 50);
const clicked = addScaled(addScaled(at.point, at.out, 4), NORMAL, 6);
const turned: Mat3 = [1, 0, 0, 0, 0.8, -0.6, 0, 0.6, 0.8];

describe('clicking the crosshair', () => {
  it.each<[string, Parameters<typeof clickCentre>[0], Partial<Navigation>, { s: number; tanOffset: number; axialOffset: number }]>([
    ['a turned cross-section moves everything', 'cross', { crossTurn: 5 }, { s: 50, tanOffset: 4, axialOffset: 6 }],
    ['a turned tangential view moves everything', 'tangent', { tanTurn: 5 }, { s: 50, tanOffset: 4, axialOffset: 6 }],
    ['an upright tangential view keeps the across offset', 'tangent', {}, { s: 50, tanOffset: 1, axialOffset: 6 }],
    ['an unrotated axial view keeps the height', 'axial', {}, { s: 50, tanOffset: 4, axialOffset: -3 }],
    ['a rotated axial view moves everything', 'axial', { axialRot: turned }, { s: 50, tanOffset: 4, axialOffset: 6 }],
    ['an orthogonal view moves everything', 'mprSagittal', {}, { s: 50, tanOffset: 4, axialOffset: 6 }],
  ])('%s', (_name, view, over, expected) => {
    expect(clickCentre(view, curve, nav(over), clicked, false)).toEqual({
      s: expect.closeTo(expected.s, 1), tanOffset: expect.closeTo(expected.tanOffset, 2),
      axialOffset: expect.closeTo(expected.axialOffset, 9) });
  });

  it('keeps the arc position of an upright cross-section and ignores it while drawing a nerve', () => {
    const here = stationAt(curve.sampled, NORMAL, 20);
    const change = clickCentre('cross', curve, nav(), clicked, false)!;
    expect(change.s).toBe(20);
    expect(change.tanOffset).toBeCloseTo(dot(sub(clicked, here.point), here.out), 9);
    expect(clickCentre('cross', curve, nav(), clicked, true)).toBeNull();
  });

  it('takes the arc position and height of a panoramic click', () => {
    const frame = panoFrame(curve, nav(), volume());
    const change = clickPano(curve, 33, 4);
    const point = frame.toWorld(33, 4);
    expect(change).toEqual({ s: 33, axialOffset: -12 });
    expect(dot(sub(point, stationAt(curve.sampled, NORMAL, 33).point), NORMAL)).toBeCloseTo(change.axialOffset, 9);
  });
});
