// Builders of engine answers in their binary layouts, for decoder and host tests.

export interface TestMesh {
  positions: number[];
  normals: number[];
  indices: number[];
  colors?: number[];
}

class Bytes {
  private readonly parts: Uint8Array[] = [];

  u32(...values: number[]): this {
    this.parts.push(new Uint8Array(Uint32Array.from(values).buffer));
    return this;
  }

  f32(...values: number[]): this {
    this.parts.push(new Uint8Array(Float32Array.from(values).buffer));
    return this;
  }

  f64(...values: number[]): this {
    this.parts.push(new Uint8Array(Float64Array.from(values).buffer));
    return this;
  }

  raw(values: ArrayLike<number>): this {
    this.parts.push(Uint8Array.from(values));
    return this;
  }

  done(): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(this.parts.reduce((sum, part) => sum + part.byteLength, 0));
    let at = 0;
    for (const part of this.parts) {
      out.set(part, at);
      at += part.byteLength;
    }
    return out;
  }
}

export function answer(): Bytes {
  return new Bytes();
}

/** A mesh result. */
export function meshAnswer(mesh: TestMesh): Uint8Array<ArrayBuffer> {
  const out = answer().u32(mesh.positions.length / 3, mesh.indices.length, mesh.colors ? 1 : 0)
    .f32(...mesh.positions).f32(...mesh.normals).u32(...mesh.indices);
  if (mesh.colors) out.raw(mesh.colors);
  return out.done();
}

/** A mesh-list answer of (id, mesh) entries followed by a trailer. */
export function meshListAnswer(entries: [number, TestMesh][], trailer: Uint8Array = new Uint8Array()): Uint8Array<ArrayBuffer> {
  const out = answer().u32(entries.length);
  for (const [id, mesh] of entries) {
    const one = meshAnswer(mesh);
    out.u32(id, one.byteLength).raw(one);
  }
  return out.raw(trailer).done();
}

export const triangle: TestMesh = {
  positions: [0, 0, 0, 1, 0, 0, 0, 1, 0],
  normals: [0, 0, 1, 0, 0, 1, 0, 0, 1],
  indices: [0, 1, 2],
};

export const colouredTriangle: TestMesh = { ...triangle, colors: [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128] };
