// Keeps the scans in the 3D view in step with the case store: each shown scan as a mesh where it is placed,
// in its colour (or its vertex colours) and opacity, as a wireframe when asked; the matching wizard's marks
// as small spheres. While a wizard is open, a click on the object matched or on the one it is matched onto
// marks it, a click on the CBCT elsewhere marks the CBCT, and with the painting brush a drag over either
// object paints it. One geometry per mesh, kept while any shown object uses it.

import {
  BufferAttribute, BufferGeometry, type Material, Mesh, MeshStandardMaterial, type Object3D, SphereGeometry,
} from 'three';
import { MARK_DIAMETER, wizardOf, withMark } from '../scans/wizard';
import type { CaseStore } from '../store/case-store';
import type { MeshArrays } from '../store/objects';
import type { SettingsStore } from '../store/settings';
import type { Vec3 } from '../store/state';
import { FROM_MARK_COLOUR, TO_MARK_COLOUR, sceneMarks, shownScans, type ScanLook, type ShownScan } from './scan-looks';
import type { View3d } from './view3d';
import { listenToPointer } from './canvas-pointer';

/** How far the pointer may move between press and release for a click, px. */
const CLICK_SLOP = 4;

export interface Scans3dDeps {
  store: CaseStore;
  settings: SettingsStore;
}

function geometryOf(mesh: MeshArrays): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(mesh.positions, 3));
  if (mesh.normals) geometry.setAttribute('normal', new BufferAttribute(mesh.normals, 3));
  if (mesh.colors) geometry.setAttribute('color', new BufferAttribute(mesh.colors, 4, true));
  geometry.setIndex(new BufferAttribute(mesh.indices, 1));
  if (!mesh.normals) geometry.computeVertexNormals();
  return geometry;
}

/** One material per look for the page's lifetime. */
const materials = new Map<string, Material>();

function materialOf(look: ScanLook): Material {
  const key = JSON.stringify(look);
  let made = materials.get(key);
  if (!made) {
    made = new MeshStandardMaterial({
      color: look.vertexColours ? '#ffffff' : look.colour, vertexColors: look.vertexColours, roughness: 0.6, metalness: 0.05,
      transparent: look.opacity < 1, opacity: look.opacity, wireframe: look.wireframe, depthWrite: look.opacity >= 1,
    });
    materials.set(key, made);
  }
  return made;
}

const markGeometry = new SphereGeometry(MARK_DIAMETER / 2, 16, 12);
const markMaterials = new Map([FROM_MARK_COLOUR, TO_MARK_COLOUR].map((colour) => [colour, new MeshStandardMaterial({ color: colour })]));

/** The geometries in use, one per mesh: those of meshes no longer shown are freed. */
class Geometries {
  private readonly made = new Map<MeshArrays, BufferGeometry>();

  of(mesh: MeshArrays): BufferGeometry {
    let geometry = this.made.get(mesh);
    if (!geometry) this.made.set(mesh, (geometry = geometryOf(mesh)));
    return geometry;
  }

  keepOnly(meshes: ReadonlySet<MeshArrays>): void {
    for (const [mesh, geometry] of this.made) {
      if (meshes.has(mesh)) continue;
      geometry.dispose();
      this.made.delete(mesh);
    }
  }
}

function scanMesh(shown: ShownScan, geometries: Geometries): Mesh {
  const mesh = new Mesh(geometries.of(shown.mesh), materialOf(shown.look));
  mesh.matrixAutoUpdate = false;
  mesh.matrix.fromArray(shown.matrix);
  mesh.userData = { kind: 'scan', id: shown.scan.id };
  return mesh;
}

function markMesh(at: Vec3, colour: string): Mesh {
  const mesh = new Mesh(markGeometry, markMaterials.get(colour));
  mesh.position.set(...at);
  mesh.userData = { kind: 'mark' };
  return mesh;
}

export function connectScans3d(view: View3d, deps: Scans3dDeps): () => void {
  const { store, settings } = deps;
  const geometries = new Geometries();
  let shownKey: unknown[] = [];
  const apply = () => {
    const state = store.read();
    const key = [state.scans, state.meshPoints, settings.settings()];
    if (key.every((value, i) => value === shownKey[i])) return;
    shownKey = key;
    const shown = shownScans(state, settings.settings());
    const objects: Object3D[] = shown.map((scan) => scanMesh(scan, geometries));
    for (const mark of sceneMarks(state)) objects.push(markMesh(mark.at, mark.colour));
    geometries.keepOnly(new Set(shown.map((scan) => scan.mesh)));
    view.setScanObjects(objects);
  };
  const stops = [listenForMarks(view, store), store.subscribe(apply), settings.subscribe(apply)];
  apply();
  return () => {
    for (const stop of stops) stop();
    geometries.keepOnly(new Set());
  };
}

/** The wizard with a mark where the pointer is: on a scan under it, else (for a click) on the CBCT. */
function markAt(view: View3d, store: CaseStore, x: number, y: number, onCbct: boolean) {
  const state = store.read();
  const hit = view.scanAt(x, y);
  if (hit) return withMark(state, hit.object.userData.id as string, hit.point);
  const picked = onCbct ? view.pickAt(x, y) : null;
  return picked ? withMark(state, null, picked) : null;
}

/** Clicks mark the objects or the CBCT; with the brush, a drag over an object paints it instead of turning the view. */
function listenForMarks(view: View3d, store: CaseStore): () => void {
  const canvas = view.canvas;
  let press: { x: number; y: number; painting: boolean } | null = null;
  const local = (event: PointerEvent): [number, number] => {
    const box = canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  };
  const mark = (x: number, y: number, onCbct: boolean) => {
    const marked = markAt(view, store, x, y, onCbct);
    if (marked) store.update({ meshPoints: marked });
    return marked !== null;
  };
  const down = (event: PointerEvent) => {
    const wizard = wizardOf(store.read());
    if (event.button !== 0 || !wizard || view.windowTool) return;
    const [x, y] = local(event);
    const painting = wizard.marking === 'paint' && view.scanAt(x, y) !== null;
    press = { x, y, painting };
    if (!painting) return;
    event.stopImmediatePropagation();
    canvas.setPointerCapture(event.pointerId);
    mark(x, y, false);
  };
  const move = (event: PointerEvent) => {
    if (!press?.painting) return;
    event.stopImmediatePropagation();
    mark(...local(event), false);
  };
  const up = (event: PointerEvent) => {
    const ended = press;
    press = null;
    if (!ended || ended.painting) return;
    const [x, y] = local(event);
    if (Math.hypot(x - ended.x, y - ended.y) <= CLICK_SLOP) mark(x, y, true);
  };
  return listenToPointer(canvas, { down, move, up });
}
