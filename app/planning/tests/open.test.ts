import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTOSAVE_DELAY_MS, createAutosave } from '../../store/autosave';
import { createCaseStore } from '../../store/case-store';
import { planCodec } from '../../plan/codec';
import { createMemoryCaseTable } from '../../store/keeper';
import { closeCase } from '../../store/lifecycle';
import type { AppMode } from '../../store/mode';
import { defaultSettings } from '../../store/settings';
import { boneStride, BUILDING_THE_BONE, openCase, readingProgress } from '../open-case';
import { createFileOpener, RECORD_CASE_REFUSES_DICOM, TOO_LARGE } from '../open-files';
import { sortFiles } from '../intake';
import { dicomFile, scriptedEngine } from './scripted-engine';
import { anImplant } from '../../testing/objects';
import { REDOING_EDITS } from '../../voi/replay';

function setup() {
  const store = createCaseStore();
  const engine = scriptedEngine();
  const keeper = createMemoryCaseTable();
  const settings = { ...defaultSettings(), defaultWindow: { width: 2000, center: 500 } };
  const askHalfResolution = vi.fn(async () => true);
  const opening = { mode: { kind: 'local' } as AppMode, store, engine, keeper, codec: planCodec, settings: () => settings, askHalfResolution };
  return { store, engine, keeper, opening, askHalfResolution, opener: createFileOpener(opening) };
}

const series = (name: string, count: number) =>
  Array.from({ length: count }, (_, i) => dicomFile(`${name}/I${i}`, name));

describe('opening a CBCT', () => {
  it('reads the files, builds the volume and opens the case ready', async () => {
    const { store, engine, keeper, opener } = setup();
    store.update({ arch: 'maxilla', implants: [anImplant('old')], error: 'An old message.' });
    const progress: string[] = [];
    store.subscribe((state, previous) => {
      if (state.progress !== previous.progress) progress.push(state.progress);
    });
    await opener.openFiles(series('A', 45));
    const state = store.read();
    expect(state).toMatchObject({ status: 'ready', progress: '', error: null, arch: 'maxilla', implants: [] });
    expect(state.window).toEqual({ width: 2000, center: 500 });
    expect(state.volume).toMatchObject({ seriesUid: 'A', dims: [8, 8, 2], edits: { ops: [], readDims: [8, 8, 2] } });
    expect(state.volumeKey).toBe(state.caseId);
    expect(keeper.row(state.caseId as string)?.name).toBe('Patient A');
    expect(progress).toEqual([
      'Reading the CBCT…', readingProgress(20, 45), readingProgress(40, 45), BUILDING_THE_BONE, '',
    ]);
    expect(engine.calls.filter((call) => !call.startsWith('addDicom'))).toEqual([
      'dicomHeaders', 'reset', 'buildVolume', 'isosurface 600 2',
    ]);
    expect(state.bone).toMatchObject({ iso: 600 });
    expect(state.generation).toBe(1);
  });

  it('opens the case without its bone surface when the engine cannot make it, saying why', async () => {
    const { store, engine, opener } = setup();
    engine.boneFailure = 'Not enough memory.';
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({ status: 'ready', bone: null, error: 'Not enough memory.' });
  });

  it.each([[undefined, 2], [8, 2], [16, 2], [4, 3], [0.5, 3]])('with %s GB the bone surface steps by %d voxels', (gb, stride) => {
    expect(boneStride(gb)).toBe(stride);
  });

  it('drops the result of an open overtaken by closing the case', async () => {
    const { store, engine, opening } = setup();
    const release = engine.holdBuild();
    const opened = openCase(opening, await sortFiles(series('A', 3)), 1);
    await vi.waitFor(() => expect(engine.calls).toContain('buildVolume'));
    closeCase(store);
    release();
    expect(await opened).toBe('superseded');
    expect(store.read()).toMatchObject({ status: 'empty', volume: null, caseId: null, generation: 2 });
  });

  it('opens a second case asked for while the first loads after the first, ending with only the second', async () => {
    const { store, engine, opener } = setup();
    const release = engine.holdBuild();
    const first = opener.openFiles(series('A', 3));
    await vi.waitFor(() => expect(engine.calls).toContain('buildVolume'));
    const second = opener.openFiles(series('B', 3));
    release();
    await Promise.all([first, second]);
    expect(store.read().volume?.seriesUid).toBe('B');
    expect(engine.calls.filter((call) => call === 'reset')).toHaveLength(2);
    expect(store.read().generation).toBe(2);
  });

  it("shows the engine's message and returns to empty when the volume can't be built", async () => {
    const { store, engine, opener } = setup();
    engine.failBuild('The file is malformed: two slices share one position.');
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({
      status: 'empty', progress: '', volume: null, error: 'The file is malformed: two slices share one position.',
    });
  });

  it("refuses DICOM files on a case from the patient's record", async () => {
    const { store, engine, opening } = setup();
    await createFileOpener({ ...opening, mode: { kind: 'record', patient: 'p', series: null } }).openFiles(series('A', 2));
    expect(store.read()).toMatchObject({ status: 'empty', error: RECORD_CASE_REFUSES_DICOM });
    expect(engine.calls).toEqual([]);
  });

  it('says there is nothing to open when no file is DICOM', async () => {
    const { store, engine, opener } = setup();
    const files = ['a.txt', 'b.txt', 'c.txt', 'd.txt'].map((name) => new File(['x'], name));
    await opener.openFiles(files);
    expect(store.read().error).toBe('Nothing to open in a.txt, b.txt, c.txt….');
    expect(engine.calls).toEqual([]);
  });
});

describe('half resolution', () => {
  const big = { seriesUid: 'A', rows: 1024, cols: 1024, frames: 1 };

  it('asks before opening a scan that only fits at half resolution, then opens it reduced', async () => {
    const { store, engine, opener, askHalfResolution } = setup();
    engine.header = () => ({ ...big, frames: 1100 });
    await opener.openFiles(series('A', 2));
    expect(askHalfResolution).toHaveBeenCalledOnce();
    expect(engine.calls).toContain('dicomBin 2');
    expect(store.read().volume?.reduced).toBe(2);
  });

  it('opens nothing when the user declines', async () => {
    const { store, engine, opener, askHalfResolution } = setup();
    askHalfResolution.mockResolvedValue(false);
    engine.header = () => ({ ...big, frames: 1100 });
    await opener.openFiles(series('A', 2));
    expect(engine.calls).toEqual(['dicomHeaders']);
    expect(store.read()).toMatchObject({ status: 'empty', progress: '' });
  });

  it('refuses a scan too large even at half resolution without asking', async () => {
    const { store, opener, engine, askHalfResolution } = setup();
    engine.header = () => ({ ...big, frames: 5000 });
    await opener.openFiles(series('A', 2));
    expect(askHalfResolution).not.toHaveBeenCalled();
    expect(store.read().error).toBe(TOO_LARGE);
  });

  it('retries at half resolution when the engine runs out of memory, and gives up after a second time', async () => {
    const { store, engine, opener, askHalfResolution } = setup();
    engine.failBuild('Not supported yet: a volume larger than the memory available.');
    await opener.openFiles(series('A', 2));
    expect(askHalfResolution).toHaveBeenCalledOnce();
    expect(store.read()).toMatchObject({ status: 'ready', error: null });
    expect(store.read().volume?.reduced).toBe(2);

    engine.failBuild('Not enough memory to open this file.', 2);
    await opener.openFiles(series('B', 2));
    expect(store.read()).toMatchObject({ status: 'empty', volume: null, error: TOO_LARGE });
  });
});

describe("a case's kept plan", () => {
  it('opens the case with a new plan, saying why, when the kept one cannot be read', async () => {
    const { store, keeper, opener } = setup();
    await opener.openFiles(series('A', 2));
    const id = store.read().caseId as string;
    await keeper.writePlan(id, { version: 3 }, 1);
    store.update({ implants: [anImplant('unsaved')] });
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({
      status: 'ready', implants: [],
      error: "This case's saved plan can't be read by this version (the plan's version (saved by a newer Veltrane?) is not valid): a new plan is open.",
    });
  });
});

describe('autosave around opening', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function withAutosave() {
    const context = setup();
    createAutosave({ ...context.opening, page: new EventTarget() }).startAutosave();
    return context;
  }

  it("a failed open never writes the emptied plan over the previous case's plan", async () => {
    const { store, engine, keeper, opener } = withAutosave();
    await opener.openFiles(series('A', 2));
    const caseA = store.read().caseId as string;
    store.update({ implants: [anImplant('i1')] });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(keeper.row(caseA)?.plan?.implants).toEqual([anImplant('i1')]);

    engine.failBuild('This file ends early; it may be damaged or still copying.');
    await opener.openFiles(series('B', 2));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 3);
    expect(store.read()).toMatchObject({ status: 'empty', implants: [] });
    expect(keeper.row(caseA)?.plan?.implants).toEqual([anImplant('i1')]);
  });

  it("opening another case first writes the previous case's edits still waiting in the debounce", async () => {
    const { store, keeper, opener } = withAutosave();
    await opener.openFiles(series('A', 2));
    const caseA = store.read().caseId as string;
    store.update({ implants: [anImplant('late')] });
    await opener.openFiles(series('B', 2));
    expect(keeper.row(caseA)?.plan?.implants).toEqual([anImplant('late')]);
  });

  it('reopening a case redoes its VOI Settings edits in order before the bone surface, keeping those that could be', async () => {
    const { store, engine, opener } = withAutosave();
    await opener.openFiles(series('A', 2));
    const ops = [{ kind: 'flipZ' }, { kind: 'rotate90', axis: 2, plus: true }];
    store.update((state) => ({ volume: { ...state.volume!, edits: { ...state.volume!.edits, ops } } }));
    await opener.openFiles(series('B', 2));
    expect(store.read().volume?.edits.ops).toEqual([]);
    const progress: string[] = [];
    store.subscribe((state, previous) => {
      if (state.progress !== previous.progress) progress.push(state.progress);
    });
    engine.calls.length = 0;
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({ status: 'ready', error: null, volume: { edits: { ops } } });
    expect(engine.calls.filter((call) => !call.startsWith('addDicom'))).toEqual([
      'dicomHeaders', 'reset', 'buildVolume', 'editVolume flipZ', 'editVolume rotate90', 'isosurface 600 2',
    ]);
    expect(progress).toContain(REDOING_EDITS);

    engine.editFailure = { kind: 'rotate90', message: 'Not enough memory.' };
    await opener.openFiles(series('B', 2));
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({
      status: 'ready', volume: { edits: { ops: [ops[0]] } },
      error: 'Only 1 of the 2 VOI Settings edits could be redone (Not enough memory).',
    });
  });

  it('reopening a case brings its plan back', async () => {
    const { store, engine, opener } = withAutosave();
    await opener.openFiles(series('A', 2));
    store.update({ implants: [anImplant('kept')], arch: 'maxilla', boneIso: 450 });
    await opener.openFiles(series('B', 2));
    store.update({ arch: 'mandible' });
    await opener.openFiles(series('A', 2));
    expect(store.read()).toMatchObject({ implants: [anImplant('kept')], arch: 'maxilla', boneIso: 450, status: 'ready' });
    expect(engine.calls.filter((call) => call.startsWith('isosurface'))).toEqual([
      'isosurface 600 2', 'isosurface 600 2', 'isosurface 450 2',
    ]);
  });
});
