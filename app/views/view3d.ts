// The 3D view: a WebGL 2 canvas showing the CT volume by ray casting, composited with the opaque scene
// (the bone surface, the plan's implants and nerves, the scans and the other meshes), turned and zoomed with
// the mouse, with picking of the point and of the plan object or scan under the cursor. The layout places its
// element; `connectView3d`, `connectPlan3d` and `connectScans3d` feed it from the case store.

import {
  BufferAttribute, BufferGeometry, CanvasTexture, DirectionalLight, Group, HemisphereLight, Matrix4, Mesh, MeshStandardMaterial,
  type Object3D, OrthographicCamera, type Plane, Raycaster, Scene, SRGBColorSpace, Vector2, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import type { TransferFunction, Vec3, VolumeDescription } from '../store/state';
import { Compositor } from './compositor';
import { checkedUpload } from './gpu-upload';
import type { Window } from './transfer';
import { type ByteVolume, VolumeObject } from './volume-object';
import { LOOSE_PICK_THRESHOLD, PICK_THRESHOLD } from './volume-probe';
import type { TrimBox, VolumeGeometry } from './volume-space';
import { WindowDrag } from './window-drag';

const CLEAR_COLOUR = 0x222c3f;
const CAMERA_DISTANCE = 2000;
const FRAME_MARGIN = 1.3;
const THUMB_WIDTH = 96;
const THUMB_HEIGHT = 72;

/** What the window tool's drag reads and writes: the current transfer function's window. */
export interface WindowTarget {
  window(): Window | null;
  setWindow(window: Window): void;
}

export interface BoneMesh {
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
}

/** The vertical background gradient behind the scene. */
function backgroundGradient(): CanvasTexture {
  const canvas = document.createElement('canvas');
  canvas.width = 2;
  canvas.height = 256;
  const context = canvas.getContext('2d')!;
  const gradient = context.createLinearGradient(0, 0, 0, 256);
  gradient.addColorStop(0, '#1a2231');
  gradient.addColorStop(0.55, '#2a3a55');
  gradient.addColorStop(1, '#3e5a80');
  context.fillStyle = gradient;
  context.fillRect(0, 0, 2, 256);
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

function boneObject(bone: BoneMesh): Mesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(bone.positions, 3));
  geometry.setAttribute('normal', new BufferAttribute(bone.normals, 3));
  geometry.setIndex(new BufferAttribute(bone.indices, 1));
  return new Mesh(geometry, new MeshStandardMaterial({ color: 0xe8dcc0, roughness: 0.7 }));
}

/** Frees the geometries of an object and everything under it. */
function disposeGeometries(root: Object3D): void {
  root.traverse((object) => {
    if (object instanceof Mesh) object.geometry.dispose();
  });
}

export class View3d {
  readonly element: HTMLElement;
  readonly canvas: HTMLCanvasElement;
  private readonly note: HTMLElement;
  private readonly renderer: WebGLRenderer;
  private readonly scene = new Scene();
  private readonly volumeScene = new Scene();
  private readonly camera = new OrthographicCamera(-1, 1, 1, -1, 1, 4000);
  private readonly controls: OrbitControls;
  private readonly compositor: Compositor;
  private volume: VolumeObject | null = null;
  private bone: Mesh | null = null;
  /** The plan's objects (implants, nerves), made again by their feed whenever they change. */
  private readonly plan = new Group();
  /** The scan objects and the matching wizard's marks, set by their feed. */
  private readonly scans = new Group();
  private tf: TransferFunction | null = null;
  private trim: TrimBox | null = null;
  private section: Plane | null = null;
  private opacity = 1;
  private fast = false;
  private volumeShown = true;
  private frameRequested = 0;
  /** Millimetres the shorter side of the canvas shows at zoom 1. */
  private span = 100;
  private readonly resizeWatch: ResizeObserver;
  private readonly windowDrag = new WindowDrag();
  private windowTarget: WindowTarget | null = null;
  private readonly renderListeners = new Set<() => void>();

  constructor() {
    this.element = Object.assign(document.createElement('section'), { id: 'view-3d', className: 'view-3d' });
    this.canvas = document.createElement('canvas');
    this.note = Object.assign(document.createElement('p'), { className: 'view-3d-note', hidden: true });
    this.element.append(this.canvas, this.note);
    this.renderer = new WebGLRenderer({ canvas: this.canvas, antialias: true, powerPreference: 'high-performance', preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 2));
    this.renderer.setClearColor(CLEAR_COLOUR);
    this.renderer.localClippingEnabled = true;
    this.scene.background = backgroundGradient();
    const light = new DirectionalLight(0xffffff, 2.2);
    this.camera.add(light);
    this.scene.add(this.camera, new HemisphereLight(0xffffff, 0x334155, 0.9), this.plan, this.scans);
    this.compositor = new Compositor(this.renderer);
    this.controls = new OrbitControls(this.camera, this.canvas);
    this.controls.addEventListener('change', () => this.redraw());
    this.controls.addEventListener('start', () => this.setFast(true));
    this.controls.addEventListener('end', () => this.setFast(false));
    this.resizeWatch = new ResizeObserver(() => this.resize());
    this.resizeWatch.observe(this.element);
    this.listenForWindowDrag();
  }

  /** The window tool: while on, a drag on the view changes the window instead of turning the view. */
  setWindowTool(target: WindowTarget | null): void {
    this.windowTarget = target;
    this.controls.enabled = target === null;
    this.windowDrag.end();
  }

  get windowTool(): boolean {
    return this.windowTarget !== null;
  }

  private listenForWindowDrag(): void {
    this.canvas.addEventListener('pointerdown', (event) => {
      if (!this.windowTarget || event.button !== 0) return;
      if (!this.windowDrag.begin(event.clientX, event.clientY, this.windowTarget.window())) return;
      this.canvas.setPointerCapture(event.pointerId);
      this.setFast(true);
    });
    this.canvas.addEventListener('pointermove', (event) => {
      const window = this.windowDrag.move(event.clientX, event.clientY);
      if (window) this.windowTarget?.setWindow(window);
    });
    const end = () => {
      if (!this.windowDrag.active) return;
      this.windowDrag.end();
      this.setFast(false);
    };
    this.canvas.addEventListener('pointerup', end);
    this.canvas.addEventListener('pointercancel', end);
  }

  /** The texture dimensions of the volume shown, or null. */
  get volumeDims(): Vec3 | null {
    return this.volume?.dims ?? null;
  }

  /** The largest 3D texture edge this GPU takes. */
  get maxTextureSize(): number {
    const gl = this.renderer.getContext() as WebGL2RenderingContext;
    return gl.getParameter(gl.MAX_3D_TEXTURE_SIZE) as number;
  }

  /** Shows a sentence under the view (a coarser volume, a failed load), or hides it for ''. */
  setNote(text: string): void {
    this.note.textContent = text;
    this.note.hidden = text === '';
  }

  /** Replaces the volume; the current transfer function, trim, section, opacity and quality go with it. */
  setVolume(description: VolumeGeometry, bytes: ByteVolume | null): void {
    this.clearVolume();
    this.volume = bytes ? this.uploaded(new VolumeObject(description, bytes)) : null;
    if (this.volume) {
      if (this.tf) this.volume.setTf(this.tf);
      this.volume.setTrim(this.trim);
      this.volume.setSection(this.section);
      this.volume.setOpacity(this.opacity);
      this.volume.setQuality(this.fast);
      this.volume.mesh.visible = this.volumeShown;
      this.volumeScene.add(this.volume.mesh);
    }
    this.redraw();
  }

  /** The volume object with its texture on the GPU, or null (and a note saying why) when the GPU refused it. */
  private uploaded(volume: VolumeObject): VolumeObject | null {
    const gl = this.renderer.getContext() as WebGL2RenderingContext;
    const failure = checkedUpload(gl, () => this.renderer.initTexture(volume.volumeTexture));
    if (failure === null) return volume;
    volume.dispose();
    this.setNote(failure);
    return null;
  }

  clearVolume(): void {
    if (!this.volume) return;
    this.volumeScene.remove(this.volume.mesh);
    this.volume.dispose();
    this.volume = null;
    this.redraw();
  }

  setTf(tf: TransferFunction): void {
    this.tf = tf;
    this.volume?.setTf(tf);
    this.redraw();
  }

  setTrim(trim: TrimBox | null): void {
    this.trim = trim;
    this.volume?.setTrim(trim);
    this.redraw();
  }

  /** The section plane in the patient frame (the side n · x + w ≥ 0 stays), or none. */
  setSection(plane: Plane | null): void {
    this.section = plane;
    this.volume?.setSection(plane);
    this.redraw();
  }

  /** Overall volume opacity: 1 − the fade slider's value. */
  setOpacity(opacity: number): void {
    this.opacity = opacity;
    this.volume?.setOpacity(opacity);
    this.redraw();
  }

  setVolumeShown(shown: boolean): void {
    this.volumeShown = shown;
    if (this.volume) this.volume.mesh.visible = shown;
    this.redraw();
  }

  /** Fast mode while the user drags: half-size volume pass with a longer step. */
  setFast(fast: boolean): void {
    if (this.fast === fast) return;
    this.fast = fast;
    this.volume?.setQuality(fast);
    this.redraw();
  }

  setBone(bone: BoneMesh | null): void {
    if (this.bone) {
      this.scene.remove(this.bone);
      this.bone.geometry.dispose();
      (this.bone.material as MeshStandardMaterial).dispose();
    }
    this.bone = bone ? boneObject(bone) : null;
    if (this.bone) this.scene.add(this.bone);
    this.redraw();
  }

  /** Shows these plan objects; the geometries of the ones no longer among them are freed (their materials are the caller's). */
  setPlanObjects(objects: Object3D[]): void {
    const kept = new Set(objects);
    for (const old of this.plan.children.splice(0)) if (!kept.has(old)) disposeGeometries(old);
    if (objects.length > 0) this.plan.add(...objects);
    this.redraw();
  }

  /** Shows these scan objects and marks; their geometries stay the caller's to free. */
  setScanObjects(objects: Object3D[]): void {
    this.scans.clear();
    if (objects.length > 0) this.scans.add(...objects);
    this.redraw();
  }

  /** The scan object (a direct child set by `setScanObjects`, marks aside) drawn at a canvas pixel and the point hit on it. */
  scanAt(x: number, y: number): { object: Object3D; point: Vec3 } | null {
    const raycaster = this.rayAt(x, y);
    this.scans.updateMatrixWorld(true);
    const hit = raycaster.intersectObjects(this.scans.children, true).find((candidate) =>
      candidate.object.userData.kind === 'scan' && (!this.section || this.section.distanceToPoint(candidate.point) >= 0));
    return hit ? { object: hit.object, point: hit.point.toArray() as Vec3 } : null;
  }

  /** The ray from the camera through a canvas pixel. */
  private rayAt(x: number, y: number): Raycaster {
    this.camera.updateMatrixWorld();
    const raycaster = new Raycaster();
    raycaster.setFromCamera(new Vector2((x / this.canvas.clientWidth) * 2 - 1, 1 - (y / this.canvas.clientHeight) * 2), this.camera);
    return raycaster;
  }

  /** The plan object (a direct child set by `setPlanObjects`) drawn at a canvas pixel, or null. */
  planObjectAt(x: number, y: number): Object3D | null {
    this.camera.updateMatrixWorld();
    const raycaster = new Raycaster();
    raycaster.setFromCamera(new Vector2((x / this.canvas.clientWidth) * 2 - 1, 1 - (y / this.canvas.clientHeight) * 2), this.camera);
    const hit = raycaster.intersectObjects(this.plan.children, true)
      .find((candidate) => !this.section || this.section.distanceToPoint(candidate.point) >= 0);
    let object = hit?.object ?? null;
    while (object && object.parent !== this.plan) object = object.parent;
    return object;
  }

  /** The camera's right and up directions in the patient frame, and mm per canvas pixel: a drag in the view plane. */
  screenAxes(): { right: Vec3; up: Vec3; mmPerPixel: number } {
    this.camera.updateMatrixWorld();
    const right = new Vector3().setFromMatrixColumn(this.camera.matrixWorld, 0).normalize();
    const up = new Vector3().setFromMatrixColumn(this.camera.matrixWorld, 1).normalize();
    const mmPerPixel = (this.camera.top - this.camera.bottom) / this.camera.zoom / Math.max(1, this.canvas.clientHeight);
    return { right: right.toArray() as Vec3, up: up.toArray() as Vec3, mmPerPixel };
  }

  /**
   * The camera's view-projection matrix (patient mm to clip space, column by column) and the canvas size in
   * CSS pixels: what places an outline drawn over the view on the volume.
   */
  viewProjection(): { viewProj: number[]; width: number; height: number } {
    this.camera.updateMatrixWorld();
    const matrix = new Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse);
    return { viewProj: [...matrix.elements], width: this.canvas.clientWidth, height: this.canvas.clientHeight };
  }

  /** Fits the box of the voxel centres ± half a voxel, seen from the front (the patient's face). */
  frame(volume: Pick<VolumeDescription, 'dims' | 'spacing' | 'origin' | 'axes'>, margin = FRAME_MARGIN): void {
    const corners: Vector3[] = [];
    for (let corner = 0; corner < 8; corner++) {
      const point = new Vector3(...volume.origin);
      for (let n = 0; n < 3; n++) {
        const index = corner & (1 << n) ? volume.dims[n] - 0.5 : -0.5;
        point.addScaledVector(new Vector3(...volume.axes[n]), index * volume.spacing[n]);
      }
      corners.push(point);
    }
    const min = corners.reduce((a, b) => a.clone().min(b));
    const max = corners.reduce((a, b) => a.clone().max(b));
    const centre = min.clone().add(max).multiplyScalar(0.5);
    const extent = max.clone().sub(min);
    this.camera.up.set(0, 0, 1);
    this.camera.position.copy(centre).add(new Vector3(0, -CAMERA_DISTANCE, 0));
    this.camera.lookAt(centre);
    this.controls.target.copy(centre);
    this.span = Math.max(extent.x, extent.z) * margin;
    this.fitFrustum(this.span);
    this.controls.update();
    this.redraw();
  }

  /** Fits `span` millimetres into the canvas's shorter side. */
  private fitFrustum(span: number): void {
    const aspect = this.canvas.clientWidth / Math.max(1, this.canvas.clientHeight) || 1;
    const halfHeight = aspect >= 1 ? span / 2 : span / 2 / aspect;
    Object.assign(this.camera, { left: -halfHeight * aspect, right: halfHeight * aspect, top: halfHeight, bottom: -halfHeight, zoom: 1 });
    this.camera.updateProjectionMatrix();
  }

  private resize(): void {
    const width = this.element.clientWidth;
    const height = Math.max(1, this.element.clientHeight - (this.note.hidden ? 0 : this.note.offsetHeight));
    if (width === 0) return;
    this.renderer.setSize(width, height);
    this.fitFrustum(this.span);
    this.redraw();
  }

  /** Asks for a frame; several asks before the next animation frame draw once. */
  redraw(): void {
    if (this.frameRequested) return;
    this.frameRequested = requestAnimationFrame(() => {
      this.frameRequested = 0;
      this.renderNow();
    });
  }

  renderNow(): void {
    this.camera.updateMatrixWorld();
    this.compositor.render(this.scene, this.camera, this.volumeShown ? this.volume : null, this.volumeScene, this.fast, this.section);
    for (const listener of [...this.renderListeners]) listener();
  }

  /** Calls `listener` after every frame drawn (overlays follow the camera); answers the function that stops it. */
  onRender(listener: () => void): () => void {
    this.renderListeners.add(listener);
    return () => this.renderListeners.delete(listener);
  }

  /** The canvas pixel (CSS pixels from its top left) where a patient-frame point is drawn. */
  project(point: Vec3): [number, number] {
    this.camera.updateMatrixWorld();
    const ndc = new Vector3(...point).project(this.camera);
    return [((ndc.x + 1) / 2) * this.canvas.clientWidth, ((1 - ndc.y) / 2) * this.canvas.clientHeight];
  }

  /**
   * The patient-frame point under a canvas pixel: the nearer of the volume's first visible point (or a
   * looser hit when `loose`) and the meshes' surface, or null over empty space.
   */
  pickAt(x: number, y: number, loose = false): Vec3 | null {
    this.camera.updateMatrixWorld();
    const ndc = new Vector2((x / this.canvas.clientWidth) * 2 - 1, 1 - (y / this.canvas.clientHeight) * 2);
    const raycaster = new Raycaster();
    raycaster.setFromCamera(ndc, this.camera);
    const { origin, direction } = raycaster.ray;
    const distances: number[] = [];
    if (this.volume && this.volumeShown) {
      const hit = this.volume.pick(origin, direction, PICK_THRESHOLD)
        ?? (loose ? this.volume.pick(origin, direction, LOOSE_PICK_THRESHOLD) : null);
      if (hit !== null) distances.push(hit);
    }
    const meshHit = this.bone ? raycaster.intersectObject(this.bone).find((hit) => !this.section || this.section.distanceToPoint(hit.point) >= 0) : undefined;
    if (meshHit) distances.push(meshHit.distance);
    if (distances.length === 0) return null;
    return origin.clone().addScaledVector(direction, Math.min(...distances)).toArray() as Vec3;
  }

  /** A small PNG data URL of the view as drawn now, for a user template's thumbnail. */
  thumbnail(): string {
    this.renderNow();
    const small = Object.assign(document.createElement('canvas'), { width: THUMB_WIDTH, height: THUMB_HEIGHT });
    const scale = Math.max(THUMB_WIDTH / this.canvas.width, THUMB_HEIGHT / this.canvas.height);
    const [w, h] = [this.canvas.width * scale, this.canvas.height * scale];
    small.getContext('2d')!.drawImage(this.canvas, (THUMB_WIDTH - w) / 2, (THUMB_HEIGHT - h) / 2, w, h);
    return small.toDataURL('image/png');
  }

  /** The median time (ms) of `count` frames drawn and finished one after another. */
  measureFrames(count: number): number {
    const gl = this.renderer.getContext();
    const pixel = new Uint8Array(4);
    const times: number[] = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      this.renderNow();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  }

  dispose(): void {
    cancelAnimationFrame(this.frameRequested);
    this.resizeWatch.disconnect();
    this.controls.dispose();
    this.clearVolume();
    this.setBone(null);
    this.setPlanObjects([]);
    this.compositor.dispose();
    this.renderer.dispose();
    this.element.remove();
  }
}
