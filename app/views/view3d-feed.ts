// Keeps the 3D view in step with the case store: loads the byte volume of each new volume (one load in
// flight, late bytes of a replaced volume dropped; the view framed again only when the grid changed), and
// pushes the transfer function, trim, shown switches and the bone surface into the view whenever they change.

import type { CaseStore } from '../store/case-store';
import type { CaseState, CaseVolume } from '../store/state';
import { GREY_HI, GREY_LO } from './transfer';
import type { BoneMesh, View3d } from './view3d';
import type { ByteVolume } from './volume-object';
import type { TrimBox } from './volume-space';
import { chooseStride, deviceMemoryGb } from './volume-stride';

export interface VolumeSource {
  volumeBytes(lo: number, hi: number, stride: number): Promise<ByteVolume>;
}

/** A trim box as the store keeps it, or null when the trim is off or malformed. */
function trimOf(trim: unknown): TrimBox | null {
  const box = trim as { min?: unknown; max?: unknown } | null;
  const triple = (value: unknown) => Array.isArray(value) && value.length === 3 && value.every(Number.isFinite);
  return box && triple(box.min) && triple(box.max) ? (box as TrimBox) : null;
}

/** Whether two volume records share their voxel grid (a sculpt or a flip changes only the voxels). */
function sameGeometry(a: CaseVolume, b: CaseVolume): boolean {
  const numbers = (volume: CaseVolume) => JSON.stringify([volume.dims, volume.spacing, volume.origin, volume.axes]);
  return numbers(a) === numbers(b);
}

export function connectView3d(view: View3d, store: CaseStore, source: VolumeSource): () => void {
  let shown: CaseVolume | null = null;
  let loading: CaseVolume | null = null;
  let last: CaseState | null = null;

  async function load(volume: CaseVolume): Promise<void> {
    loading = volume;
    const choice = chooseStride(volume.dims, view.maxTextureSize, deviceMemoryGb());
    let bytes: ByteVolume | null = null;
    let note = choice.note;
    try {
      bytes = await source.volumeBytes(GREY_LO, GREY_HI, choice.stride);
    } catch (error) {
      note = `The 3D view can't show this scan: ${(error as Error).message}`;
    }
    loading = null;
    const current = store.read().volume;
    if (current !== volume) {
      if (current && current !== shown) void load(current);
      return;
    }
    const sameGrid = shown !== null && sameGeometry(shown, volume);
    shown = volume;
    view.setNote(note);
    view.setVolume(volume, bytes);
    // A sculpt keeps the grid: the view stays where the user turned it.
    if (!sameGrid) view.frame(volume);
  }

  function apply(state: CaseState): void {
    if (state.volume !== last?.volume) {
      if (!state.volume) {
        if (shown) view.clearVolume();
        shown = null;
      } else if (!loading) {
        void load(state.volume);
      }
    }
    if (state.tf !== last?.tf) view.setTf(state.tf);
    if (state.trim !== last?.trim) view.setTrim(trimOf(state.trim));
    if (state.show3d !== last?.show3d) view.setVolumeShown(state.show3d.dicom !== false);
    // The bone surface stands in for the volume when the volume rendering is switched off.
    if (state.bone !== last?.bone || state.showBone !== last?.showBone || state.show3d !== last?.show3d) {
      view.setBone(state.showBone && state.show3d.dicom === false && state.bone ? (state.bone as BoneMesh) : null);
    }
    last = state;
  }

  apply(store.read());
  return store.subscribe(apply);
}
