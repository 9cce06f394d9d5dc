import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../store/state';
import { mprFrame, panoFrame, type Frame } from '../frames';
import { placedPositions } from '../scan-looks';
import { outlineSegments } from '../scan-outline';
import { archCurve, navAt } from './overlays-scene';
import { volume } from './arch-fixture';

/** A closed box (12 triangles) of half-size h round a centre. */
function box(centre: Vec3, h: number) {
  const corners = [0, 1, 2, 3, 4, 5, 6, 7].map((k) => [k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h].map((x, i) => x + centre[i]));
  const faces = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  return {
    positions: new Float32Array(corners.flat()),
    indices: new Uint32Array(faces.flatMap(([a, b, c, d]) => [a, b, c, a, c, d])),
  };
}

/** The segments as [[a0, b0], [a1, b1]] pairs rounded to 0.01 mm, and their total length. */
function pieces(segments: Float32Array) {
  const list: number[][][] = [];
  let length = 0;
  for (let i = 0; i < segments.length; i += 4) {
    list.push([[segments[i], segments[i + 1]], [segments[i + 2], segments[i + 3]]].map((p) => p.map((x) => Math.round(x * 100) / 100)));
    length += Math.hypot(segments[i + 2] - segments[i], segments[i + 3] - segments[i + 1]);
  }
  return { list, length };
}

const identity = () => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const axialThrough = (z: number): Frame => mprFrame('mprAxial', [1, 0, 0, 0, 1, 0, 0, 0, 1], volume(), [0, 20, z]);

describe("a scan's outline in the 2D views", () => {
  it('is the square where an axial plane cuts a box, and nothing where the plane misses it', () => {
    const { positions, indices } = box([0, 20, 0], 5);
    const cut = pieces(outlineSegments(positions, indices, axialThrough(1), null, 0));
    expect(cut.length).toBeCloseTo(40, 4);
    for (const segment of cut.list) for (const [a, b] of segment) expect(Math.max(Math.abs(a), Math.abs(b))).toBeCloseTo(5, 4);
    expect(outlineSegments(positions, indices, axialThrough(7), null, 0)).toHaveLength(0);
  });

  it('follows the placement: the same box moved up by the placement is cut higher', () => {
    const mesh = box([0, 20, 0], 5);
    const raised = identity();
    raised[14] = 10;
    const positions = placedPositions(mesh, raised);
    expect(outlineSegments(positions, mesh.indices, axialThrough(1), null, 0)).toHaveLength(0);
    expect(pieces(outlineSegments(positions, mesh.indices, axialThrough(11), null, 0)).length).toBeCloseTo(40, 4);
  });

  it('is cut by the panoramic surface along the curve, but not past its ends', () => {
    const curve = archCurve();
    const nav = navAt();
    const frame = panoFrame(curve, nav, volume());
    const onCurve = box([0, 0, 0], 2);
    const cut = pieces(outlineSegments(onCurve.positions, onCurve.indices, frame, curve, 0));
    expect(cut.list.length).toBeGreaterThan(0);
    const middle = curve.sampled.length / 2;
    for (const segment of cut.list) {
      for (const [s, y] of segment) {
        expect(Math.abs(s - middle)).toBeLessThanOrEqual(2.05);
        expect(Math.abs(y)).toBeLessThanOrEqual(2.05);
      }
    }
    expect(cut.length).toBeCloseTo(16, 0);
    const pastTheEnd = box([-25, 48, 0], 2);
    expect(outlineSegments(pastTheEnd.positions, pastTheEnd.indices, frame, curve, 0)).toHaveLength(0);
  });

  it("is cut to the panoramic surface's height", () => {
    const curve = archCurve();
    const frame = panoFrame(curve, navAt({ panoHeight: 10 }), volume());
    const above = box([0, 0, 9], 2);
    expect(outlineSegments(above.positions, above.indices, frame, curve, 0)).toHaveLength(0);
    const across = pieces(outlineSegments(box([0, 0, 5], 2).positions, box([0, 0, 5], 2).indices, frame, curve, 0));
    const heights = across.list.flat().map(([, y]) => y);
    expect(Math.min(...heights)).toBeCloseTo(-5, 2);
    expect(Math.max(...heights)).toBeCloseTo(-3, 1);
    expect(across.length).toBeCloseTo(8, 0);
  });
});
