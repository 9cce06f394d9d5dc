import { describe, expect, it } from 'vitest';
import { madeFileName, sha256Hex } from '../../plan/made-files';
import type { IntakeFile } from '../../planning/intake';
import { scanFilesOf, scanSources } from '../load-meshes';
import { guessKind, scanObjectOf, typeFor } from '../scan-objects';
import { textureOf } from '../textures';
import { IDENTITY, fileAt, loose } from './scan-fixtures';

describe("a scan's jaw and object name", () => {
  it.each([
    ['Oberkiefer.stl', 'upper'], ['MAXILLA_scan.ply', 'upper'], ['arcata superiore.obj', 'upper'],
    ['Unterkiefer.stl', 'lower'], ['mandibular.stl', 'lower'], ['LowerJaw.stl', 'lower'],
    ['Bite.stl', 'bite'], ['totale.ply', 'bite'], ['buccal scan.stl', 'bite'], ['occlusion.stl', 'bite'],
    ['upper and lower.stl', 'upper'], ['lower bite.stl', 'lower'], ['face.obj', 'other'],
  ])('%s is %s', (name, kind) => {
    expect(guessKind(name)).toBe(kind);
  });

  it.each([
    ['upper', 'maxilla', 'Anatomy'], ['upper', 'mandible', 'Antagonist'], ['lower', 'mandible', 'Anatomy'],
    ['lower', 'maxilla', 'Antagonist'], ['bite', 'maxilla', undefined], ['other', 'mandible', undefined],
  ] as const)('a %s scan while planning the %s is %s', (kind, jaw, type) => {
    expect(typeFor(kind, jaw)).toBe(type);
  });

  it('recognises a segmentation result by the check number of its content, placed where it was made', async () => {
    const mesh = { positions: new Float32Array(9), normals: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) };
    const digest = await sha256Hex(new TextEncoder().encode('mesh bytes'));
    const made = scanObjectOf({ source: madeFileName('Mandible', digest), digest, meshId: 3, mesh, texture: [] }, 'maxilla');
    expect(made).toMatchObject({ kind: 'other', segment: true, type: 'Bone Surface', matrix: IDENTITY });
    const renamed = scanObjectOf({ source: madeFileName('Mandible', 'ffffffff'), digest, meshId: 3, mesh, texture: [] }, 'maxilla');
    expect(renamed).toMatchObject({ kind: 'lower', matrix: null });
    expect(renamed.segment).toBeUndefined();
  });
});

describe("a scan's texture", () => {
  const zip = new File([], 'scans.zip');
  const inZip = (name: string, text: string): IntakeFile => ({ name, file: fileAt(name, text), holder: zip });

  it('is the image a PLY names in its header, found by name without folders or letter case', async () => {
    const ply = loose('upper.ply', 'ply\nformat ascii 1.0\nComment TextureFile textures\\Upper Texture.PNG\nend_header\n');
    const image = loose('other/upper texture.png', 'png');
    expect(await textureOf(ply, [loose('x.png', 'x'), image])).toEqual({ image, material: null });
  });

  it("is the image named by the last word of the map_Kd line in an OBJ's material library", async () => {
    const obj = loose('lower.obj', '# scanner\nmtllib lower.mtl\nv 0 0 0\n');
    const material = loose('lower.mtl', 'newmtl a\nmap_Kd -bm 1 lower_tex.jpg\n');
    const image = loose('lower_tex.jpg', 'jpg');
    expect(await textureOf(obj, [image, material])).toEqual({ image, material });
  });

  it('prefers the image in the same zip as the mesh, and is none when nothing is named or found', async () => {
    const ply = inZip('a/scan.ply', 'ply\ncomment TextureFile tex.png\nend_header\n');
    const mine = inZip('a/tex.png', 'png');
    expect((await textureOf(ply, [loose('tex.png', 'png'), mine]))?.image).toBe(mine);
    expect(await textureOf(ply, [])).toBeNull();
    expect(await textureOf(loose('scan.stl', 'solid'), [mine])).toBeNull();
  });

  it('keeps with the case the loose files a scan uses and the zips that held them', async () => {
    const ply = loose('upper.ply', 'ply\ncomment TextureFile tex.png\nend_header\n');
    const image = loose('tex.png', 'png');
    const zipped = inZip('b/lower.stl', 'solid');
    const files = await scanFilesOf([ply, zipped], [image, loose('unused.png', 'x')]);
    expect(scanSources(files).map((file) => file.name)).toEqual(['upper.ply', 'tex.png', 'scans.zip']);
  });
});
