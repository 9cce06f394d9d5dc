// Each frame of the 3D view: the opaque scene into an off-screen target with a depth texture, copied to
// the screen with its depth; the volume ray-cast against that depth, at full size or, while the view
// moves, at half size stretched over the screen; then the overlay layer on top.

import {
  AlwaysDepth, type Camera, Color, CustomBlending, DepthTexture, GLSL3, Mesh, NoBlending, OneFactor, OneMinusSrcAlphaFactor,
  OrthographicCamera, type Plane, PlaneGeometry, Scene, ShaderMaterial, type Texture, UnsignedIntType,
  Vector2, type WebGLRenderer, WebGLRenderTarget,
} from 'three';
import type { VolumeObject } from './volume-object';

export const MAIN_LAYER = 0;
export const OVERLAY_LAYER = 1;

const COPY_VERTEX = /* glsl */ `
out vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = vec4(position.xy, 0.0, 1.0);
}
`;

const COPY_FRAGMENT = /* glsl */ `
precision highp float;
uniform sampler2D uColour;
uniform sampler2D uDepth;
uniform bool uWithDepth;
in vec2 vUv;
out vec4 fragColor;
void main() {
  fragColor = uWithDepth ? linearToOutputTexel(texture(uColour, vUv)) : texture(uColour, vUv);
  gl_FragDepth = uWithDepth ? texture(uDepth, vUv).r : 0.0;
}
`;

/** A screen-filling quad drawing a texture, with or without its depth, opaque or premultiplied. */
function screenQuad(premultiplied: boolean): { scene: Scene; material: ShaderMaterial } {
  const material = new ShaderMaterial({
    glslVersion: GLSL3,
    vertexShader: COPY_VERTEX,
    fragmentShader: COPY_FRAGMENT,
    uniforms: { uColour: { value: null }, uDepth: { value: null }, uWithDepth: { value: !premultiplied } },
    depthTest: !premultiplied,
    depthWrite: !premultiplied,
    depthFunc: AlwaysDepth,
    transparent: premultiplied,
    blending: premultiplied ? CustomBlending : NoBlending,
    blendSrc: OneFactor,
    blendDst: OneMinusSrcAlphaFactor,
    blendSrcAlpha: OneFactor,
    blendDstAlpha: OneMinusSrcAlphaFactor,
  });
  const scene = new Scene();
  const quad = new Mesh(new PlaneGeometry(2, 2), material);
  quad.frustumCulled = false;
  scene.add(quad);
  return { scene, material };
}

export class Compositor {
  private sceneTarget: WebGLRenderTarget | null = null;
  private halfTarget: WebGLRenderTarget | null = null;
  private readonly copy = screenQuad(false);
  private readonly stretch = screenQuad(true);
  private readonly quadCamera = new OrthographicCamera(-1, 1, 1, -1, 0, 1);
  private readonly size = new Vector2();

  constructor(private readonly renderer: WebGLRenderer) {}

  /** The targets for the current drawing-buffer size, made again when it changes. */
  private targets(width: number, height: number): { scene: WebGLRenderTarget; half: WebGLRenderTarget } {
    if (!this.sceneTarget || this.sceneTarget.width !== width || this.sceneTarget.height !== height) {
      this.sceneTarget?.dispose();
      this.halfTarget?.dispose();
      const depthTexture = new DepthTexture(width, height, UnsignedIntType);
      this.sceneTarget = new WebGLRenderTarget(width, height, { depthTexture, samples: 0 });
      this.halfTarget = new WebGLRenderTarget(Math.max(1, Math.floor(width / 2)), Math.max(1, Math.floor(height / 2)));
    }
    return { scene: this.sceneTarget, half: this.halfTarget! };
  }

  render(scene: Scene, camera: Camera, volume: VolumeObject | null, volumeScene: Scene, fast: boolean, section: Plane | null): void {
    const renderer = this.renderer;
    renderer.getDrawingBufferSize(this.size);
    const width = Math.max(1, this.size.x);
    const height = Math.max(1, this.size.y);
    const targets = this.targets(width, height);
    const autoClear = renderer.autoClear;

    renderer.clippingPlanes = section ? [section] : [];
    camera.layers.set(MAIN_LAYER);
    renderer.setRenderTarget(targets.scene);
    renderer.clear();
    renderer.render(scene, camera);
    renderer.clippingPlanes = [];

    renderer.setRenderTarget(null);
    renderer.clear();
    this.draw(this.copy, targets.scene.texture, targets.scene.depthTexture);
    renderer.autoClear = false;
    if (volume) this.drawVolume(volume, volumeScene, camera, targets, fast, width, height);
    this.drawOverlay(scene, camera);
    renderer.autoClear = autoClear;
  }

  private draw(quad: { scene: Scene; material: ShaderMaterial }, colour: Texture, depth: Texture | null): void {
    quad.material.uniforms.uColour.value = colour;
    quad.material.uniforms.uDepth.value = depth;
    this.renderer.render(quad.scene, this.quadCamera);
  }

  private drawVolume(volume: VolumeObject, volumeScene: Scene, camera: Camera,
    targets: { scene: WebGLRenderTarget; half: WebGLRenderTarget }, fast: boolean, width: number, height: number): void {
    const depth = targets.scene.depthTexture;
    if (!fast) {
      volume.prepare(camera, depth, width, height);
      this.renderer.render(volumeScene, camera);
      return;
    }
    volume.prepare(camera, depth, targets.half.width, targets.half.height);
    this.renderer.setRenderTarget(targets.half);
    const clearColour = this.renderer.getClearColor(new Color());
    const clearAlpha = this.renderer.getClearAlpha();
    this.renderer.setClearColor(0x000000, 0);
    this.renderer.clear();
    this.renderer.render(volumeScene, camera);
    this.renderer.setClearColor(clearColour, clearAlpha);
    this.renderer.setRenderTarget(null);
    this.draw(this.stretch, targets.half.texture, null);
  }

  private drawOverlay(scene: Scene, camera: Camera): void {
    const background = scene.background;
    scene.background = null;
    camera.layers.set(OVERLAY_LAYER);
    this.renderer.clearDepth();
    this.renderer.render(scene, camera);
    camera.layers.set(MAIN_LAYER);
    scene.background = background;
  }

  dispose(): void {
    this.sceneTarget?.dispose();
    this.halfTarget?.dispose();
    this.copy.material.dispose();
    this.stretch.material.dispose();
  }
}
