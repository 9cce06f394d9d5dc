import { describe, expect, it } from 'vitest';
import { chooseStride } from '../volume-stride';

describe('volume stride', () => {
  it.each<[string, number[], number, number | undefined, number, RegExp | '']>([
    ['a device with 16 GB loads every voxel', [512, 512, 140], 2048, 16, 1, ''],
    ['a device with 4 GB starts at stride 2', [512, 512, 140], 2048, 4, 2, ''],
    ['a device that does not say loads a scan within the budget whole', [800, 800, 500], 2048, undefined, 1, ''],
    ['a device that does not say coarsens a scan beyond the budget', [1024, 1024, 1000], 2048, undefined, 2,
      /every 2nd voxel .* graphics memory/],
    ['a dimension beyond the 3D texture limit raises the stride', [600, 600, 300], 256, 16, 3,
      /every 3rd voxel .* 3D texture limit/],
  ])('%s', (_case, dims, maxTexture, memory, stride, note) => {
    const choice = chooseStride(dims, maxTexture, memory);
    expect(choice.stride).toBe(stride);
    if (note === '') expect(choice.note).toBe('');
    else expect(choice.note).toMatch(note);
  });
});
