import { zipSync } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TooMuchToHold, kindOf, nothingToOpen, sortFiles, type IntakeFile } from '../intake';
import { findSample, isSampleName, sampleNames } from '../sample-case';
import { dicomFile } from './scripted-engine';

describe('sorting files', () => {
  const text = (name: string, size = 200) => new File([new Uint8Array(size).fill(65)], name);
  it.each([
    ['a bare slice named without extension, marked DICM', dicomFile('I10', 's'), 'dicom'],
    ['a slice named .DCM', text('SLICE.DCM'), 'dicom'],
    ['a slice named .ima', text('x.ima'), 'dicom'],
    ['a licence text', text('LICENSE'), 'other'],
    ['a file too short to carry the mark', text('I1', 131), 'other'],
    ['an upper scan', text('Oberkiefer.STL'), 'mesh'],
    ['a texture', text('scan.png'), 'image'],
    ['a material file', text('scan.mtl'), 'image'],
    ['a zip', text('case.zip'), 'zip'],
  ])('%s', async (_name, file, kind) => {
    expect(await kindOf(file)).toBe(kind);
  });

  it('names at most three files when nothing can be opened', () => {
    const files = ['a', 'b'].map((name) => new File([], name));
    expect(nothingToOpen(files)).toBe('Nothing to open in a, b.');
  });
});

describe('unpacking zips', () => {
  const text = (value: string) => new TextEncoder().encode(value);
  const marked = () => {
    const bytes = new Uint8Array(140);
    bytes.set(text('DICM'), 128);
    return bytes;
  };
  const zipFile = (name: string, entries: Record<string, Uint8Array>) => new File([zipSync(entries) as Uint8Array<ArrayBuffer>], name);
  const names = (files: IntakeFile[]) => files.map((file) => `${file.name}${file.holder ? ` in ${file.holder.name}` : ''}`);

  it('reads meshes, their pictures and slices from zips nested or not, and skips the rest by name', async () => {
    const inner = zipSync({ IM0001: marked(), 'notes.txt': text('n') });
    const outer = zipFile('case.zip', {
      'scans/upper.stl': text('solid'), 'scans/upper.PNG': text('png'), 'scans/upper.mtl': text('m'), 'read me.pdf': text('p'),
      'empty.stl': new Uint8Array(0), 'dicom.zip': inner, 'scans/': new Uint8Array(0),
    });
    const sorted = await sortFiles([outer, new File(['x'], 'alone.png')]);
    expect(names(sorted.meshes)).toEqual(['scans/upper.stl in case.zip']);
    expect(names(sorted.images)).toEqual(['alone.png', 'scans/upper.PNG in case.zip', 'scans/upper.mtl in case.zip']);
    expect(names(sorted.dicom)).toEqual(['dicom.zip/IM0001 in case.zip']);
    expect(await sorted.meshes[0].file.text()).toBe('solid');
    expect(sorted.bytes).toBe(outer.size + 1 + 5 + 3 + 1 + inner.length + 140);
  });

  it('skips the pictures of a zip that holds no mesh', async () => {
    const sorted = await sortFiles([zipFile('photos.zip', { 'a.png': text('png'), 'b.mtl': text('m') })]);
    expect(names(sorted.images)).toEqual(['b.mtl in photos.zip']);
  });

  it('stops before unpacking entries said to come to more than a tab holds', async () => {
    const zip = zipSync({ 'a.stl': text('solid'), 'b.stl': text('solid') }, { level: 0 });
    // Each entry's uncompressed size in the central directory, as a zip bomb would state it.
    const view = new DataView(zip.buffer);
    for (let at = 0; at + 4 <= zip.length; at++) {
      if (view.getUint32(at, true) === 0x02014b50) view.setUint32(at + 24, 0xf0000000, true);
    }
    const failure = await sortFiles([new File([zip], 'big.zip')]).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TooMuchToHold);
    expect((failure as Error).message).toMatch(/^Read and unpacked, these files come to 8\.1 GB, more than Veltrane can hold in one browser tab/);
  });

  it('names a zip it cannot unpack', async () => {
    const damaged = new File([new Uint8Array([0x50, 0x4b, 3, 4, 1, 2, 3])], 'damaged.zip');
    await expect(sortFiles([damaged])).rejects.toThrow(/^damaged\.zip can't be unpacked/);
  });
});

describe('sample list', () => {
  it.each([
    [['I1', 'dicom/I2'], ['I1', 'dicom/I2']],
    [{ files: ['a.dcm'] }, ['a.dcm']],
    [['../secret'], null],
    [['/etc/passwd'], null],
    [['https://elsewhere/x'], null],
    [[], null],
    [{ files: 'a.dcm' }, null],
    [null, null],
  ])('%j', (listing, names) => {
    expect(sampleNames(listing)).toEqual(names);
  });

  it('accepts only names inside the sample folder', () => {
    expect(['a/b', 'a..b'].every(isSampleName)).toBe(true);
    expect(['a/../b', 'a\\b', ''].some(isSampleName)).toBe(false);
  });
});

describe('finding the sample case', () => {
  afterEach(() => vi.unstubAllGlobals());

  const serving = (files: Record<string, string>) =>
    vi.fn(async (url: string) => (url in files ? new Response(files[url]) : new Response('', { status: 404 })));

  it('is not offered when the application carries no list', async () => {
    vi.stubGlobal('fetch', serving({}));
    expect(await findSample('sample/')).toBeNull();
  });

  it('fetches the listed files under the sample folder and names them by their file names', async () => {
    const fetched = serving({ 'sample/files.json': '["dicom/I 1", "I2"]', 'sample/dicom/I%201': 'one', 'sample/I2': 'two' });
    vi.stubGlobal('fetch', fetched);
    const load = await findSample('sample/');
    const files = await load!();
    expect(files.map((file) => file.name)).toEqual(['I 1', 'I2']);
    expect(await files[0].text()).toBe('one');
  });

  it('fails the load, naming the file, when a listed file is missing', async () => {
    vi.stubGlobal('fetch', serving({ 'sample/files.json': '["I1"]' }));
    const load = await findSample('sample/');
    await expect(load!()).rejects.toThrow('I1 answered 404');
  });
});
