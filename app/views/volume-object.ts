// The 3D view's volume object: the byte volume as a 3D texture, its transfer table, and the ray-casting
// material on the unit cube placed in the patient frame, with the operations the view drives it by.

import {
  BackSide, Camera, CustomBlending, Data3DTexture, DataTexture, GLSL3, LinearFilter, Matrix4, Mesh, OneFactor,
  OneMinusSrcAlphaFactor, Plane, RedFormat, RGBAFormat, ShaderMaterial, BoxGeometry, type Texture, UnsignedByteType,
  Vector2, Vector3, Vector4,
} from 'three';
import type { TransferFunction, Vec3 } from '../store/state';
import { RAY_FRAGMENT, RAY_VERTEX } from './ray-shader';
import { SHADING_PRESETS, greyWindow, modeNumber, transferTable } from './transfer';
import { type ProbeState, alphaAt, pickAlong, sampleAt } from './volume-probe';
import {
  type TrimBox, type VolumeGeometry, planeToTexture, textureSize, textureToWorld, trimToTexture,
} from './volume-space';

/** The byte volume as the engine client answers it. */
export interface ByteVolume {
  dims: number[];
  stride: number;
  data: Uint8Array;
}

/** Step lengthening while the view moves. */
export const FAST_STEP_FACTOR = 2.5;

export class VolumeObject {
  readonly mesh: Mesh<BoxGeometry, ShaderMaterial>;
  readonly dims: Vec3;
  readonly stride: number;
  private readonly data: Uint8Array;
  private readonly texture: Data3DTexture;
  private readonly tfTexture: DataTexture;
  private readonly toWorld: Matrix4;
  private readonly toTexture: Matrix4;
  private readonly baseStep: number;
  private readonly box = { min: new Vector3(0, 0, 0), max: new Vector3(1, 1, 1) };
  private section: Plane | null = null;
  private table: Uint8Array = new Uint8Array(1024);

  constructor(volume: VolumeGeometry, bytes: ByteVolume) {
    this.dims = [bytes.dims[0], bytes.dims[1], bytes.dims[2]];
    this.stride = bytes.stride;
    this.data = bytes.data;
    this.texture = new Data3DTexture(bytes.data, ...this.dims);
    Object.assign(this.texture, {
      format: RedFormat, type: UnsignedByteType, minFilter: LinearFilter, magFilter: LinearFilter,
      generateMipmaps: false, unpackAlignment: 1, needsUpdate: true,
    });
    this.tfTexture = new DataTexture(this.table, 256, 1, RGBAFormat, UnsignedByteType);
    Object.assign(this.tfTexture, { minFilter: LinearFilter, magFilter: LinearFilter, generateMipmaps: false, needsUpdate: true });
    this.toWorld = textureToWorld(volume, this.stride, this.dims);
    this.toTexture = this.toWorld.clone().invert();
    this.baseStep = 0.5 / Math.max(...this.dims);
    this.mesh = new Mesh(new BoxGeometry(1, 1, 1).translate(0.5, 0.5, 0.5), this.material(textureSize(volume, this.stride, this.dims)));
    this.mesh.matrixAutoUpdate = false;
    this.mesh.matrix.copy(this.toWorld);
    this.mesh.frustumCulled = false;
  }

  private material(size: Vec3): ShaderMaterial {
    return new ShaderMaterial({
      glslVersion: GLSL3,
      vertexShader: RAY_VERTEX,
      fragmentShader: RAY_FRAGMENT,
      side: BackSide,
      transparent: true,
      depthTest: false,
      depthWrite: false,
      blending: CustomBlending,
      blendSrc: OneFactor,
      blendDst: OneMinusSrcAlphaFactor,
      blendSrcAlpha: OneFactor,
      blendDstAlpha: OneMinusSrcAlphaFactor,
      uniforms: {
        uVol: { value: this.texture },
        uTf: { value: this.tfTexture },
        uDepth: { value: null },
        uHasDepth: { value: false },
        uViewport: { value: new Vector2(1, 1) },
        uClipToTex: { value: new Matrix4() },
        uBoxMin: { value: this.box.min },
        uBoxMax: { value: this.box.max },
        uSize: { value: new Vector3(...size) },
        uTexel: { value: new Vector3(1 / this.dims[0], 1 / this.dims[1], 1 / this.dims[2]) },
        uStep: { value: this.baseStep },
        uMode: { value: 0 },
        uShade: { value: false },
        uLight: { value: new Vector4() },
        uGrey: { value: new Vector2(0, 1) },
        uClip: { value: false },
        uPlane: { value: new Vector4() },
        uOpacity: { value: 1 },
      },
    });
  }

  private get uniforms() {
    return this.mesh.material.uniforms;
  }

  /** The volume's 3D texture, for uploading it ahead of the first frame. */
  get volumeTexture(): Data3DTexture {
    return this.texture;
  }

  /** World points to texture space. */
  get worldToTexture(): Matrix4 {
    return this.toTexture;
  }

  setTf(tf: TransferFunction): void {
    this.table = transferTable(tf.points);
    this.tfTexture.image.data = this.table;
    this.tfTexture.needsUpdate = true;
    this.uniforms.uMode.value = modeNumber(tf.mode);
    const light = SHADING_PRESETS[tf.shading] ?? null;
    this.uniforms.uShade.value = light !== null;
    if (light) this.uniforms.uLight.value.set(...light);
    this.uniforms.uGrey.value.set(...greyWindow(tf));
  }

  setTrim(trim: TrimBox | null): void {
    const box = trimToTexture(trim, this.stride, this.dims);
    this.box.min.copy(box.min);
    this.box.max.copy(box.max);
  }

  /** The section plane in world coordinates (the side n · x + w ≥ 0 is shown), or none. */
  setSection(plane: Plane | null): void {
    this.section = plane ? planeToTexture(plane, this.toTexture) : null;
    this.uniforms.uClip.value = this.section !== null;
    if (this.section) this.uniforms.uPlane.value.set(this.section.normal.x, this.section.normal.y, this.section.normal.z, this.section.constant);
  }

  setOpacity(opacity: number): void {
    this.uniforms.uOpacity.value = opacity;
  }

  setQuality(fast: boolean): void {
    this.uniforms.uStep.value = fast ? this.baseStep * FAST_STEP_FACTOR : this.baseStep;
  }

  prepare(camera: Camera, depth: Texture | null, width: number, height: number): void {
    this.uniforms.uClipToTex.value.copy(this.toTexture).multiply(camera.matrixWorld).multiply(camera.projectionMatrixInverse);
    this.uniforms.uViewport.value.set(width, height);
    this.uniforms.uDepth.value = depth;
    this.uniforms.uHasDepth.value = depth !== null;
  }

  private probe(): ProbeState {
    return {
      data: this.data, dims: this.dims, table: this.table, mode: this.uniforms.uMode.value,
      grey: [this.uniforms.uGrey.value.x, this.uniforms.uGrey.value.y], opacity: this.uniforms.uOpacity.value,
      baseStep: this.baseStep, worldToTexture: this.toTexture, box: this.box, section: this.section,
    };
  }

  /** Distance along the world ray (in units of `direction`) to the first visible point, or null. */
  pick(origin: Vector3, direction: Vector3, threshold: number): number | null {
    return pickAlong(this.probe(), origin, direction, threshold);
  }

  sample(point: Vector3): number {
    return sampleAt(this.data, this.dims, point);
  }

  alphaAt(v: number): number {
    return alphaAt(this.table, v);
  }

  dispose(): void {
    this.texture.dispose();
    this.tfTexture.dispose();
    this.mesh.geometry.dispose();
    this.mesh.material.dispose();
  }
}
