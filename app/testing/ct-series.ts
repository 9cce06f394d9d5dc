// A small CT series made for the engine tests: one DICOM Part 10 file per axial slice (explicit VR little
// endian, signed 16-bit grey values that are the HU themselves), on a regular grid with the patient axes.

import type { Vec3 } from '../store/objects';

export interface SeriesGrid {
  dims: Vec3;
  /** mm. */
  spacing: Vec3;
  /** The centre of voxel 0, patient mm. */
  origin: Vec3;
}

const LONG_LENGTH_VRS = new Set(['OB', 'OW', 'SQ', 'UN', 'UT']);

class Writer {
  readonly parts: Uint8Array[] = [];

  element(group: number, element: number, vr: string, value: Uint8Array): void {
    const long = LONG_LENGTH_VRS.has(vr);
    const head = new DataView(new ArrayBuffer(long ? 12 : 8));
    head.setUint16(0, group, true);
    head.setUint16(2, element, true);
    head.setUint8(4, vr.charCodeAt(0));
    head.setUint8(5, vr.charCodeAt(1));
    if (long) head.setUint32(8, value.byteLength, true);
    else head.setUint16(6, value.byteLength, true);
    this.parts.push(new Uint8Array(head.buffer), value);
  }

  text(group: number, element: number, vr: string, value: string): void {
    const padded = value.length % 2 ? value + (vr === 'UI' ? '\0' : ' ') : value;
    this.element(group, element, vr, new TextEncoder().encode(padded));
  }

  u16(group: number, element: number, value: number): void {
    this.element(group, element, 'US', new Uint8Array(new Uint16Array([value]).buffer));
  }

  bytes(): Uint8Array {
    const out = new Uint8Array(this.parts.reduce((sum, part) => sum + part.byteLength, 0));
    let at = 0;
    for (const part of this.parts) {
      out.set(part, at);
      at += part.byteLength;
    }
    return out;
  }
}

const CT_STORAGE = '1.2.840.10008.5.1.4.1.1.2';
const EXPLICIT_LITTLE = '1.2.840.10008.1.2.1';
const ROOT = '1.2.826.0.1.3680043.10.1234';

function slice(grid: SeriesGrid, z: number, hu: (x: number, y: number, z: number) => number): Uint8Array {
  const [nx, ny] = grid.dims;
  const instance = `${ROOT}.3.${z + 1}`;
  const meta = new Writer();
  meta.element(0x0002, 0x0001, 'OB', new Uint8Array([0, 1]));
  meta.text(0x0002, 0x0002, 'UI', CT_STORAGE);
  meta.text(0x0002, 0x0003, 'UI', instance);
  meta.text(0x0002, 0x0010, 'UI', EXPLICIT_LITTLE);
  const metaBytes = meta.bytes();
  const file = new Writer();
  file.parts.push(new Uint8Array(128), new TextEncoder().encode('DICM'));
  file.element(0x0002, 0x0000, 'UL', new Uint8Array(new Uint32Array([metaBytes.byteLength]).buffer));
  file.parts.push(metaBytes);
  file.text(0x0008, 0x0016, 'UI', CT_STORAGE);
  file.text(0x0008, 0x0018, 'UI', instance);
  file.text(0x0008, 0x0060, 'CS', 'CT');
  file.text(0x0010, 0x0010, 'PN', 'Test^Block');
  file.text(0x0018, 0x0050, 'DS', String(grid.spacing[2]));
  file.text(0x0020, 0x000d, 'UI', `${ROOT}.1`);
  file.text(0x0020, 0x000e, 'UI', `${ROOT}.2`);
  file.text(0x0020, 0x0013, 'IS', String(z + 1));
  file.text(0x0020, 0x0032, 'DS', [grid.origin[0], grid.origin[1], grid.origin[2] + z * grid.spacing[2]].join('\\'));
  file.text(0x0020, 0x0037, 'DS', '1\\0\\0\\0\\1\\0');
  file.u16(0x0028, 0x0002, 1);
  file.text(0x0028, 0x0004, 'CS', 'MONOCHROME2');
  file.u16(0x0028, 0x0010, ny);
  file.u16(0x0028, 0x0011, nx);
  file.text(0x0028, 0x0030, 'DS', `${grid.spacing[1]}\\${grid.spacing[0]}`);
  file.u16(0x0028, 0x0100, 16);
  file.u16(0x0028, 0x0101, 16);
  file.u16(0x0028, 0x0102, 15);
  file.u16(0x0028, 0x0103, 1);
  file.text(0x0028, 0x1052, 'DS', '0');
  file.text(0x0028, 0x1053, 'DS', '1');
  const pixels = new Int16Array(nx * ny);
  for (let y = 0; y < ny; y++) for (let x = 0; x < nx; x++) pixels[y * nx + x] = hu(x, y, z);
  file.element(0x7fe0, 0x0010, 'OW', new Uint8Array(pixels.buffer));
  return file.bytes();
}

/** The series' files, lowest slice first; `hu` gives each voxel's value by its indexes. */
export function ctSeries(grid: SeriesGrid, hu: (x: number, y: number, z: number) => number): Uint8Array[] {
  return Array.from({ length: grid.dims[2] }, (_, z) => slice(grid, z, hu));
}
