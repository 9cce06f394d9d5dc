// The sample case the application may carry in sample/: files.json lists its files, fetched and opened
// like any case. Without the list the sample is not offered.

export type SampleLoader = () => Promise<File[]>;

/** Names that stay inside the sample folder: no parent steps, no absolute paths, no addresses. */
export function isSampleName(name: unknown): name is string {
  return typeof name === 'string' && name !== '' && !name.startsWith('/') && !name.includes('\\') &&
    !name.includes(':') && !name.split('/').includes('..');
}

/** The file names of a files.json (a list of names, or an object with one under "files"). */
export function sampleNames(listing: unknown): string[] | null {
  const names = Array.isArray(listing) ? listing : (listing as { files?: unknown } | null)?.files;
  if (!Array.isArray(names) || names.length === 0 || !names.every(isSampleName)) return null;
  return names;
}

async function fetchFile(base: string, name: string): Promise<File> {
  const answer = await fetch(`${base}${name.split('/').map(encodeURIComponent).join('/')}`);
  if (!answer.ok) throw new Error(`${name} answered ${answer.status}`);
  return new File([await answer.blob()], name.split('/').pop() as string);
}

/** A loader for the sample's files, or null when the application carries no sample. */
export async function findSample(base = 'sample/'): Promise<SampleLoader | null> {
  try {
    const answer = await fetch(`${base}files.json`);
    const names = answer.ok ? sampleNames(await answer.json()) : null;
    return names === null ? null : () => Promise.all(names.map((name) => fetchFile(base, name)));
  } catch {
    return null;
  }
}
