// The case key: the text id of a case, built from its series and the geometry of its volume.

import type { VolumeDescription } from './state';

type KeySource = Pick<VolumeDescription, 'seriesUid' | 'fingerprint' | 'dims' | 'spacing' | 'origin' | 'axes'>;

const threeDecimals = (values: readonly number[]) => values.map((value) => value.toFixed(3)).join(',');

/** The series UID, or "no-series:" and the volume fingerprint when the series has no UID. */
export function seriesPart(volume: KeySource): string {
  return volume.seriesUid !== '' ? volume.seriesUid : `no-series:${volume.fingerprint}`;
}

/** Series, dimensions, spacing and origin: the key of a volume before its axes are added. */
export function volumeKeyWithoutAxes(volume: KeySource): string {
  return `${seriesPart(volume)}|${volume.dims.join('x')}|${threeDecimals(volume.spacing)}|${threeDecimals(volume.origin)}`;
}

export function caseKey(volume: KeySource): string {
  return `${volumeKeyWithoutAxes(volume)}|${threeDecimals(volume.axes.flat())}`;
}
