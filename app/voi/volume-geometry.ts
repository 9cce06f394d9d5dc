// The open volume's record after a VOI Settings edit: the grid the engine answers (dims, spacing, origin,
// axes, grey range) and the edits the plan keeps, everything else of the volume as it was read.

import type { VolumeEdit } from '../engine-client/ops';
import type { VolumeSummary } from '../engine-host/decoders';
import type { CaseVolume, Vec3 } from '../store/state';

/** The volume with the grid of the engine's summary and `ops` as its edits. */
export function editedVolume(volume: CaseVolume, summary: VolumeSummary, ops: readonly VolumeEdit[]): CaseVolume {
  return {
    ...volume,
    dims: summary.dims as Vec3,
    spacing: summary.spacing as Vec3,
    origin: summary.origin as Vec3,
    axes: (summary.axes as [Vec3, Vec3, Vec3] | undefined) ?? volume.axes,
    huMin: summary.huMin,
    huMax: summary.huMax,
    edits: { ...volume.edits, ops: [...ops] },
  };
}
