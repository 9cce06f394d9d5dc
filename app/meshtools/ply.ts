// Edited meshes as binary little-endian PLY files, the form they are kept in with the case: positions,
// normals and colours when the mesh has them, and the triangles, so that reading the file back gives the
// same vertices in the same order and the same triangles (and so the same mesh content key).

import type { MeshArrays } from '../store/objects';

function header(mesh: MeshArrays, normals: boolean, colours: boolean): string {
  const lines = ['ply', 'format binary_little_endian 1.0', 'comment Veltrane', `element vertex ${mesh.positions.length / 3}`,
    'property float x', 'property float y', 'property float z'];
  if (normals) lines.push('property float nx', 'property float ny', 'property float nz');
  if (colours) lines.push('property uchar red', 'property uchar green', 'property uchar blue', 'property uchar alpha');
  lines.push(`element face ${mesh.indices.length / 3}`, 'property list uchar int vertex_indices', 'end_header', '');
  return lines.join('\n');
}

/** The mesh as a binary PLY file. */
export function plyBytes(mesh: MeshArrays): Uint8Array<ArrayBuffer> {
  const vertices = mesh.positions.length / 3;
  const triangles = mesh.indices.length / 3;
  const normals = mesh.normals !== undefined && mesh.normals.length === mesh.positions.length;
  const colours = mesh.colors !== undefined && mesh.colors.length === 4 * vertices && vertices > 0;
  const head = new TextEncoder().encode(header(mesh, normals, colours));
  const vertexBytes = 12 + (normals ? 12 : 0) + (colours ? 4 : 0);
  const bytes = new Uint8Array(head.length + vertices * vertexBytes + triangles * 13);
  bytes.set(head);
  const view = new DataView(bytes.buffer);
  let at = head.length;
  for (let v = 0; v < vertices; v++) {
    for (let axis = 0; axis < 3; axis++, at += 4) view.setFloat32(at, mesh.positions[3 * v + axis], true);
    if (normals) for (let axis = 0; axis < 3; axis++, at += 4) view.setFloat32(at, mesh.normals![3 * v + axis], true);
    if (colours) for (let channel = 0; channel < 4; channel++, at += 1) view.setUint8(at, mesh.colors![4 * v + channel]);
  }
  for (let t = 0; t < triangles; t++) {
    view.setUint8(at, 3);
    at += 1;
    for (let corner = 0; corner < 3; corner++, at += 4) view.setInt32(at, mesh.indices[3 * t + corner], true);
  }
  return bytes;
}
