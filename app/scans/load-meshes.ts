// Scan files brought in: each mesh with the texture it names among the images brought in with it, the
// files to keep with the case for them, and reading them into the engine one at a time ("Loading
// {name}…"); files the engine can't read are left out and named. Work for a case that is no longer open
// stops silently.

import type { MeshValue } from '../engine-host/decoders';
import type { Texture } from '../engine-client/ops';
import { baseName, broughtIn, type IntakeFile } from '../planning/intake';
import type { CaseStore } from '../store/case-store';
import type { GenerationGuard } from '../store/generation';
import type { LoadedMesh } from './scan-objects';
import { textureOf, type TextureFiles } from './textures';

export const loadingText = (name: string) => `Loading ${name}…`;
export const unreadableMeshes = (names: readonly string[]) => `Couldn't read ${names.join(', ')}: left out.`;

export interface MeshEngine {
  addMesh(bytes: ArrayBuffer, texture?: Texture): Promise<{ id: number; mesh: MeshValue }>;
}

/** What reading scans needs: the engine, an image decoder and a digest of bytes. */
export interface MeshReader {
  engine: MeshEngine;
  decodeTexture(image: Blob): Promise<Texture | null>;
  sha256(bytes: ArrayBuffer | Uint8Array): Promise<string>;
}

/** A mesh file with the files of the texture it names. */
export interface ScanFile {
  mesh: IntakeFile;
  texture: TextureFiles | null;
}

/** Each mesh with its texture among the images. */
export async function scanFilesOf(meshes: readonly IntakeFile[], images: readonly IntakeFile[]): Promise<ScanFile[]> {
  return Promise.all(meshes.map(async (mesh) => ({ mesh, texture: await textureOf(mesh, images) })));
}

/** The files as brought in that hold the scans: meshes and their textures, or the zips they came in. */
export const scanSources = (files: readonly ScanFile[]): File[] =>
  broughtIn(files.flatMap(({ mesh, texture }) => [mesh, ...(texture ? [texture.image] : []), ...(texture?.material ? [texture.material] : [])]));

export interface LoadedMeshes {
  loaded: LoadedMesh[];
  /** File names of the meshes the engine couldn't read. */
  unreadable: string[];
}

/** The decoded texture, or none when it is left out or doesn't decode. */
async function textureFor(reader: MeshReader, files: TextureFiles | null, leftOut: ReadonlySet<string>) {
  const names = files === null ? [] : [files.image.name, ...(files.material ? [files.material.name] : [])];
  if (files === null || names.some((name) => leftOut.has(name))) return { names: [], texture: undefined };
  const texture = await reader.decodeTexture(files.image.file);
  return texture === null ? { names: [], texture: undefined } : { names, texture };
}

/**
 * Reads the meshes into the engine, their textures unless named in `leftOut`; null when another case opened
 * (or this one closed) meanwhile. Each zip's digest is worked out once, for the meshes it held.
 */
export async function loadMeshes(
  store: CaseStore, reader: MeshReader, guard: GenerationGuard, files: readonly ScanFile[], leftOut: ReadonlySet<string> = new Set(),
): Promise<LoadedMeshes | null> {
  const holders = new Map<File, Promise<string>>();
  const holderDigest = (zip: File) => {
    if (!holders.has(zip)) holders.set(zip, zip.arrayBuffer().then((bytes) => reader.sha256(bytes)));
    return holders.get(zip) as Promise<string>;
  };
  const result: LoadedMeshes = { loaded: [], unreadable: [] };
  for (const { mesh: file, texture: textureFiles } of files) {
    store.update({ progress: loadingText(baseName(file.name)) });
    try {
      const bytes = await file.file.arrayBuffer();
      const digest = await reader.sha256(bytes);
      const { names, texture } = await textureFor(reader, textureFiles, leftOut);
      const holder = file.holder === null ? undefined : await holderDigest(file.holder);
      if (!guard.holds()) return null;
      const { id, mesh } = await reader.engine.addMesh(bytes, texture);
      if (!guard.holds()) return null;
      result.loaded.push({ source: file.name, digest, meshId: id, mesh, texture: names, ...(holder ? { holder } : {}) });
    } catch {
      if (!guard.holds()) return null;
      result.unreadable.push(baseName(file.name));
    }
  }
  return result;
}
