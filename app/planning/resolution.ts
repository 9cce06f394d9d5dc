// Choosing full or half resolution before a CBCT is decoded: the headers of its files give the size of
// the largest series, and the memory the engine needs for it must fit the engine's 4 GiB.

export interface DicomHeader {
  seriesUid: string;
  rows: number;
  cols: number;
  frames: number;
}

/** The engine's answer per prefix: a header, "more" (send more of the file) or null (not readable). */
export type HeaderAnswer = DicomHeader | 'more' | null;

export interface HeaderEngine {
  dicomHeaders(heads: ArrayBuffer[]): Promise<HeaderAnswer[]>;
}

export const ENGINE_MEMORY_BYTES = 4 * 1024 ** 3;
export const FIRST_PREFIX_BYTES = 65536;
const HEADER_BATCH = 64;

/** Reads the header of every file from its first 64 KiB, sending 16 times more while the engine asks. */
export async function readHeaders(engine: HeaderEngine, files: readonly Blob[]): Promise<(DicomHeader | null)[]> {
  const headers: (DicomHeader | null)[] = files.map(() => null);
  let waiting = files.map((_, i) => i);
  for (let prefix = FIRST_PREFIX_BYTES; waiting.length > 0; prefix *= 16) {
    const again: number[] = [];
    for (let start = 0; start < waiting.length; start += HEADER_BATCH) {
      const batch = waiting.slice(start, start + HEADER_BATCH);
      const heads = await Promise.all(batch.map((i) => files[i].slice(0, prefix).arrayBuffer()));
      const answers = await engine.dicomHeaders(heads);
      batch.forEach((fileIndex, i) => {
        const answer = answers[i];
        if (answer === 'more') {
          if (files[fileIndex].size > prefix) again.push(fileIndex);
        } else headers[fileIndex] = answer;
      });
    }
    waiting = again;
  }
  return headers;
}

export interface SeriesSize {
  slices: number;
  rows: number;
  cols: number;
  largestFile: number;
}

/** The largest series by slice count (the first on ties), or null when no header was read. */
export function largestSeries(headers: readonly (DicomHeader | null)[], sizes: readonly number[]): SeriesSize | null {
  const series = new Map<string, SeriesSize>();
  headers.forEach((header, i) => {
    if (header === null) return;
    const size = series.get(header.seriesUid) ?? { slices: 0, rows: 0, cols: 0, largestFile: 0 };
    size.slices += Math.max(header.frames, 1);
    size.rows = Math.max(size.rows, header.rows);
    size.cols = Math.max(size.cols, header.cols);
    size.largestFile = Math.max(size.largestFile, sizes[i]);
    series.set(header.seriesUid, size);
  });
  let largest: SeriesSize | null = null;
  for (const size of series.values()) if (largest === null || size.slices > largest.slices) largest = size;
  return largest;
}

/** Bytes the engine needs to open the series at reduction factor f: the images, the volume and one file. */
export function memoryNeed(series: SeriesSize, factor: number): number {
  const images = (2 * series.slices * series.rows * series.cols) / (factor * factor);
  return images + Math.max(images, series.largestFile);
}

export type Resolution = 'full' | 'half' | 'too-large';

export function resolutionFor(series: SeriesSize | null): Resolution {
  if (series === null || memoryNeed(series, 1) <= ENGINE_MEMORY_BYTES) return 'full';
  return memoryNeed(series, 2) <= ENGINE_MEMORY_BYTES ? 'half' : 'too-large';
}

/** The engine's texts for running out of memory while reading. */
export function isOutOfMemory(message: string): boolean {
  return message.includes('larger than the memory available') || message.includes('Not enough memory to open this file');
}
