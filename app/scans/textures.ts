// A scan's texture: the image a PLY names in its header ("comment TextureFile {name}") or an OBJ names
// through its material library ("mtllib {name}", whose "map_Kd" line ends with the image's name), found
// among the images brought in with it by name (folders and letter case aside), and the image decoded to
// RGBA pixels 2048 wide for the engine.

import type { Texture } from '../engine-client/ops';
import type { IntakeFile } from '../planning/intake';
import { endsWithAny } from '../planning/zip-intake';

export const TEXTURE_WIDTH = 2048;
const PLY_HEADER_BYTES = 64 * 1024;

/** The files that make a mesh's texture: the image, and for an OBJ its material file. */
export interface TextureFiles {
  image: IntakeFile;
  material: IntakeFile | null;
}

/** A name without folders (either slash), in lower case: how texture names are compared. */
const bareName = (name: string) => name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1).toLowerCase();

/** The image of that name among the given ones, one from the mesh's own zip first. */
function named(name: string, among: readonly IntakeFile[], mesh: IntakeFile): IntakeFile | null {
  const wanted = bareName(name.trim());
  const found = among.filter((file) => bareName(file.name) === wanted);
  return found.find((file) => file.holder === mesh.holder) ?? found[0] ?? null;
}

const lineValue = (text: string, pattern: RegExp): string | null => pattern.exec(text)?.[1]?.trim() || null;

async function plyTexture(mesh: IntakeFile, images: readonly IntakeFile[]): Promise<TextureFiles | null> {
  const head = await mesh.file.slice(0, PLY_HEADER_BYTES).text();
  const name = lineValue(head, /^[ \t]*comment[ \t]+texturefile[ \t]+(.+)$/im);
  const image = name === null ? null : named(name, images, mesh);
  return image === null ? null : { image, material: null };
}

async function objTexture(mesh: IntakeFile, images: readonly IntakeFile[]): Promise<TextureFiles | null> {
  const library = lineValue(await mesh.file.text(), /^[ \t]*mtllib[ \t]+(.+)$/m);
  const material = library === null ? null : named(library, images, mesh);
  if (material === null) return null;
  const line = lineValue(await material.file.text(), /^[ \t]*map_Kd[ \t]+(.+)$/im);
  const words = line?.split(/\s+/) ?? [];
  const image = words.length === 0 ? null : named(words[words.length - 1], images, mesh);
  return image === null ? null : { image, material };
}

/** The texture a mesh names among the images given, or null. */
export function textureOf(mesh: IntakeFile, images: readonly IntakeFile[]): Promise<TextureFiles | null> {
  if (endsWithAny(mesh.name, ['.ply'])) return plyTexture(mesh, images);
  if (endsWithAny(mesh.name, ['.obj'])) return objTexture(mesh, images);
  return Promise.resolve(null);
}

/** Decodes an image scaled to 2048 pixels wide as RGBA rows from the top; null when it can't be decoded. */
export async function decodeTexture(image: Blob): Promise<Texture | null> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(image);
  } catch {
    return null;
  }
  const height = Math.max(1, Math.round((bitmap.height * TEXTURE_WIDTH) / Math.max(1, bitmap.width)));
  const canvas = Object.assign(document.createElement('canvas'), { width: TEXTURE_WIDTH, height });
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (ctx === null) return null;
  ctx.imageSmoothingQuality = 'medium';
  ctx.drawImage(bitmap, 0, 0, TEXTURE_WIDTH, height);
  bitmap.close();
  const pixels = ctx.getImageData(0, 0, TEXTURE_WIDTH, height).data;
  return { rgba: new Uint8Array(pixels.buffer), width: TEXTURE_WIDTH, height };
}
