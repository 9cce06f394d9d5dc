import { describe, expect, it, vi } from 'vitest';
import type { MeshAnalysis } from '../../engine-client/mesh-edits';
import type { MeshEntry, MeshValue } from '../../engine-host/decoders';
import { madeFileName, sha256Hex } from '../../plan/made-files';
import { aScan, openStore } from '../../plan/tests/plan-fixtures';
import { CASE_NOT_KEPT } from '../../planning/plan-versions';
import { memoryShelf } from '../../scans/tests/scan-fixtures';
import type { CaseStore } from '../../store/case-store';
import type { ScanObject } from '../../store/objects';
import { reportFor, fixesOf } from '../analysis';
import {
  analyseScan, FACE_SCAN, NO_HOLES, notKept, nothingRemoved, OBJECT_CHANGED, runMeshTool, stemOf, type MeshTool,
  type MeshToolDeps, type MeshToolEngine,
} from '../commands';
import { plyBytes } from '../ply';

const PLACED = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1];

/** A mesh of `count` triangles side by side. */
function meshOf(count: number): MeshValue {
  const positions = Array.from({ length: count }, (_, i) => [i, 0, 0, i + 1, 0, 0, i, 1, 0]).flat();
  return {
    positions: new Float32Array(positions), normals: new Float32Array(positions.length),
    indices: new Uint32Array(Array.from({ length: 3 * count }, (_, i) => i)),
  };
}

const NO_DEFECTS: MeshAnalysis = {
  nonManifoldEdges: [], invertedFaces: [], selfIntersectingFaces: [], highCurvatureAreas: [], creasedEdges: [], smallHoles: [],
};

/** An engine whose every answer is a new object numbered from 100; `answer` sets triangle counts by op. */
function fakeEngine(counts: Partial<Record<string, number>> = {}) {
  let next = 100;
  const entry = (op: string): MeshEntry => ({ id: next++, mesh: meshOf(counts[op] ?? 2) });
  const calls: string[] = [];
  const engine = {
    calls,
    failure: '',
    loops: [[1, 2, 3], [4, 5, 6]] as number[][],
    async answer<T>(call: string, value: () => T): Promise<T> {
      calls.push(call);
      if (engine.failure) throw new Error(engine.failure);
      return value();
    },
  };
  const edits: MeshToolEngine = {
    analyse: (id) => engine.answer(`analyse ${id}`, () => ({ ...NO_DEFECTS, invertedFaces: [1, 2], smallHoles: [[1, 2, 3]] })),
    holes: (id) => engine.answer(`holes ${id}`, () => engine.loops),
    repair: (id, fix) => engine.answer(`repair ${id} ${fix.join(',')}`, () => entry('repair')),
    remesh: (id) => engine.answer(`remesh ${id}`, () => entry('remesh')),
    simplify: (id, strength) => engine.answer(`simplify ${id} ${strength}`, () => entry('simplify')),
    flipNormals: (id) => engine.answer(`flip ${id}`, () => entry('flip')),
    fillHoles: (id, loops, kind) => engine.answer(`fill ${id} ${loops.join(',')} ${kind}`, () => entry('fill')),
    removeIsolated: (id, ratio) => engine.answer(`removeIsolated ${id} ${ratio}`, () => entry('removeIsolated')),
    split: (id) => engine.answer(`split ${id}`, () => [entry('split'), entry('split'), entry('split')]),
    free: vi.fn(async (id: number) => {
      calls.push(`free ${id}`);
      return null;
    }),
  };
  return Object.assign(engine, { edits });
}

function setUp(scan: Partial<ScanObject> = {}, counts: Partial<Record<string, number>> = {}) {
  const lower = aScan('s', 'scans/lower.stl', { name: 'lower.stl', meshId: 7, mesh: meshOf(4), kind: 'lower', type: 'Anatomy', matrix: PLACED, ...scan });
  const store = openStore({ scans: [lower, aScan('u', 'upper.stl', { meshId: 8 })] });
  const engine = fakeEngine(counts);
  const shelf = memoryShelf();
  const deps: MeshToolDeps = { store, engine: engine.edits, shelf };
  return { store, engine, shelf, deps, lower };
}

const keptNames = (store: CaseStore, shelf: ReturnType<typeof memoryShelf>) =>
  (shelf.kept.get(store.read().caseId as string) ?? []).map((file) => file.name);

describe('object tools replacing the mesh', () => {
  const cases: { tool: MeshTool; label: string; call: string }[] = [
    { tool: { kind: 'repair', fix: ['invertedOrientation', 'smallHoles'] }, label: 'Mesh Repair', call: 'repair 7 invertedOrientation,smallHoles' },
    { tool: { kind: 'remesh' }, label: 'Isotropic Remesh', call: 'remesh 7' },
    { tool: { kind: 'simplify', strength: 30 }, label: 'Simplify Mesh', call: 'simplify 7 30' },
    { tool: { kind: 'flip' }, label: 'Flip Normals', call: 'flip 7' },
    { tool: { kind: 'fill', fill: 'curved' }, label: 'Fill Holes', call: 'fill 7 0,1 curved' },
    { tool: { kind: 'removeIsolated', ratio: 25 }, label: 'Remove Isolated Components', call: 'removeIsolated 7 25' },
  ];

  it.each(cases)('$label: one undo step replacing the engine mesh, kept as a PLY file', async ({ tool, label, call }) => {
    const { store, engine, shelf, deps, lower } = setUp();
    const progress: string[] = [];
    store.subscribe((state, previous) => state.progress !== previous.progress && progress.push(state.progress));
    expect(await runMeshTool(deps, 's', tool)).toBe(true);

    expect(engine.calls).toContain(call);
    const [edited, upper] = store.read().scans;
    const bytes = plyBytes(edited.mesh!);
    const file = madeFileName('lower', await sha256Hex(bytes), 'ply');
    expect(edited).toMatchObject({ id: 's', name: 'lower.stl', meshId: 100, matrix: PLACED, kind: 'lower', type: 'Anatomy', source: file });
    expect(edited.mesh!.indices.length).toBe(6);
    expect(upper.id).toBe('u');
    expect(keptNames(store, shelf)).toEqual([file]);
    expect(store.read().removedSources).toEqual(['scans/lower.stl']);
    expect(store.read()).toMatchObject({ error: null, progress: '' });
    expect(progress).toHaveLength(2);
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: label });

    store.history.undo();
    expect(store.read().scans[0]).toEqual(lower);
    expect(store.read().removedSources).toEqual([]);
    store.history.redo();
    expect(store.read().scans[0]).toEqual(edited);
  });

  it('drops the texture the new mesh no longer uses, its files joining the deleted ones', async () => {
    const { store, deps } = setUp({ texture: ['lower.png'], holder: 'abc' });
    await runMeshTool(deps, 's', { kind: 'flip' });
    const [edited] = store.read().scans;
    expect(edited.texture).toBeUndefined();
    expect(edited.holder).toBeUndefined();
    expect(store.read().removedSources).toEqual(['scans/lower.stl', 'lower.png']);
  });
});

describe('splitting into components', () => {
  it('adds one object per piece named "{name} - Split  {i}", the object staying, in one undo step', async () => {
    const { store, shelf, deps } = setUp();
    expect(await runMeshTool(deps, 's', { kind: 'split' })).toBe(true);
    const scans = store.read().scans;
    expect(scans.map((scan) => scan.name)).toEqual(['lower.stl', 'upper', 'lower.stl - Split  0', 'lower.stl - Split  1', 'lower.stl - Split  2']);
    expect(scans[0].meshId).toBe(7);
    for (const [i, piece] of scans.slice(2).entries()) {
      expect(piece).toMatchObject({ meshId: 100 + i, type: 'Other', kind: 'lower', matrix: PLACED, visible: true });
      expect(piece.source).toBe(madeFileName(`lower.stl - Split  ${i}`, await sha256Hex(plyBytes(piece.mesh!)), 'ply'));
    }
    expect(keptNames(store, shelf)).toEqual(scans.slice(2).map((piece) => piece.source));
    expect(store.read().removedSources).toEqual([]);
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Split Isolated Components' });
    store.history.undo();
    expect(store.read().scans.map((scan) => scan.id)).toEqual(['s', 'u']);
  });
});

describe('object tools that change nothing', () => {
  it.each([
    ['an engine failure', (setup: ReturnType<typeof setUp>) => { setup.engine.failure = 'The object has only one component; therefore, there is nothing to split.'; },
      { kind: 'split' } as MeshTool, 'Split Isolated Components: The object has only one component; therefore, there is nothing to split.'],
    ['no hole to fill', (setup: ReturnType<typeof setUp>) => { setup.engine.loops = []; },
      { kind: 'fill', fill: 'flat' } as MeshTool, `Fill Holes: ${NO_HOLES}`],
    ['no piece small enough', () => {}, { kind: 'removeIsolated', ratio: 0 } as MeshTool, `Remove Isolated Components: ${nothingRemoved(0)}`],
  ])('%s is told under the tool name, with no undo step', async (_, arrange, tool, message) => {
    const setup = setUp({}, { removeIsolated: 4 });
    arrange(setup);
    expect(await runMeshTool(setup.deps, 's', tool)).toBe(false);
    expect(setup.store.read()).toMatchObject({ error: message, progress: '' });
    expect(setup.store.read().scans[0]).toBe(setup.lower);
    expect(setup.store.history.state().undo).toBe(0);
    expect(keptNames(setup.store, setup.shelf)).toEqual([]);
  });

  it('frees the result of an unchanged mesh', async () => {
    const { engine, deps } = setUp({}, { removeIsolated: 4 });
    await runMeshTool(deps, 's', { kind: 'removeIsolated', ratio: 0 });
    expect(engine.edits.free).toHaveBeenCalledWith(100);
  });

  it('refuses face scans and objects without an engine mesh before asking the engine', async () => {
    const face = setUp({ type: 'Face Scan', texture: ['face.jpg'], mesh: { ...meshOf(4), colors: new Uint8Array(48) } });
    expect(await runMeshTool(face.deps, 's', { kind: 'simplify', strength: 30 })).toBe(false);
    expect(face.store.read().error).toBe(`Simplify Mesh: ${FACE_SCAN}`);
    const meshless = setUp({ meshId: undefined });
    expect(await analyseScan(meshless.deps, 's')).toBe(false);
    expect(meshless.store.read().error).toMatch(/^Analyse Mesh: This object has no mesh in this session/);
    expect([...face.engine.calls, ...meshless.engine.calls]).toEqual([]);
  });

  it('leaves a case opened meanwhile alone', async () => {
    const { store, deps, shelf } = setUp();
    const running = runMeshTool(deps, 's', { kind: 'simplify', strength: 50 });
    store.update({ generation: store.read().generation + 1, scans: [], progress: 'Opening…' });
    expect(await running).toBe(false);
    expect(store.read()).toMatchObject({ scans: [], progress: 'Opening…', error: null });
    expect(keptNames(store, shelf)).toEqual([]);
  });

  it('drops the result when the object changed meanwhile (an undo took it away)', async () => {
    const { store, deps, engine } = setUp();
    const running = runMeshTool(deps, 's', { kind: 'remesh' });
    store.update((state) => ({ scans: state.scans.filter((scan) => scan.id !== 's') }));
    expect(await running).toBe(false);
    expect(store.read().error).toBe(`Isotropic Remesh: ${OBJECT_CHANGED}`);
    expect(engine.calls).toContain('free 100');
  });
});

it.each([
  ['the disk is full', memoryShelf('The disk is full.'), 'The disk is full.'],
  ['the case keeps no files', null, CASE_NOT_KEPT],
])('keeps the edited object for this session when its file cannot be kept (%s)', async (_, shelf, reason) => {
  const { store, deps } = setUp();
  expect(await runMeshTool({ ...deps, shelf }, 's', { kind: 'flip' })).toBe(true);
  expect(store.read().scans[0].meshId).toBe(100);
  expect(store.read().error).toBe(notKept(reason));
});

it('remembers the analysis with the mesh analysed, every kind found chosen for repair', async () => {
  const { store, deps } = setUp();
  expect(await analyseScan(deps, 's')).toBe(true);
  const report = reportFor(store.read().scans[0].mesh)!;
  expect(report.found.map(({ kind, count }) => [kind.label, count])).toEqual([['Inverted Orientation', 2], ['Small Holes', 1]]);
  expect(report.holes).toBe(2);
  expect(fixesOf(report)).toEqual(['invertedOrientation', 'smallHoles']);
  await runMeshTool(deps, 's', { kind: 'repair', fix: fixesOf(report) });
  expect(reportFor(store.read().scans[0].mesh)).toBeUndefined();
  store.history.undo();
  expect(reportFor(store.read().scans[0].mesh)).toBe(report);
});

it.each([
  ['lower.stl', 'lower'], ['Scan.PLY', 'Scan'], ['a/b:c?.obj', 'a_b_c_'], ['lower.stl - Split  1', 'lower.stl - Split  1'], ['.stl', 'Object'],
])('names the kept file of %s by the stem %s', (name, stem) => {
  expect(stemOf(name)).toBe(stem);
});
