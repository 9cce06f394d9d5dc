// The engine's grey images of a view: asking for the image of each panel of a frame (one request per view
// in flight, the latest wins) and keeping the answers as canvases with their place in frame millimetres.

import type { GreyImage } from '../engine-host/decoders';
import type { EngineOps } from '../engine-client/ops';
import type { Frame, RenderPlan, SlabRender } from './frames';
import type { PaneFit } from './slice-pane-fit';
import { createViewRequests, type ViewAnswer, type ViewFailure, type ViewRequests } from './view-requests';

export type ImageEngine = Pick<EngineOps, 'slice' | 'panoramic'>;

/** A drawn answer: the image and the rectangle it covers in frame millimetres. */
export interface PanelImage {
  canvas: HTMLCanvasElement;
  corner: [number, number];
  /** Size in mm. */
  width: number;
  height: number;
}

/** The grey bytes as an opaque canvas, one canvas pixel per image pixel. */
export function greyCanvas(image: GreyImage): HTMLCanvasElement {
  const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height });
  const rgba = new ImageData(image.width, image.height);
  for (let i = 0; i < image.width * image.height; i++) {
    const grey = image.pixels[i];
    rgba.data[i * 4] = grey;
    rgba.data[i * 4 + 1] = grey;
    rgba.data[i * 4 + 2] = grey;
    rgba.data[i * 4 + 3] = 255;
  }
  canvas.getContext('2d')!.putImageData(rgba, 0, 0);
  return canvas;
}

async function renderPlan(engine: ImageEngine, plan: RenderPlan, px: number): Promise<PanelImage | null> {
  if ('empty' in plan) return null;
  const { request } = plan;
  const image = request.op === 'slice' ? await engine.slice(...request.args) : await engine.panoramic(...request.args);
  if (image.width === 0 || image.height === 0) return null;
  return { canvas: greyCanvas(image), corner: plan.corner, width: image.width * px, height: image.height * px };
}

/** A number per volume record: an edited volume (trimmed, flipped, turned) is a new record with new voxels. */
const volumeNumbers = new WeakMap<object, number>();
let volumesSeen = 0;

function volumeNumber(volume: object): number {
  const known = volumeNumbers.get(volume);
  if (known !== undefined) return known;
  volumesSeen += 1;
  volumeNumbers.set(volume, volumesSeen);
  return volumesSeen;
}

/** The key of everything that changes a view's images. */
function imagesKey(volume: object, frames: Frame[], fits: PaneFit[], px: number, slab: SlabRender): string {
  const places = fits.map((fit) => fit.visible.map((x) => x.toFixed(2)).join(','));
  return [volumeNumber(volume), ...frames.map((f) => f.key), ...places, px.toFixed(4), JSON.stringify(slab)].join('#');
}

export class PanelImages {
  /** The latest answer, one entry per panel (null where the panel shows nothing). */
  images: (PanelImage | null)[] = [];
  private wanted: string | null = null;
  private readonly requests: ViewRequests<(PanelImage | null)[]>;

  constructor(private readonly engine: ImageEngine, onImages: (current: boolean) => void, onFailure: (message: string | null) => void) {
    this.requests = createViewRequests({
      onAnswer: (answer: ViewAnswer<(PanelImage | null)[]>) => {
        this.images = answer.value;
        if (answer.current) onFailure(null);
        onImages(answer.current);
      },
      onFailure: (failure: ViewFailure) => {
        if (failure.current) onFailure(failure.error instanceof Error ? failure.error.message : String(failure.error));
      },
    });
  }

  /** Asks for the images of the panels of the volume; false when the same images are already wanted. */
  want(volume: object, frames: Frame[], fits: PaneFit[], px: number, slab: SlabRender): boolean {
    const key = imagesKey(volume, frames, fits, px, slab);
    if (key === this.wanted) return false;
    this.wanted = key;
    this.requests.want(key, () => Promise.all(frames.map((frame, i) => renderPlan(this.engine, frame.render(px, slab, fits[i].visible), px))));
    return true;
  }

  /** Forgets the images (the view shows a notice instead) so that the next wish asks again. */
  clear(): void {
    this.images = [];
    this.wanted = null;
  }

  stop(): void {
    this.requests.stop();
  }
}
