// Files dropped on the window: folders are walked recursively and every file keeps its path.

import { rememberPath } from '../store/file-paths';

type Entry = FileSystemEntry;

const isFile = (entry: Entry): entry is FileSystemFileEntry => entry.isFile;
const isFolder = (entry: Entry): entry is FileSystemDirectoryEntry => entry.isDirectory;

function fileOf(entry: FileSystemFileEntry): Promise<File> {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

/** All entries of a folder: the reader answers in batches until it answers an empty one. */
async function entriesOf(folder: FileSystemDirectoryEntry): Promise<Entry[]> {
  const reader = folder.createReader();
  const entries: Entry[] = [];
  for (;;) {
    const batch = await new Promise<Entry[]>((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return entries;
    entries.push(...batch);
  }
}

async function walk(entry: Entry, into: File[]): Promise<void> {
  if (isFile(entry)) {
    const file = await fileOf(entry);
    rememberPath(file, entry.fullPath.replace(/^\//, ''));
    into.push(file);
  } else if (isFolder(entry)) {
    for (const child of await entriesOf(entry)) await walk(child, into);
  }
}

/** The files of a drop, folders walked; a drop without entries gives its plain file list. */
export async function droppedFiles(data: DataTransfer): Promise<File[]> {
  const entries = [...data.items]
    .map((item) => (item.kind === 'file' ? item.webkitGetAsEntry() : null))
    .filter((entry): entry is Entry => entry !== null);
  if (entries.length === 0) return [...data.files];
  const files: File[] = [];
  for (const entry of entries) await walk(entry, files);
  return files;
}
