// What the objects of an automatic segmentation look like in the case: their names by the engine's object
// id ("Mandible", "Mandible + Teeth", "Maxilla", "Maxilla + Teeth", "Tooth {FDI}"), their colours (the jaws
// one bone colour, each tooth a hue a golden angle on from the tooth before it), which are shown at first,
// and the binary STL file each is kept with the case as.

import type { MeshValue } from '../engine-host/decoders';
import type { Vec3 } from '../store/objects';
import { cross, normalise, sub } from '../views/vec3';

const JAW_NAMES: Record<number, string> = { 1: 'Mandible', 2: 'Mandible + Teeth', 3: 'Maxilla', 4: 'Maxilla + Teeth' };

/** The colour of the jaw objects. */
export const BONE_COLOUR: Vec3 = [0.66, 0.66, 0.96];

const GOLDEN_ANGLE = 137.508;
const TOOTH_LIGHTNESS = 0.7;
const TOOTH_SATURATION = 0.65;

/** Whether an engine object id is a tooth's FDI number (quadrants 1–4, positions 1–8). */
export function isToothId(id: number): boolean {
  const quadrant = Math.floor(id / 10);
  const position = id % 10;
  return quadrant >= 1 && quadrant <= 4 && position >= 1 && position <= 8;
}

/** The object's name by its engine id; null for an id the segmentation doesn't make. */
export function segmentName(id: number): string | null {
  if (JAW_NAMES[id] !== undefined) return JAW_NAMES[id];
  return isToothId(id) ? `Tooth ${id}` : null;
}

/** The tooth's hue in degrees: the teeth in FDI order, each a golden angle on from the one before. */
export function toothHue(fdi: number): number {
  const order = (Math.floor(fdi / 10) - 1) * 8 + (fdi % 10) - 1;
  return (order * GOLDEN_ANGLE) % 360;
}

/** The RGB (0…1) of a hue at a saturation and lightness. */
export function hslColour(hue: number, saturation: number, lightness: number): Vec3 {
  const reach = saturation * Math.min(lightness, 1 - lightness);
  const channel = (k: number) => {
    const m = (k + hue / 30) % 12;
    return lightness - reach * Math.max(-1, Math.min(m - 3, 9 - m, 1));
  };
  return [channel(0), channel(8), channel(4)];
}

/** The object's colour: the bone colour for the jaws, the tooth's own hue for a tooth. */
export function segmentColour(id: number): Vec3 {
  return isToothId(id) ? hslColour(toothHue(id), TOOTH_SATURATION, TOOTH_LIGHTNESS) : [...BONE_COLOUR];
}

/**
 * Whether the object is shown as it arrives: the bare jaws and the teeth are; "Mandible + Teeth" and
 * "Maxilla + Teeth" would only cover them, so they wait hidden until the user shows them.
 */
export const shownAtFirst = (id: number): boolean => id !== 2 && id !== 4;

const STL_HEADER_BYTES = 80;
const STL_TRIANGLE_BYTES = 50;

/** The mesh as a binary STL: each triangle with its face normal, in the mesh's own winding. */
export function binaryStl(mesh: Pick<MeshValue, 'positions' | 'indices'>): ArrayBuffer {
  const { positions, indices } = mesh;
  const triangles = Math.floor(indices.length / 3);
  const buffer = new ArrayBuffer(STL_HEADER_BYTES + 4 + triangles * STL_TRIANGLE_BYTES);
  const view = new DataView(buffer);
  view.setUint32(STL_HEADER_BYTES, triangles, true);
  const corner = (index: number): Vec3 => [positions[3 * index], positions[3 * index + 1], positions[3 * index + 2]];
  for (let t = 0; t < triangles; t++) {
    const [a, b, c] = [corner(indices[3 * t]), corner(indices[3 * t + 1]), corner(indices[3 * t + 2])];
    const values = [...normalise(cross(sub(b, a), sub(c, a))), ...a, ...b, ...c];
    const at = STL_HEADER_BYTES + 4 + t * STL_TRIANGLE_BYTES;
    values.forEach((value, i) => view.setFloat32(at + 4 * i, value, true));
  }
  return buffer;
}
