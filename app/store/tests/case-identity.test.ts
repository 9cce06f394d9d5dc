import { describe, expect, it } from 'vitest';
import { caseKey, volumeKeyWithoutAxes } from '../case-key';
import { modeOf } from '../mode';
import { toothLabel } from '../teeth';
import type { VolumeDescription } from '../state';

const volume: VolumeDescription = {
  dims: [512, 512, 140],
  spacing: [0.451, 0.4514999, 1],
  origin: [-115.2, -120.0004, 30.0006],
  axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  huMin: -1024,
  huMax: 3071,
  modality: 'CT',
  studyDate: '20200101',
  patientName: '',
  seriesUid: '1.2.3.4',
  fingerprint: '00ff00ff00ff00ff',
  warnings: [],
};

describe('case key', () => {
  it('joins series, dimensions, spacing, origin and axes to three decimals', () => {
    expect(caseKey(volume)).toBe(
      '1.2.3.4|512x512x140|0.451,0.451,1.000|-115.200,-120.000,30.001|1.000,0.000,0.000,0.000,1.000,0.000,0.000,0.000,1.000',
    );
  });

  it('names a series without UID by the volume fingerprint', () => {
    expect(volumeKeyWithoutAxes({ ...volume, seriesUid: '' })).toBe(
      'no-series:00ff00ff00ff00ff|512x512x140|0.451,0.451,1.000|-115.200,-120.000,30.001',
    );
  });

  it('differs for the same grid turned another way', () => {
    const turned: VolumeDescription = { ...volume, axes: [[0, 1, 0], [1, 0, 0], [0, 0, -1]] };
    expect(caseKey(turned)).not.toBe(caseKey(volume));
    expect(volumeKeyWithoutAxes(turned)).toBe(volumeKeyWithoutAxes(volume));
  });
});

describe('tooth labels', () => {
  it.each([
    [11, 8], [18, 1], [21, 9], [28, 16], [31, 24], [38, 17], [41, 25], [46, 30], [48, 32], [50, 50], [19, 19],
  ])('FDI %d is Universal %d', (fdi, universal) => {
    expect(toothLabel(fdi, true)).toBe(String(universal));
    expect(toothLabel(fdi, false)).toBe(String(fdi));
  });
});

describe('mode', () => {
  it.each([
    ['', { kind: 'local' }],
    ['?patient=', { kind: 'local' }],
    ['?patients', { kind: 'local' }],
    ['?patient=3f1c0a2e-1111-4222-8333-944445555666', { kind: 'record', patient: '3f1c0a2e-1111-4222-8333-944445555666', series: null }],
    ['?patient=p&series=1.2.3', { kind: 'record', patient: 'p', series: '1.2.3' }],
  ])('%j', (search, mode) => {
    expect(modeOf(search)).toEqual(mode);
  });
});
