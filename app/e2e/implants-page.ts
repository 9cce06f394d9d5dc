// The implant planning screen in a test page: the sample case opened with the automatic curve of a jaw,
// where a patient point is drawn in a 2D pane (worked out with the application's own view geometry from
// the case store the page holds), and how many pixels of a colour a pane or the 3D view shows round a point.

import type { Page } from 'playwright-core';
import type { CaseState, Jaw, Vec3 } from '../store/state';
import { startState } from '../store/state';
import type { ViewKind } from '../views/frames';
import { fitExtent, widens } from '../views/slice-pane-fit';
import { paneContent } from '../views/slice-pane-frame';
import { zoomOf } from '../views/slice-pane-zoom';

export const pane = (view: string) => `.slice-pane[data-view="${view}"]`;

/**
 * Makes the page's sample case a CBCT alone: its intra-oral scans are left out of the sample's file list,
 * for tests whose implants would otherwise meet the scans' gum (an anatomy collision, rightly warned of).
 * A page already open is loaded again.
 */
export async function leaveOutSampleScans(page: Page): Promise<void> {
  await page.route('**/sample/files.json', async (route) => {
    const response = await route.fetch();
    const names = (await response.json()) as string[];
    await route.fulfill({ response, json: names.filter((name) => !/\.(stl|ply|obj)$/i.test(name)) });
  });
  // The start screen reads the list as the page loads.
  if (page.url().startsWith('http')) await page.reload();
}

/** Opens the sample case and installs the engine's arch of the jaw as the curve (CPR Settings, "Automatic"). */
export async function openSampleWithCurve(page: Page, jaw: Jaw): Promise<void> {
  await page.getByRole('button', { name: 'Open the sample case' }).click();
  await page.waitForFunction(() => window.__veltraneStore!.read().status === 'ready', undefined, { timeout: 100_000 });
  await page.locator('.main-step[data-step="cpr"]').click();
  await page.evaluate(() => window.__veltraneStore!.update({ curve: null }));
  await page.getByRole('button', { name: 'Automatic', exact: true }).click();
  await page.getByRole('button', { name: jaw === 'maxilla' ? 'Maxilla' : 'Mandible' }).click();
  await page.waitForFunction(() => {
    const state = window.__veltraneStore!.read();
    return state.progress === '' && (state.curve !== null || state.error !== null);
  }, undefined, { timeout: 60_000 });
}

/** The case fields the views are built from, as the page holds them (without the heavy meshes). */
export async function viewState(page: Page): Promise<CaseState> {
  const fields = await page.evaluate(() => {
    const s = window.__veltraneStore!.read();
    return {
      volume: s.volume, curve: s.curve, arch: s.arch, s: s.s, tanOffset: s.tanOffset, axialOffset: s.axialOffset,
      panoOffset: s.panoOffset, crossTurn: s.crossTurn, crossTilt: s.crossTilt, tanTurn: s.tanTurn, axialRot: s.axialRot,
      panoHeight: s.panoHeight, multi: s.multi, zoom: s.zoom, mprTurn: s.mprTurn, step: s.step, implants: s.implants,
    };
  });
  return { ...startState(), ...fields } as CaseState;
}

/** The pane pixel (CSS pixels from the pane's top left) where a patient point is drawn, with the pane's box. */
export async function panePixel(page: Page, view: ViewKind, point: Vec3): Promise<{ x: number; y: number; box: { x: number; y: number } }> {
  const state = await viewState(page);
  const box = (await page.locator(`${pane(view)} canvas`).boundingBox())!;
  const content = paneContent(view, state);
  if (!('frame' in content)) throw new Error(`the ${view} view shows no frame`);
  const fit = fitExtent(content.frame.extent, { x: 0, y: 0, width: box.width, height: box.height }, widens(view), zoomOf(state, view));
  const [a, b] = content.frame.toView(point);
  const [x, y] = fit.toPixel(a, b);
  return { x, y, box };
}

export type Tint = 'green' | 'red' | 'pink';

/** Whether an RGB pixel is of the tint: the implant's green, the collision red, the nerves' pink. */
export function isTint([r, g, b]: number[], tint: Tint): boolean {
  if (tint === 'green') return g - Math.max(r, b) > 80;
  if (tint === 'red') return r - Math.max(g, b) > 80;
  return r - g > 80 && b - g > 80;
}

/** How many canvas pixels within `radius` CSS pixels of (x, y) of a pane show the tint. */
export async function tintedInPane(page: Page, view: ViewKind, x: number, y: number, radius: number, tint: Tint): Promise<number> {
  const pixels = await page.evaluate(({ selector, x, y, radius }) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
    const ratio = canvas.width / canvas.clientWidth;
    const [left, top] = [Math.max(0, Math.round((x - radius) * ratio)), Math.max(0, Math.round((y - radius) * ratio))];
    const size = Math.round(2 * radius * ratio);
    const data = canvas.getContext('2d')!.getImageData(left, top, size, size).data;
    return Array.from(data);
  }, { selector: pane(view), x, y, radius });
  let count = 0;
  for (let i = 0; i < pixels.length; i += 4) if (isTint(pixels.slice(i, i + 3), tint)) count++;
  return count;
}

/** How many pixels of the 3D view within `radius` CSS pixels of where a patient point is drawn show the tint. */
export async function tintedIn3d(page: Page, point: Vec3, radius: number, tint: Tint): Promise<number> {
  const pixels = await page.evaluate(({ point, radius }) => {
    const view = window.__veltrane3d!.view();
    view.renderNow();
    const [x, y] = view.project(point);
    const ratio = view.canvas.width / view.canvas.clientWidth;
    const copy = Object.assign(document.createElement('canvas'), { width: view.canvas.width, height: view.canvas.height });
    const context = copy.getContext('2d')!;
    context.drawImage(view.canvas, 0, 0);
    const size = Math.round(2 * radius * ratio);
    return Array.from(context.getImageData(Math.round((x - radius) * ratio), Math.round((y - radius) * ratio), size, size).data);
  }, { point, radius });
  let count = 0;
  for (let i = 0; i < pixels.length; i += 4) if (isTint(pixels.slice(i, i + 3), tint)) count++;
  return count;
}
