import { afterEach, describe, expect, it, vi } from 'vitest';
import { kindOf, nothingToOpen } from '../intake';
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
