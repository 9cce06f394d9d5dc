import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import type { PanoCurve } from '../curve';
import { carryPosition } from '../curve-replace';
import { viewCurve } from '../frames';
import { NORMAL, uArch } from './arch-fixture';

const curveOf = (ctrl: Vec3[], side: 1 | -1): PanoCurve => ({ ctrl, normal: NORMAL, side });
const position = { s: 30, tanOffset: 2, panoOffset: 1, crossTilt: 10 };

describe('replacing the curve', () => {
  it('keeps the arc position of a redrawn curve running the same way', () => {
    const nudged = uArch().map((p): Vec3 => [p[0], p[1] + 0.5, p[2]]);
    expect(carryPosition(curveOf(uArch(), 1), curveOf(nudged, 1), 'mandible', position)).toEqual(position);
  });

  it('finds the old point on a curve drawn the other way round with the opposite side', () => {
    expect(carryPosition(curveOf(uArch(), 1), curveOf(uArch().reverse(), -1), 'mandible', position)).toEqual({
      ...position, s: expect.closeTo(30, 1) });
  });

  it('turns the offsets and tilt round when "out" turns round', () => {
    const length = viewCurve(curveOf(uArch(), 1), 'mandible').sampled.length;
    expect(carryPosition(curveOf(uArch(), 1), curveOf(uArch().reverse(), 1), 'mandible', position)).toEqual({
      s: expect.closeTo(length - 30, 1), tanOffset: -2, panoOffset: -1, crossTilt: -10 });
  });
});
