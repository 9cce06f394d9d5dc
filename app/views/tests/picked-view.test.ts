import { describe, expect, it } from 'vitest';
import { identity3, type Vec3 } from '../../store/state';
import { axialFrame, crossFrame, tangentFrame, viewCurve, type Navigation } from '../frames';
import { axialRotFor, crossAnglesFor, tanTurnFor } from '../picked-view';
import { normalise } from '../vec3';
import { NORMAL, uArch, volume } from './arch-fixture';

const curve = viewCurve({ ctrl: uArch(), normal: NORMAL, side: 1 }, 'mandible');
const nav = (over: Partial<Navigation>): Navigation => ({
  s: 0, tanOffset: 0, axialOffset: 0, panoOffset: 0, crossTurn: 0, crossTilt: 0, tanTurn: 0,
  axialRot: identity3(), panoHeight: 40, ...over,
});
const closeTo = (v: Vec3) => v.map((x) => expect.closeTo(x, 6));

describe('facing the view a point was picked in', () => {
  it.each([[10, 20, 15], [80, -35, -40], [45, 0, 0], [30, 89, 60]])(
    'recovers the cross-section at s = %f turned %f° and tilted %f°', (s, crossTurn, crossTilt) => {
      const picked = crossFrame(curve, nav({ s, crossTurn, crossTilt }), volume()).plane!.n;
      expect(crossAnglesFor(curve, s, picked)).toEqual({ crossTurn: expect.closeTo(crossTurn, 6), crossTilt: expect.closeTo(crossTilt, 6) });
      expect(crossAnglesFor(curve, s, picked.map((x) => -x) as Vec3)).toEqual({
        crossTurn: expect.closeTo(crossTurn, 6), crossTilt: expect.closeTo(crossTilt, 6) });
    });

  it('recovers the tangential turn', () => {
    const picked = tangentFrame(curve, nav({ s: 25, tanTurn: -30 }), volume()).plane!.n;
    expect(tanTurnFor(curve, 25, picked)).toBeCloseTo(-30, 6);
    expect(tanTurnFor(curve, 25, NORMAL)).toBeNull();
    expect(crossAnglesFor(curve, 25, NORMAL)).toBeNull();
  });

  it.each<[string, Vec3]>([['tilted', [0.3, -0.2, 0.9]], ['upside down', [0, 0, -1]], ['unchanged', NORMAL], ['first volume axis', [1, 0, 0]]])(
    'turns the axial view to a %s normal', (_name, picked) => {
      const frame = axialFrame(curve, nav({ axialRot: axialRotFor(curve, picked) }), volume());
      expect(frame.plane!.n).toEqual(closeTo(normalise(picked)));
    });
});
