// The Data Import step's "Kept with this case": the meshes kept with the open case (loose, or inside a kept
// zip) that no object was read from, and the files to import the chosen ones from.

import { zipEntryNames } from '../plan/zip';
import { sortFiles } from '../planning/intake';
import { isMeshName, isZipName } from '../planning/zip-intake';
import { keptAsFile, type KeptFile } from '../store/keeper';
import type { ScanObject } from '../store/objects';
import { scanFilesOf, type ScanFile } from './load-meshes';

/** A mesh kept with the case: its name (the path inside its zip for an entry) and the kept file holding it. */
export interface KeptScan {
  name: string;
  kept: KeptFile;
}

async function meshesIn(kept: KeptFile): Promise<string[]> {
  if (isMeshName(kept.name)) return [kept.name];
  if (!isZipName(kept.name)) return [];
  return zipEntryNames(new Uint8Array(await kept.blob.arrayBuffer())).filter(isMeshName);
}

/** The meshes kept with the case that no object uses. */
export async function unusedKeptScans(kept: readonly KeptFile[], scans: readonly ScanObject[]): Promise<KeptScan[]> {
  const used = new Set(scans.map((scan) => scan.source));
  const found: KeptScan[] = [];
  for (const file of kept) {
    const names = file.aliases.some((alias) => used.has(alias)) ? [] : await meshesIn(file);
    found.push(...names.filter((name) => !used.has(name)).map((name) => ({ name, kept: file })));
  }
  return found;
}

/** The chosen kept meshes as scan files, with every kept image at hand for their textures. */
export async function keptScanFiles(chosen: readonly KeptScan[], kept: readonly KeptFile[]): Promise<ScanFile[]> {
  const holders = [...new Set(chosen.map((scan) => scan.kept))];
  const images = kept.filter((file) => /\.(png|jpe?g|mtl)$/i.test(file.name) && !holders.includes(file));
  const sorted = await sortFiles([...holders, ...images].map(keptAsFile));
  const names = new Set(chosen.map((scan) => scan.name));
  return scanFilesOf(sorted.meshes.filter((mesh) => names.has(mesh.name)), sorted.images);
}
