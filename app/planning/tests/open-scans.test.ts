import { zipSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';
import { libraryKeeper } from '../../library/library-keeper';
import { aPlan, setup as libraryOnMemory } from '../../library/tests/library-fixtures';
import { madeFileName, sha256Hex } from '../../plan/made-files';
import { planCodec } from '../../plan/codec';
import { fakeScanEngine, fileAt, quarterTurn, quarterTurnMatrix } from '../../scans/tests/scan-fixtures';
import { createCaseStore } from '../../store/case-store';
import type { AppMode } from '../../store/mode';
import { defaultSettings } from '../../store/settings';
import { createFileOpener, SCANS_NEED_A_CASE } from '../open-files';
import { dicomFile, scriptedEngine } from './scripted-engine';

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

function setup() {
  const store = createCaseStore();
  const scans = fakeScanEngine();
  const { library } = libraryOnMemory();
  const opener = createFileOpener({
    mode: { kind: 'local' } as AppMode, store, engine: scriptedEngine(), keeper: libraryKeeper(library), codec: planCodec,
    settings: defaultSettings, askHalfResolution: vi.fn(async () => true),
    scans: { reader: { engine: scans, decodeTexture: async () => null, sha256: sha256Hex }, engine: scans, shelf: library },
  });
  return { store, scans, library, opener };
}

const slices = (folder: string) => [0, 1, 2].map((i) => new File([dicomFile('', 'A'), String(i)], `${folder}/I${i}`));

const keptNames = async (library: ReturnType<typeof setup>['library'], id: string) =>
  (await library.caseFiles(id)).map((file) => file.name).sort();

describe('opening a case with its scans', () => {
  it('opens the CBCT dropped with scans, keeps the scans with the case, reads them and matches them', async () => {
    const { store, scans, library, opener } = setup();
    scans.registered.set(0, quarterTurn([1, 1, 1])).set(1, quarterTurn([2, 2, 2]));
    await opener.openFiles([...slices('Jane'), fileAt('Jane/upper.stl', 'mesh 1'), fileAt('Jane/lower.stl', 'mesh 2')]);
    const state = store.read();
    expect(state).toMatchObject({ status: 'ready', progress: '', error: null });
    expect(state.scans.map((scan) => [scan.source, scan.kind, scan.matrix])).toEqual([
      ['Jane/upper.stl', 'upper', quarterTurnMatrix([1, 1, 1])], ['Jane/lower.stl', 'lower', quarterTurnMatrix([2, 2, 2])],
    ]);
    expect(await keptNames(library, state.caseId as string)).toEqual(['Jane/I0', 'Jane/I1', 'Jane/I2', 'Jane/lower.stl', 'Jane/upper.stl']);
    expect(store.history.state().undoLabel).toBe('Match to the CBCT');
  });

  it('opens a zip holding the slices and a scan, keeping the zip as the case\'s one file', async () => {
    const { store, scans, library, opener } = setup();
    scans.registered.set(0, quarterTurn([1, 1, 1]));
    const slice = async (i: number) => new Uint8Array(await new Blob([dicomFile('', 'A'), String(i)]).arrayBuffer());
    const bytes = zipSync({ 'case/I0': await slice(0), 'case/I1': await slice(1), 'case/scans/upper.stl': new TextEncoder().encode('mesh 1') });
    await opener.openFiles([fileAt('case.zip', bytes)]);
    const state = store.read();
    expect(state).toMatchObject({ status: 'ready', error: null });
    expect(state.scans[0]).toMatchObject({ source: 'case/scans/upper.stl', holder: await sha256Hex(bytes), kind: 'upper' });
    expect(await keptNames(library, state.caseId as string)).toEqual(['case.zip']);
  });

  it("puts the plan's scans back on the meshes kept with the case, and leaves out what the plan no longer uses", async () => {
    const { store, scans, library, opener } = setup();
    await opener.openFiles(slices('Jane'));
    const id = store.read().caseId as string;
    const made = new TextEncoder().encode('mesh 9');
    const madeName = madeFileName('Maxilla', await sha256Hex(made));
    await library.keepFiles(id, [fileAt('scans/upper.stl', 'mesh 1'), fileAt('scans/old.stl', 'mesh 3'), fileAt(madeName, made)]);
    await library.writePlan(id, aPlan({
      arch: 'maxilla',
      scans: [{ name: 'Upper jaw', source: 'scans/upper.stl', kind: 'upper', matrix: quarterTurnMatrix([5, 0, 0]), delta: 0.2, visible: true }],
      removed: ['scans/old.stl'],
    }), 10);
    scans.calls.length = 0;

    await opener.openFiles(slices('Jane'));
    expect(store.read().scans.map((scan) => [scan.name, scan.matrix])).toEqual([['Upper jaw', quarterTurnMatrix([5, 0, 0])]]);
    expect(scans.calls).toEqual(['addMesh mesh 1', 'addMesh mesh 3']);
    expect(store.read()).toMatchObject({ status: 'ready', error: null, removedSources: ['scans/old.stl'] });
  });

  it('reads a segmentation result brought in without a plan, placed where it was made and not matched', async () => {
    const { store, scans, opener } = setup();
    const made = new TextEncoder().encode('mesh 9');
    await opener.openFiles([...slices('Jane'), fileAt(madeFileName('Mandible', await sha256Hex(made)), made)]);
    expect(store.read().scans[0]).toMatchObject({ segment: true, type: 'Bone Surface', matrix: IDENTITY });
    expect(scans.calls.some((call) => call.startsWith('register'))).toBe(false);
  });
});

describe('scans brought in alone', () => {
  it('are added to the case open when they came', async () => {
    const { store, scans, opener } = setup();
    await opener.openFiles(slices('Jane'));
    scans.registered.set(0, quarterTurn([3, 3, 3]));
    await opener.openFiles([fileAt('Unterkiefer.stl', 'mesh 4')]);
    expect(store.read().scans).toMatchObject([{ name: 'Unterkiefer.stl', kind: 'lower', type: 'Anatomy', matrix: quarterTurnMatrix([3, 3, 3]) }]);
  });

  it('wait for the case before them to open, and are not added once another case took its place', async () => {
    const { store, opener } = setup();
    await opener.openFiles(slices('Jane'));
    const other = opener.openFiles(slices('Joe'));
    const late = opener.openFiles([fileAt('upper.stl', 'mesh 1')]);
    await Promise.all([other, late]);
    expect(store.read().scans).toEqual([]);
    expect(store.read().error).toBe('Not added, another case opened first: upper.stl.');
  });

  it('need a case to go to; pictures alone are nothing to open', async () => {
    const { store, opener } = setup();
    await opener.openFiles([fileAt('upper.stl', 'mesh 1')]);
    expect(store.read().error).toBe(SCANS_NEED_A_CASE);
    store.update({ error: null });
    await opener.openFiles([fileAt('texture.png', 'png')]);
    expect(store.read().error).toBe('Nothing to open in texture.png.');
  });
});
