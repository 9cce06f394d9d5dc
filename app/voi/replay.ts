// Redoing the VOI Settings edits a kept plan holds, in order, right after the volume is built: with no undo
// kept (a sculpt keeps no history, a free turn keeps no base). The first edit that fails ends the redo;
// those before it stay done and are told.

import type { VolumeEdit } from '../engine-client/ops';
import type { VolumeSummary } from '../engine-host/decoders';
import { messageOf } from '../store/messages';
import type { CaseVolume } from '../store/state';
import { editedVolume } from './volume-geometry';

export const REDOING_EDITS = 'Redoing the VOI Settings edits…';

export interface ReplayEngine {
  editVolume(edit: VolumeEdit, keep?: boolean): Promise<VolumeSummary>;
}

export interface Replay {
  volume: CaseVolume;
  /** Null when every edit was redone. */
  message: string | null;
}

/** The engine's reason without its closing full stop, to sit inside the brackets of the sentence. */
const reasonOf = (failure: unknown) => messageOf(failure).replace(/\.+$/, '');

export const partialRedo = (redone: number, total: number, reason: string) =>
  `Only ${redone} of the ${total} VOI Settings edits could be redone (${reason}).`;

/**
 * Redoes `ops` on the engine's volume and answers the volume with the edits that were redone, or null when
 * `holds` turns false meanwhile (another case opened: nothing more is sent to the engine).
 */
export async function redoEdits(engine: ReplayEngine, volume: CaseVolume, ops: readonly VolumeEdit[],
  holds: () => boolean): Promise<Replay | null> {
  let current = volume;
  const done: VolumeEdit[] = [];
  for (const op of ops) {
    let summary: VolumeSummary;
    try {
      summary = await engine.editVolume(op, false);
    } catch (failure) {
      if (!holds()) return null;
      return { volume: current, message: partialRedo(done.length, ops.length, reasonOf(failure)) };
    }
    if (!holds()) return null;
    done.push(op);
    current = editedVolume(current, summary, done);
  }
  return { volume: current, message: null };
}
