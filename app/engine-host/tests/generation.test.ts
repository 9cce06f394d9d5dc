import { describe, expect, it } from 'vitest';
import { Generation } from '../generation';

describe('the generation counter', () => {
  it('keeps a run current until a newer run or a grid-changing request', () => {
    const generation = new Generation();
    const run = generation.begin();
    for (const kind of ['slice', 'addMesh', 'meshEdit', 'histogram', 'sculptForget']) generation.handling(kind);
    expect(generation.holds(run)).toBe(true);
    const newer = generation.begin();
    expect([generation.holds(run), generation.holds(newer)]).toEqual([false, true]);
  });

  it.each(['reset', 'buildVolume', 'crop', 'flipZ', 'rotate90', 'orient', 'sculpt', 'sculptUndo', 'aiCancel'])(
    '%s supersedes the running work', (kind) => {
      const generation = new Generation();
      const run = generation.begin();
      generation.handling(kind);
      expect(generation.holds(run)).toBe(false);
    });

  it('gives back the exported scan only while its run is current and the identity matches', () => {
    const generation = new Generation();
    const run = generation.begin();
    const info = { identity: 'ab12', dims: [4, 5, 6] as [number, number, number], crc32: 99 };
    generation.exports(run, info);
    expect(generation.installs('ab12')).toEqual(info);
    expect(generation.installs('ab13')).toBeNull();
    generation.handling('crop');
    expect(generation.installs('ab12')).toBeNull();
  });
});
