import { describe, expect, it } from 'vitest';
import {
  analysis, arch, greyImage, guideTrailer, MalformedAnswer, mesh, meshList, modeNumbers, nerves, pose, poses, summary,
} from '../decoders';
import { answer, colouredTriangle, meshAnswer, meshListAnswer, triangle } from '../../testing/answers';

describe('mesh answers', () => {
  it('reads positions, normals, indices and colours when flagged', () => {
    const plain = mesh(meshAnswer(triangle));
    expect(Array.from(plain.positions)).toEqual(triangle.positions);
    expect(Array.from(plain.normals)).toEqual(triangle.normals);
    expect(Array.from(plain.indices)).toEqual(triangle.indices);
    expect(plain.colors).toBeUndefined();
    expect(Array.from(mesh(meshAnswer(colouredTriangle)).colors!)).toEqual(colouredTriangle.colors);
  });

  it('reads a list in answer order, each entry with its id, and leaves the trailer', () => {
    const trailer = answer().u32(2, 3).raw([1, 0, 1]).done();
    const list = meshList(meshListAnswer([[4, colouredTriangle], [5, triangle]], trailer));
    expect(list.entries.map((entry) => entry.id)).toEqual([4, 5]);
    expect(list.entries[0].mesh.colors).toHaveLength(12);
    expect(Array.from(list.entries[1].mesh.positions)).toEqual(triangle.positions);
    expect(guideTrailer(list.trailer)).toEqual({ pieces: 2, held: [true, false, true] });
  });

  it('refuses answers cut short instead of reading past them', () => {
    const whole = meshListAnswer([[0, triangle]]);
    for (const cut of [2, 10, whole.byteLength - 1]) expect(() => meshList(whole.slice(0, cut))).toThrow(MalformedAnswer);
    expect(() => guideTrailer(answer().u32(1, 4).raw([1]).done())).toThrow(MalformedAnswer);
  });

  it('views the answer buffer rather than copying when aligned, copies when not', () => {
    const bytes = meshAnswer(triangle);
    expect(mesh(bytes).positions.buffer).toBe(bytes.buffer);
    const shifted = new Uint8Array(bytes.byteLength + 1);
    shifted.set(bytes, 1);
    expect(Array.from(mesh(shifted.subarray(1)).indices)).toEqual(triangle.indices);
  });
});

describe('number answers', () => {
  const numbers = Array.from({ length: 28 }, (_, i) => i + 0.5);

  it('reads a pose from 14 numbers and one pose per 14', () => {
    expect(pose(numbers)).toEqual({
      rotation: numbers.slice(0, 9), translation: numbers.slice(9, 12), delta: 12.5, fitness: 13.5,
    });
    expect(poses(numbers).map((one) => one.fitness)).toEqual([13.5, 27.5]);
    expect(() => pose(numbers.slice(0, 13))).toThrow(MalformedAnswer);
  });

  it('reads the volume summary, with axes only from 22 numbers on', () => {
    const short = summary(numbers.slice(0, 13));
    expect(short).toEqual({
      dims: [0.5, 1.5, 2.5], spacing: [3.5, 4.5, 5.5], origin: [6.5, 7.5, 8.5], huMin: 9.5, huMax: 10.5, undo: 11.5, redo: 12.5,
    });
    expect(summary(numbers.slice(0, 22)).axes).toEqual([[13.5, 14.5, 15.5], [16.5, 17.5, 18.5], [19.5, 20.5, 21.5]]);
  });

  it('reads the arch with its points and the AI flag only when it is 1', () => {
    const base = [0.8, 1, 2, 3, 0, 0, 1, 2, 10, 11, 12, 20, 21, 22];
    expect(arch([...base, 1])).toEqual({
      confidence: 0.8, planePoint: [1, 2, 3], planeNormal: [0, 0, 1], points: [[10, 11, 12], [20, 21, 22]], ai: true,
    });
    expect(arch([...base, 2]).ai).toBe(false);
    expect(() => arch(base.slice(0, 12))).toThrow(MalformedAnswer);
  });

  it('reads nerve sides, and their uncertainty and bridged segments only for an AI answer', () => {
    const right = [1, 1, 1, 2, 2, 2, 3, 3, 3];
    const left = [9, 9, 9, 8, 8, 8];
    const ai = nerves([3, 2, ...right, ...left, 1, 0, 0, 1, 1, 1]);
    expect(ai.right).toEqual([[1, 1, 1], [2, 2, 2], [3, 3, 3]]);
    expect(ai.left).toEqual([[9, 9, 9], [8, 8, 8]]);
    expect(ai.uncertain).toEqual({ right: true, left: false });
    expect(ai.bridged).toEqual({ right: [false, true], left: [true] });
    const classical = nerves([0, 2, ...left, 0, 0, 0, 0]);
    expect(classical).toEqual({ right: [], left: [[9, 9, 9], [8, 8, 8]] });
  });

  it('turns a rendering mode into the engine three numbers', () => {
    expect(modeNumbers(2)).toEqual([2, 0, 0]);
    expect(modeNumbers(undefined)).toEqual([0, 0, 0]);
    expect(modeNumbers({ xray: [0.4, 12] })).toEqual([3, 0.4, 12]);
  });
});

describe('grey images', () => {
  it('reads the size, the pixels and, for the panoramic view, the length', () => {
    const slice = greyImage(answer().f64(3, 2).raw([1, 2, 3, 4, 5, 6]).done(), 2);
    expect([slice.width, slice.height, Array.from(slice.pixels), slice.length]).toEqual([3, 2, [1, 2, 3, 4, 5, 6], undefined]);
    const pano = greyImage(answer().f64(2, 1, 41.5).raw([7, 8]).done(), 3);
    expect([Array.from(pano.pixels), pano.length]).toEqual([[7, 8], 41.5]);
    expect(() => greyImage(answer().f64(3, 2).raw([1, 2]).done(), 2)).toThrow(MalformedAnswer);
  });
});

describe('mesh analysis lists', () => {
  it('reads flat pairs, flat lists and nested lists in order', () => {
    const bytes = answer().u32(4, 1, 2, 3, 4, 1, 7, 0, 2, 2, 5, 6, 1, 9, 2, 8, 9, 1, 3, 10, 11, 12).done();
    expect(analysis(bytes)).toEqual({
      nonManifoldEdges: [[1, 2], [3, 4]], invertedFaces: [7], selfIntersectingFaces: [],
      highCurvatureAreas: [[5, 6], [9]], creasedEdges: [[8, 9]], smallHoles: [[10, 11, 12]],
    });
    expect(() => analysis(answer().u32(5, 1, 2).done())).toThrow(MalformedAnswer);
  });
});
