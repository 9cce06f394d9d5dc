import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { applyPlan } from '../../plan/apply';
import { sha256Hex } from '../../plan/made-files';
import { readPlan } from '../../plan/read';
import { V1_PLAN, openStore } from '../../plan/tests/plan-fixtures';
import type { KeptFile } from '../../store/keeper';
import { loadPlanScans } from '../plan-scans';
import { fakeScanEngine, scanDeps } from './scan-fixtures';

async function kept(name: string, bytes: Uint8Array, aliases: string[] = []): Promise<KeptFile> {
  return { name, aliases, digest: await sha256Hex(bytes), size: bytes.length, blob: new Blob([bytes as Uint8Array<ArrayBuffer>]) };
}

const text = (value: string) => new TextEncoder().encode(value);

describe("reading the scans a plan needs from the case's files", () => {
  it('reads a file kept under another name and the one entry of a kept zip the plan names, and the plan takes them', async () => {
    const zip = await kept('scans.zip', zipSync({ 'jaw/lower.stl': text('mesh 2'), 'jaw/other.stl': text('mesh 3') }));
    const files = [await kept('export/upper.stl', text('mesh 1'), ['upper.stl']), zip, await kept('notes.stl', text('mesh 4'))];
    const store = openStore();
    const deps = scanDeps(store, fakeScanEngine(), { keepFiles: async () => {}, caseFiles: async () => files });
    const plan = readPlan({
      ...V1_PLAN,
      scans: [
        { name: 'Upper', source: 'upper.stl', kind: 'upper', matrix: null, delta: null, visible: true },
        { name: 'Lower', source: 'jaw/lower.stl', holder: zip.digest, kind: 'lower', matrix: null, delta: null, visible: true },
      ],
    }, []);

    const loaded = await loadPlanScans(deps, plan);
    expect(loaded.map((scan) => [scan.source, scan.holder])).toEqual([['upper.stl', undefined], ['jaw/lower.stl', zip.digest]]);
    expect(deps.engine.calls).toEqual(['addMesh mesh 1', 'addMesh mesh 2']);
    applyPlan(store, plan, true, loaded);
    expect(store.read().scans.map((scan) => [scan.name, scan.meshId])).toEqual([['Upper', 0], ['Lower', 1]]);
    expect(store.read().progress).toBe('');
  });

  it('reads nothing for scans already open', async () => {
    const store = openStore();
    const deps = scanDeps(store);
    const plan = readPlan(V1_PLAN, []);
    store.update({ scans: [{ id: 'u', name: 'Upper', source: 'upper.stl', matrix: null }] });
    expect(await loadPlanScans(deps, plan)).toEqual([]);
    expect(deps.shelf!.caseFiles).not.toHaveBeenCalled();
  });
});
