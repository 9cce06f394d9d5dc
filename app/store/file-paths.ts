// The path each file of the case came under: the folders of a picked or dropped folder are kept.

const droppedPaths = new WeakMap<File, string>();

/** Keeps the path a dropped file had inside the folder it came in. */
export function rememberPath(file: File, path: string): void {
  droppedPaths.set(file, path);
}

/** The path the file came under (folders kept) or its bare name. */
export const pathOf = (file: File): string => droppedPaths.get(file) ?? (file.webkitRelativePath || file.name);
