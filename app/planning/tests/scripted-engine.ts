// An engine stand-in for the open sequence's unit tests: it answers from the files' names, can hold an
// answer back until the test lets it go, and records the calls in order.

import type { VolumeDescription } from '../../store/state';
import type { CaseEngine } from '../open-case';
import type { HeaderAnswer } from '../resolution';

export interface ScriptedEngine extends CaseEngine {
  calls: string[];
  /** The next buildVolume answers only when the returned function is called. */
  holdBuild(): () => void;
  /** The next `times` calls of buildVolume fail with this message. */
  failBuild(message: string, times?: number): void;
  header: (bytes: ArrayBuffer) => HeaderAnswer;
  /** When set, isosurface fails with this message. */
  boneFailure: string | null;
  /** When set, volume edits of this kind fail with this message. */
  editFailure: { kind: string; message: string } | null;
}

export function describeVolume(seriesUid: string, factor = 1): VolumeDescription {
  const description: VolumeDescription = {
    dims: [Math.floor(8 / factor), Math.floor(8 / factor), 2], spacing: [factor, factor, factor], origin: [0, 0, 0],
    axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]], huMin: -1000, huMax: 2000, modality: 'CT', studyDate: '20240101',
    patientName: `Patient^${seriesUid}`, seriesUid, fingerprint: '0123456789abcdef', warnings: [],
  };
  if (factor > 1) description.reduced = factor;
  return description;
}

/** A DICOM-looking file: 132 bytes with the mark, the series named by its first bytes. */
export function dicomFile(name: string, series: string): File {
  const bytes = new Uint8Array(132);
  bytes.set(new TextEncoder().encode(series));
  bytes.set(new TextEncoder().encode('DICM'), 128);
  return new File([bytes], name);
}

const seriesOf = (bytes: ArrayBuffer) => new TextDecoder().decode(new Uint8Array(bytes, 0, 8)).replace(/\0+$/, '');

export function scriptedEngine(): ScriptedEngine {
  let series = '';
  let factor = 1;
  let held: Promise<void> | null = null;
  let failures: string[] = [];
  const engine: ScriptedEngine = {
    calls: [],
    boneFailure: null,
    editFailure: null,
    header: () => ({ seriesUid: 's', rows: 8, cols: 8, frames: 1 }),
    async dicomHeaders(heads) {
      engine.calls.push('dicomHeaders');
      return heads.map((head) => engine.header(head));
    },
    async reset() {
      engine.calls.push('reset');
      factor = 1;
    },
    async dicomBin(f) {
      engine.calls.push(`dicomBin ${f}`);
      factor = f;
    },
    async addDicom(bytes) {
      series = seriesOf(bytes);
      engine.calls.push(`addDicom ${series}`);
    },
    async buildVolume() {
      engine.calls.push('buildVolume');
      const wait = held;
      const message = failures.shift();
      held = null;
      if (wait) await wait;
      if (message !== undefined) throw new Error(message);
      return describeVolume(series, factor);
    },
    async editVolume(edit) {
      engine.calls.push(`editVolume ${edit.kind}`);
      if (engine.editFailure?.kind === edit.kind) throw new Error(engine.editFailure.message);
      return { ...describeVolume(series, factor), undo: 0, redo: 0 };
    },
    async isosurface(iso, stride) {
      engine.calls.push(`isosurface ${iso} ${stride}`);
      if (engine.boneFailure !== null) throw new Error(engine.boneFailure);
      return { positions: new Float32Array(9), iso };
    },
    holdBuild() {
      let release: () => void = () => {};
      held = new Promise((resolve) => (release = resolve));
      return release;
    },
    failBuild(message, times = 1) {
      failures = Array<string>(times).fill(message);
    },
  };
  return engine;
}
