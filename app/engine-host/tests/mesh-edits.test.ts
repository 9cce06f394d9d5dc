// The mesh edit requests the object tools use, through the engine host on the real engine.wasm: an open
// box (its top missing) beside a small closed tetrahedron, coloured, read from the PLY file the tools keep edited
// meshes in (which must read back with the same vertices and triangles), then analysed, its border loops
// listed, filled, repaired, split, cleared of the small piece, flipped, simplified, remeshed and freed;
// each answer's numbers decoded as the engine laid them out.
import { describe, expect, it } from 'vitest';
import type { MeshAnalysis } from '../../engine-client/mesh-edits';
import { plyBytes } from '../../meshtools/ply';
import type { MeshEntry, MeshValue } from '../decoders';
import { EngineHost } from '../host';
import { loadSingle, missingBuild, singleBuild } from '../../testing/builds';

const skipReason = missingBuild(singleBuild);

/** A unit box without its top (10 triangles, outward), and a tetrahedron 10 mm away (4 triangles). */
function boxAndTetrahedron(): MeshValue {
  const box = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]];
  const tetra = [[10, 0, 0], [10.5, 0, 0], [10, 0.5, 0], [10, 0, 0.5]];
  const boxFaces = [[0, 2, 1], [0, 3, 2], [0, 1, 5], [0, 5, 4], [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7]];
  const tetraFaces = [[8, 10, 9], [8, 9, 11], [9, 10, 11], [10, 8, 11]];
  return {
    positions: new Float32Array([...box, ...tetra].flat()),
    normals: new Float32Array(36),
    colors: new Uint8Array(Array.from({ length: 48 }, (_, i) => (i % 4 === 3 ? 255 : 20 * i))),
    indices: new Uint32Array([...boxFaces, ...tetraFaces].flat()),
  };
}

const triangles = (entry: MeshEntry) => entry.mesh.indices.length / 3;
const sorted = (numbers: number[]) => [...numbers].sort((a, b) => a - b);

describe.skipIf(skipReason !== '')('mesh edit requests on engine.wasm', () => {
  it('answers every object tool in the layout the host decodes', async () => {
    const host = new EngineHost(() => loadSingle(), { postMessage: () => {} });
    const ask = async <T>(req: Record<string, unknown>): Promise<T> => {
      const { res } = await host.handle(req as { kind: string });
      if (!res.ok) throw new Error(res.error);
      return res.value as T;
    };
    const edit = <T>(fields: Record<string, unknown>) => ask<T>({ kind: 'meshEdit', edit: fields });
    const input = boxAndTetrahedron();

    const added = await ask<{ id: number; mesh: MeshValue }>({ kind: 'addMesh', bytes: plyBytes(input).buffer });
    expect(Array.from(added.mesh.positions)).toEqual(Array.from(input.positions));
    expect(Array.from(added.mesh.indices)).toEqual(Array.from(input.indices));
    expect(Array.from(added.mesh.colors!)).toEqual(Array.from(input.colors!));
    const id = added.id;

    const found = await edit<MeshAnalysis>({ op: 'analyse', id });
    expect(found).toMatchObject({ nonManifoldEdges: [], invertedFaces: [], selfIntersectingFaces: [] });
    // The box's bottom corners and the tetrahedron's corners turn by more than 1.5 rad; the slanted face
    // meets the others at normals 125° apart (a dot product below -0.5).
    expect(found.highCurvatureAreas.map((area) => sorted(area))).toEqual([[0, 1, 2, 3], [8, 9, 10, 11]]);
    expect(found.creasedEdges.map((edge) => sorted(edge))).toEqual(
      expect.arrayContaining([[9, 10], [10, 11], [9, 11]]));
    expect(found.creasedEdges).toHaveLength(3);
    expect(found.smallHoles.map((loop) => sorted(loop))).toEqual([[4, 5, 6, 7]]);
    const loops = await edit<number[][]>({ op: 'holes', id });
    expect(loops.map((loop) => sorted(loop))).toEqual([[4, 5, 6, 7]]);

    for (const kind of ['flat', 'curved', 'round']) {
      const [filled] = await edit<MeshEntry[]>({ op: 'fill', id, loops: [0], kind });
      expect(await edit<number[][]>({ op: 'holes', id: filled.id })).toEqual([]);
    }
    const [repaired] = await edit<MeshEntry[]>({ op: 'repair', id, fix: ['smallHoles', 'invertedOrientation'] });
    expect(await edit<number[][]>({ op: 'holes', id: repaired.id })).toEqual([]);

    const pieces = await edit<MeshEntry[]>({ op: 'split', id });
    expect(pieces.map(triangles)).toEqual([10, 4]);
    const [kept] = await edit<MeshEntry[]>({ op: 'removeIsolated', id, ratio: 50 });
    expect(triangles(kept)).toBe(10);

    const [flipped] = await edit<MeshEntry[]>({ op: 'flip', id });
    expect(Array.from(flipped.mesh.indices.slice(0, 3))).toEqual([0, 1, 2]);
    const [simplified] = await edit<MeshEntry[]>({ op: 'simplify', id: repaired.id, strength: 50 });
    expect(triangles(simplified)).toBeLessThan(triangles(repaired));
    const [remeshed] = await edit<MeshEntry[]>({ op: 'remesh', id });
    expect(triangles(remeshed)).toBeGreaterThan(0);

    await edit({ op: 'free', id });
    await expect(edit({ op: 'analyse', id })).rejects.toThrow('Unknown object.');
    await expect(edit({ op: 'repair', id: repaired.id, fix: ['everything'] })).rejects.toThrow('Unknown repair: everything.');
  });
});

if (skipReason !== '') console.log(`Skipping the mesh edit requests on engine.wasm: ${skipReason}`);
