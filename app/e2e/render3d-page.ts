// The 3D view in a test page: dropping a scan on the page, sizing the view, feeding it a generated ball-in-a-cube volume, choosing a
// built-in template, and reading back its pixels and projections.
import type { Page } from 'playwright-core';

export const SPHERE = { n: 64, centre: 32, radius: 20, inside: 2000, outside: -1000 };

/** Creates the 3D view (if the page has none yet) at `width` × `height` CSS pixels and waits for it to fit. */
export async function showView(page: Page, width: number, height: number): Promise<void> {
  await page.evaluate(([w, h]) => {
    const view = window.__veltrane3d!.view();
    Object.assign(view.element.style, { width: `${w}px`, height: `${h}px`, minHeight: '0' });
  }, [width, height]);
  await page.waitForFunction(([w, h]) => {
    const canvas = window.__veltrane3d!.view().canvas;
    return canvas.width === w && canvas.height === h;
  }, [width, height]);
}

/** Gives the view a 64³ cube of 1 mm voxels of air holding a ball of dense bone, framed from the front. */
export async function loadSphere(page: Page): Promise<void> {
  await page.evaluate((s) => {
    const byte = (grey: number) => Math.round(((grey + 1024) / 4095) * 255);
    const data = new Uint8Array(s.n ** 3).fill(byte(s.outside));
    for (let z = 0; z < s.n; z++) for (let y = 0; y < s.n; y++) for (let x = 0; x < s.n; x++) {
      if (Math.hypot(x - s.centre, y - s.centre, z - s.centre) <= s.radius) data[x + s.n * (y + s.n * z)] = byte(s.inside);
    }
    const description = {
      dims: [s.n, s.n, s.n] as [number, number, number], spacing: [1, 1, 1] as [number, number, number],
      origin: [0, 0, 0] as [number, number, number], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]] as [[number, number, number], [number, number, number], [number, number, number]],
    };
    const view = window.__veltrane3d!.view();
    view.setVolume(description, { dims: description.dims, stride: 1, data });
    view.frame(description);
  }, SPHERE);
}

/** Applies a built-in template by name through the case store, as the template menu does. */
export async function chooseTemplate(page: Page, name: string): Promise<void> {
  await page.evaluate((wanted) => window.__veltrane3d!.template(wanted), name);
}

/** Draws one frame and answers the RGBA of each canvas pixel asked for (CSS pixels from the top left). */
export async function pixels(page: Page, at: [number, number][]): Promise<number[][]> {
  return page.evaluate((points) => {
    const view = window.__veltrane3d!.view();
    view.renderNow();
    const copy = Object.assign(document.createElement('canvas'), { width: view.canvas.width, height: view.canvas.height });
    const context = copy.getContext('2d')!;
    context.drawImage(view.canvas, 0, 0);
    const image = context.getImageData(0, 0, copy.width, copy.height);
    return points.map(([x, y]) => {
      const i = (Math.round(y) * copy.width + Math.round(x)) * 4;
      return Array.from(image.data.subarray(i, i + 4));
    });
  }, at);
}

/** The canvas pixels where patient-frame points are drawn. */
export const project = (page: Page, points: [number, number, number][]): Promise<[number, number][]> =>
  page.evaluate((list) => list.map((p) => window.__veltrane3d!.view().project(p)), points);

/** Draws one frame and answers the colours drawn at the given patient-frame points. */
export const pixelsAt = async (page: Page, points: [number, number, number][]): Promise<number[][]> =>
  pixels(page, await project(page, points));
