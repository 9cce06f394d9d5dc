// The VOI Settings edits of the open volume, one at a time: each runs in the engine with its progress text,
// the store's volume takes the grid the engine answers and the edit joins the list the plan keeps (a sculpt
// taken back leaves the list, and comes back when it is redone), the sculpt history's counts go to the
// store, and the bone surface is built again on the new grid (the views follow the new volume record by
// themselves). A failure goes to the error banner with the engine's message; a case opened or closed
// meanwhile drops the result silently.

import type { VolumeEdit } from '../engine-client/ops';
import type { VolumeSummary } from '../engine-host/decoders';
import type { CaseStore } from '../store/case-store';
import { generationGuard, type GenerationGuard } from '../store/generation';
import { joinMessage, messageOf } from '../store/messages';
import type { CaseState } from '../store/state';
import { editedVolume } from './volume-geometry';

export const EDIT_PROGRESS: Record<VolumeEdit['kind'], string> = {
  crop: 'Trimming the volume…',
  flipZ: 'Flipping the volume…',
  rotate90: 'Rotating the volume…',
  orient: 'Turning the volume…',
  sculpt: 'Sculpting…',
};
export const UNDOING_SCULPT = 'Undoing the sculpt…';
export const REDOING_SCULPT = 'Redoing the sculpt…';
export const REBUILDING_BONE = 'Building the bone surface…';

export interface VoiEngine {
  editVolume(edit: VolumeEdit, keep?: boolean): Promise<VolumeSummary>;
  sculptUndo(redo: boolean): Promise<VolumeSummary>;
  isosurface(iso: number, stride: number): Promise<unknown>;
}

export interface VoiEditing {
  store: CaseStore;
  engine: VoiEngine;
  /** The bone surface's grid step on this device. */
  boneStride: number;
}

/**
 * The sculpt history's step counts, as the store keeps them for the panel, with the case generation they
 * belong to (the engine's history never outlives the volume it was made on).
 */
export interface SculptCounts {
  undo: number;
  redo: number;
  generation: number;
}

/** The open case's sculpt counts: none when the store's belong to another case. */
export function sculptCounts(state: CaseState): SculptCounts {
  const counts = state.sculptHistory as SculptCounts | null;
  return counts?.generation === state.generation ? counts : { undo: 0, redo: 0, generation: state.generation };
}

export interface VoiEditor {
  /** Runs the edit after those asked before it; true when it was made on this case. Sculpts keep their undo. */
  apply(edit: VolumeEdit): Promise<boolean>;
  /** Takes back (redo false) or repeats (redo true) the last sculpt. */
  undoSculpt(redo: boolean): Promise<boolean>;
}

interface Change {
  progress: string;
  run(): Promise<VolumeSummary>;
  /** The edits the plan keeps once the engine has answered. */
  ops(before: readonly VolumeEdit[]): VolumeEdit[];
}

function tell(deps: VoiEditing, failure: unknown): void {
  deps.store.update((state) => ({ progress: '', error: joinMessage(state.error, messageOf(failure)) }));
}

async function rebuildBone(deps: VoiEditing, guard: GenerationGuard): Promise<void> {
  const level = deps.store.read().boneIso;
  deps.store.update({ progress: REBUILDING_BONE });
  try {
    const bone = await deps.engine.isosurface(level, deps.boneStride);
    if (guard.holds()) deps.store.update({ bone, progress: '' });
  } catch (failure) {
    if (guard.holds()) tell(deps, failure);
  }
}

async function change(deps: VoiEditing, guard: GenerationGuard, made: Change): Promise<boolean> {
  const { store } = deps;
  if (!guard.holds() || store.read().volume === null) return false;
  store.update({ progress: made.progress });
  let summary: VolumeSummary;
  try {
    summary = await made.run();
  } catch (failure) {
    if (guard.holds()) tell(deps, failure);
    return false;
  }
  if (!guard.holds()) return false;
  store.update((state) => {
    const volume = state.volume!;
    const sculptHistory: SculptCounts = { undo: summary.undo, redo: summary.redo, generation: state.generation };
    // The trim box shown in the views was in the old grid's voxels.
    return { volume: editedVolume(volume, summary, made.ops(volume.edits.ops as VolumeEdit[])), trim: null, sculptHistory };
  });
  await rebuildBone(deps, guard);
  return guard.holds();
}

export function createVoiEditor(deps: VoiEditing): VoiEditor {
  let queue: Promise<unknown> = Promise.resolve();
  /** Sculpts taken back, the last one last, with the case they belong to. */
  let undone: { generation: number; ops: VolumeEdit[] } = { generation: -1, ops: [] };
  const undoneOps = (guard: GenerationGuard) => {
    if (undone.generation !== guard.generation) undone = { generation: guard.generation, ops: [] };
    return undone.ops;
  };
  const queued = (made: (guard: GenerationGuard) => Change) => {
    const guard = generationGuard(deps.store);
    const run = queue.then(() => change(deps, guard, made(guard)));
    queue = run;
    return run;
  };
  return {
    apply: (edit) => queued((guard) => ({
      progress: EDIT_PROGRESS[edit.kind],
      run: () => deps.engine.editVolume(edit, edit.kind === 'sculpt'),
      ops: (before) => {
        // Any new edit ends what could be redone.
        undoneOps(guard).length = 0;
        return [...before, edit];
      },
    })),
    undoSculpt: (redo) => queued((guard) => ({
      progress: redo ? REDOING_SCULPT : UNDOING_SCULPT,
      run: () => deps.engine.sculptUndo(redo),
      ops: (before) => {
        const ops = undoneOps(guard);
        if (redo) return ops.length > 0 ? [...before, ops.pop()!] : [...before];
        const last = before.map((op) => op.kind).lastIndexOf('sculpt');
        if (last < 0) return [...before];
        ops.push(before[last]);
        return before.filter((_, i) => i !== last);
      },
    })),
  };
}
