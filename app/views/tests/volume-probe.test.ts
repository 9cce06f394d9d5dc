import { Plane, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { startState, type TransferFunction, type Vec3 } from '../../store/state';
import { BUILT_IN_TEMPLATES, applyTemplate } from '../templates';
import { VolumeObject } from '../volume-object';
import { alphaAt, sampleAt } from '../volume-probe';
import { textureToWorld, trimToTexture } from '../volume-space';

const N = 32;
const CENTRE = 16;
const RADIUS = 10;

/** A cube of air (byte 0) holding a ball of dense bone (byte 255), voxel centres on integer millimetres. */
function sphereVolume(): VolumeObject {
  const data = new Uint8Array(N * N * N);
  for (let z = 0; z < N; z++) for (let y = 0; y < N; y++) for (let x = 0; x < N; x++) {
    if (Math.hypot(x - CENTRE, y - CENTRE, z - CENTRE) <= RADIUS) data[x + N * (y + N * z)] = 255;
  }
  const volume = new VolumeObject({ spacing: [1, 1, 1], origin: [0, 0, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]] },
    { dims: [N, N, N], stride: 1, data });
  volume.setTf(startState().tf);
  return volume;
}

/** The y where a ray along +y through (x, ·, z) from y = −100 first shows something, or null. */
function hitY(volume: VolumeObject, x = CENTRE, z = CENTRE): number | null {
  const t = volume.pick(new Vector3(x, -100, z), new Vector3(0, 1, 0), 0.5);
  return t === null ? null : -100 + t;
}

describe('picking on the volume', () => {
  it("finds the ball's surface within a voxel", () => {
    expect(hitY(sphereVolume())).toBeGreaterThan(CENTRE - RADIUS - 1);
    expect(hitY(sphereVolume())).toBeLessThan(CENTRE - RADIUS + 1);
    expect(hitY(sphereVolume(), 2, 2)).toBeNull();
  });

  it('scales the answer by the length of the direction', () => {
    const volume = sphereVolume();
    const t = volume.pick(new Vector3(CENTRE, -100, CENTRE), new Vector3(0, 2, 0), 0.5)!;
    expect(-100 + 2 * t).toBeCloseTo(hitY(volume)!, 6);
  });

  it('starts at the trim box face, and a one-voxel layer still shows', () => {
    const volume = sphereVolume();
    volume.setTrim({ min: [0, 20, 0], max: [N - 1, N - 1, N - 1] });
    expect(hitY(volume)).toBeCloseTo(19.5, 1);
    volume.setTrim({ min: [0, CENTRE, 0], max: [N - 1, CENTRE, N - 1] });
    expect(hitY(volume)).toBeCloseTo(CENTRE - 0.5, 1);
  });

  it.each<[string, Vec3, number, number | null]>([
    ['entering the kept side starts on the plane', [0, 1, 0], -CENTRE, CENTRE],
    ['a parallel ray on the near side sees nothing', [1, 0, 0], -20, null],
    ['a parallel ray on the kept side sees the ball', [1, 0, 0], -10, CENTRE - RADIUS],
    ['a ray leaving the kept side before the ball sees nothing', [0, -1, 0], 4, null],
  ])('section plane: %s', (_case, normal, w, expected) => {
    const volume = sphereVolume();
    volume.setSection(new Plane(new Vector3(...normal), w));
    const y = hitY(volume);
    if (expected === null) expect(y).toBeNull();
    else expect(Math.abs(y! - expected)).toBeLessThan(1);
  });

  it('in MIP mode hits where the windowed grey reaches one half, and fades with the opacity', () => {
    const volume = sphereVolume();
    const mip: TransferFunction = applyTemplate(startState().tf, BUILT_IN_TEMPLATES.find((t) => t.name === 'MIP')!, true);
    volume.setTf(mip);
    expect(Math.abs(hitY(volume)! - (CENTRE - RADIUS))).toBeLessThan(1);
    volume.setOpacity(0.4);
    expect(hitY(volume)).toBeNull();
  });
});

describe('volume sampling', () => {
  it('interpolates between voxel centres and clamps at the edges', () => {
    const data = new Uint8Array([0, 255]);
    const at = (x: number) => sampleAt(data, [2, 1, 1], new Vector3(x, 0.5, 0.5));
    expect([at(0), at(0.25), at(0.5), at(0.75), at(1)]).toEqual([0, 0, 0.5, 1, 1]);
  });

  it('reads table opacity linearly between entries', () => {
    const table = new Uint8Array(1024);
    table[10 * 4 + 3] = 100;
    table[11 * 4 + 3] = 200;
    expect(alphaAt(table, 11 / 256)).toBeCloseTo(150 / 255, 12);
    table[255 * 4 + 3] = 51;
    expect(alphaAt(table, 1)).toBeCloseTo(0.2, 12);
  });
});

describe('texture space', () => {
  it("places the texture's outer edge half a voxel before the first voxel centre, strided", () => {
    const matrix = textureToWorld({ spacing: [0.5, 1, 2], origin: [10, 20, 30], axes: [[0, 1, 0], [-1, 0, 0], [0, 0, 1]] }, 2, [4, 5, 6]);
    expect(new Vector3(0, 0, 0).applyMatrix4(matrix).toArray()).toEqual([10.5, 19.75, 29]);
    expect(new Vector3(1, 1, 1).applyMatrix4(matrix).toArray()).toEqual([0.5, 23.75, 53]);
  });

  it('maps a trim box to texture space, covering its last voxel', () => {
    const box = trimToTexture({ min: [2, 0, 5], max: [2, 9, 5] }, 2, [5, 5, 10]);
    expect(box.min.toArray()).toEqual([0.2, 0, 0.25]);
    expect(box.max.toArray()).toEqual([0.3, 1, 0.3]);
  });
});
