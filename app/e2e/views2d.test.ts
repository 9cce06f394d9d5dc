// The 2D views in the built application in headless Chromium with the real engine: a CT opens on the main
// screen, a panoramic curve is drawn by clicks on the axial view in CPR Settings, the panoramic and
// cross-section views then show images, and a wheel notch on the cross-section moves along the curve by
// one step; Ctrl+wheel zooms the axial view, a Shift drag pans it, "Reset" fits it again, and a drag in the
// "W/L" mode changes the grey window. Screenshots go to e2e/out/.

import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing, dropFiles } from './browser';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const testdata = process.env.VELTRANE_TESTDATA ?? fileURLToPath(new URL('../../../shared/testdata', import.meta.url));
const skull = join(testdata, 'dicom/ct-skull-phantom-1mm');
const shots = fileURLToPath(new URL('./out', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  if (!existsSync(skull)) return `the test data is absent (${testdata})`;
  return '';
}

const pane = (view: string) => `.slice-pane[data-view="${view}"]`;

/** Spread of the grey levels drawn in a pane's canvas: 0 for a blank or uniform picture. */
const canvasSpread = (page: Page, view: string): Promise<number> =>
  page.evaluate((selector) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    let sum2 = 0;
    const n = data.length / 4;
    for (let i = 0; i < data.length; i += 4) {
      sum += data[i];
      sum2 += data[i] * data[i];
    }
    return Math.sqrt(Math.max(0, sum2 / n - (sum / n) ** 2));
  }, pane(view));

/** The frame millimetres a pane's centre panel shows: a0 b0 a1 b1. */
const shownExtent = async (page: Page, view: string): Promise<number[]> =>
  ((await page.locator(pane(view)).getAttribute('data-visible')) ?? '').split(' ').map(Number);

const store = <T>(page: Page, read: string): Promise<T> =>
  page.evaluate((field) => (window.__veltraneStore!.read() as unknown as Record<string, T>)[field], read);

const reason = missing();

describe.skipIf(reason !== '')('the 2D views in the browser', () => {
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    await page.waitForFunction(() => window.__veltraneStore !== undefined);
    await dropFiles(page, readdirSync(skull).map((name) => join(skull, name)));
    await page.waitForFunction(() => window.__veltraneStore!.read().status === 'ready', undefined, { timeout: 100_000 });
  });

  afterAll(async () => {
    await app?.close();
  });

  it('draws a curve on the axial view, shows the panoramic and cross-section, and steps by a wheel notch', async () => {
    await page.locator('.main-step[data-step="cpr"]').click();
    await expect.poll(() => page.locator(pane('pano')).textContent()).toContain(
      'CPR does not exist! Draw CPR by points or use Automatic CPR Localization!');
    await page.waitForFunction((selector) => {
      const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`);
      return canvas !== null && canvas.width > 10;
    }, pane('axial'));
    await expect.poll(() => canvasSpread(page, 'axial'), { timeout: 30_000 }).toBeGreaterThan(5);
    await page.locator(pane('axial')).screenshot({ path: join(shots, 'views2d-axial-before.png') });

    // Automatic asks for the jaw first; the engine's answer is a curve or a sentence in the error banner.
    await page.getByRole('button', { name: 'Automatic', exact: true }).click();
    await expect.poll(() => page.locator('dialog').textContent()).toContain('Please select the PANO region');
    await page.getByRole('button', { name: 'Mandible' }).click();
    await page.waitForFunction(() => {
      const state = window.__veltraneStore!.read();
      return state.progress === '' && (state.curve !== null || state.error !== null);
    }, undefined, { timeout: 60_000 });
    expect(await store<string>(page, 'arch')).toBe('mandible');
    const error = await store<string | null>(page, 'error');
    if (error !== null) {
      await expect.poll(() => page.locator('.main-error-text').textContent()).toBe(error);
      await page.getByRole('button', { name: 'Dismiss' }).click();
      await expect.poll(() => page.locator('.main-error').isHidden()).toBe(true);
    }
    await page.evaluate(() => window.__veltraneStore!.update({ curve: null, drawingArch: false }));

    await page.getByRole('button', { name: 'Draw by points' }).click();
    const box = (await page.locator(`${pane('axial')} canvas`).boundingBox())!;
    // The view is square in the middle of the pane; the face is at its top.
    const side = Math.min(box.width, box.height);
    const at = (fx: number, fy: number): [number, number] =>
      [box.x + box.width / 2 + (fx - 0.5) * side, box.y + box.height / 2 + (fy - 0.5) * side];
    for (const [fx, fy] of [[0.3, 0.5], [0.34, 0.33], [0.5, 0.24], [0.66, 0.33], [0.7, 0.5]]) {
      await page.mouse.click(...at(fx, fy));
    }
    const curve = await store<{ ctrl: number[][] }>(page, 'curve');
    expect(curve.ctrl).toHaveLength(5);

    await expect.poll(() => canvasSpread(page, 'pano'), { timeout: 30_000 }).toBeGreaterThan(5);
    await expect.poll(() => canvasSpread(page, 'cross'), { timeout: 30_000 }).toBeGreaterThan(5);
    await page.screenshot({ path: join(shots, 'views2d-main.png') });

    const before = await store<number>(page, 's');
    const cross = (await page.locator(`${pane('cross')} canvas`).boundingBox())!;
    await page.mouse.move(cross.x + cross.width / 2, cross.y + cross.height / 2);
    await page.mouse.wheel(0, 100);
    await expect.poll(() => store<number>(page, 's')).not.toBe(before);
    expect((await store<number>(page, 's')) - before).toBeCloseTo(0.35, 6);
    await page.locator(pane('pano')).screenshot({ path: join(shots, 'views2d-pano.png') });

    // Confirming the cheek side puts the cheek and tongue marks on the cross-section; a 3x1 layout shows three slices.
    await page.getByRole('button', { name: 'Yes, confirm it' }).click();
    await expect.poll(() => store<{ side?: number }>(page, 'curve').then((c) => c.side)).toBe(1);
    await page.locator(`${pane('cross')} .slab-menu > button`).click();
    await page.locator(`${pane('cross')} .slab-menu-panel`).getByRole('button', { name: '3x1' }).click();
    await page.locator(`${pane('cross')} .slab-menu > button`).click();
    await expect.poll(() => store<Record<string, unknown>>(page, 'multi')).toEqual({ cross: { layout: '3x1', spacing: 0.35 } });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await page.locator(`${pane('cross')}[data-images="current"]`).waitFor();
    await page.locator(pane('cross')).screenshot({ path: join(shots, 'views2d-cross.png') });

    // ArrowRight moves along the curve by 1 mm.
    const beforeKey = await store<number>(page, 's');
    await page.keyboard.press('ArrowRight');
    expect((await store<number>(page, 's')) - beforeKey).toBeCloseTo(1, 6);

    // Ctrl+wheel zooms the axial view about the pointer without stepping it; a Shift drag pans; Reset fits.
    const axial = (await page.locator(`${pane('axial')} canvas`).boundingBox())!;
    const [ax, ay] = [axial.x + axial.width / 2, axial.y + axial.height / 2];
    const fitted = await shownExtent(page, 'axial');
    const offsetBefore = await store<number>(page, 'axialOffset');
    await page.mouse.move(ax + 20, ay - 10);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -300);
    await page.keyboard.up('Control');
    await expect.poll(async () => (await shownExtent(page, 'axial'))[2] - (await shownExtent(page, 'axial'))[0])
      .toBeLessThan((fitted[2] - fitted[0]) * 0.6);
    expect(await store<number>(page, 'axialOffset')).toBe(offsetBefore);
    const zoomed = await shownExtent(page, 'axial');
    await page.keyboard.down('Shift');
    await page.mouse.down();
    await page.mouse.move(ax + 60, ay - 10, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await expect.poll(async () => (await shownExtent(page, 'axial'))[0]).toBeLessThan(zoomed[0] - 1);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await page.locator(`${pane('axial')}[data-images="current"]`).waitFor();
    await page.locator(pane('axial')).screenshot({ path: join(shots, 'views2d-axial-zoomed.png') });
    await page.getByRole('button', { name: 'Reset' }).click();
    await expect.poll(() => page.locator(pane('axial')).getAttribute('data-zoom')).toBe('1.000');

    // In the W/L mode a drag sets the grey window of every 2D view: right narrows it, down raises its centre.
    const grey = await store<{ center: number; width: number }>(page, 'window');
    await page.getByRole('button', { name: 'W/L' }).click();
    await page.mouse.move(ax, ay);
    await page.mouse.down();
    await page.mouse.move(ax + 50, ay + 25, { steps: 3 });
    await page.mouse.up();
    expect(await store<{ center: number; width: number }>(page, 'window')).toEqual({ center: grey.center + 100, width: grey.width - 200 });
    expect((await store<{ ctrl: number[][] }>(page, 'curve')).ctrl).toHaveLength(5);
    await page.keyboard.press('Escape');
    expect(await store<boolean>(page, 'wlMode')).toBe(false);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await page.locator(`${pane('axial')}[data-images="current"]`).waitFor();
    await page.screenshot({ path: join(shots, 'views2d-window.png') });

    // Outside the fixed-layout steps the layout can be chosen: the orthogonal views beside the 3D view.
    await page.locator('.main-step[data-step="implants"]').click();
    await page.getByLabel('Layout').selectOption('3d-mpr');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    for (const view of ['mprAxial', 'mprCoronal', 'mprSagittal']) {
      await page.locator(`${pane(view)}[data-images="current"]`).waitFor();
      expect(await canvasSpread(page, view)).toBeGreaterThan(5);
    }
    await page.screenshot({ path: join(shots, 'views2d-mpr.png') });
  });
});

if (reason !== '') console.log(`Skipping the browser 2D view tests: ${reason}`);
