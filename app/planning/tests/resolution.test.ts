import { describe, expect, it } from 'vitest';
import {
  ENGINE_MEMORY_BYTES, FIRST_PREFIX_BYTES, isOutOfMemory, largestSeries, memoryNeed, readHeaders, resolutionFor,
  type DicomHeader, type HeaderAnswer,
} from '../resolution';

const header = (seriesUid: string, frames = 1, rows = 512, cols = 512): DicomHeader => ({ seriesUid, rows, cols, frames });

describe('reading headers', () => {
  it('sends 16 times more of a file while the engine asks for more, up to the whole file', async () => {
    const sizes = [100, 70000, 2_000_000];
    const files = sizes.map((size) => new Blob([new Uint8Array(size)]));
    const asked: number[][] = [];
    const engine = {
      async dicomHeaders(heads: ArrayBuffer[]): Promise<HeaderAnswer[]> {
        asked.push(heads.map((head) => head.byteLength));
        // The third file's header ends past its first mebibyte; the second never ends.
        return heads.map((head) => (head.byteLength === 100 || head.byteLength > 1_100_000 ? header('s') : 'more'));
      },
    };
    const headers = await readHeaders(engine, files);
    expect(asked).toEqual([[100, FIRST_PREFIX_BYTES, FIRST_PREFIX_BYTES], [70000, FIRST_PREFIX_BYTES * 16], [2_000_000]]);
    expect(headers).toEqual([header('s'), null, header('s')]);
  });
});

describe('choosing the resolution', () => {
  it('sizes the largest series by its slices and its largest file', () => {
    const headers = [header('a', 1), null, header('b', 3, 256, 256), header('a', 1)];
    expect(largestSeries(headers, [10, 20, 30, 40])).toEqual({ slices: 3, rows: 256, cols: 256, largestFile: 30 });
    expect(largestSeries([null], [1])).toBeNull();
  });

  it('needs the images twice, or the images and the largest file', () => {
    const series = { slices: 100, rows: 512, cols: 512, largestFile: 1000 };
    expect(memoryNeed(series, 1)).toBe(2 * 2 * 100 * 512 * 512);
    expect(memoryNeed(series, 2)).toBe(2 * 2 * 100 * 256 * 256);
    expect(memoryNeed({ ...series, largestFile: 10 ** 9 }, 2)).toBe(2 * 100 * 256 * 256 + 10 ** 9);
  });

  // 4 × 1024 × 1024 × slices bytes at full resolution for 1024² slices: 1024 slices fill the engine exactly.
  it.each([
    [1024, 'full'],
    [1025, 'half'],
    [4096, 'half'],
    [4097, 'too-large'],
  ])('%d slices of 1024² open at %s resolution', (slices, resolution) => {
    const series = { slices, rows: 1024, cols: 1024, largestFile: 2 * 1024 * 1024 };
    expect(resolutionFor(series)).toBe(resolution);
    expect(memoryNeed(series, 1) <= ENGINE_MEMORY_BYTES).toBe(resolution === 'full');
  });

  it('opens at full resolution when no header could be read, leaving the engine to say why', () => {
    expect(resolutionFor(null)).toBe('full');
  });

  it.each([
    ['Not supported yet: a volume larger than the memory available.', true],
    ['Not enough memory to open this file.', true],
    ['Not enough memory.', false],
    ['This file ends early; it may be damaged or still copying.', false],
  ])('%s is running out of memory: %s', (message, expected) => {
    expect(isOutOfMemory(message)).toBe(expected);
  });
});
