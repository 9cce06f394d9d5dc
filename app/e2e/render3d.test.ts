// The 3D view in headless Chromium (software WebGL 2): a generated ball in a cube rendered composite,
// MIP, trimmed and cut, with picking; then the skull phantom opened through the real engine.

import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing, dropFiles } from './browser';
import { SPHERE, chooseTemplate, loadSphere, pixels, pixelsAt, project, showView } from './render3d-page';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const testdata = process.env.VELTRANE_TESTDATA ?? fileURLToPath(new URL('../../../shared/testdata', import.meta.url));
const skull = join(testdata, 'dicom/ct-skull-phantom-1mm');
/** Where the screenshots go when VELTRANE_SHOTS names a folder. */
const shots = process.env.VELTRANE_SHOTS;

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  return '';
}

const WIDTH = 800;
const HEIGHT = 600;
const { centre: C, radius: R } = SPHERE;

async function shot(page: Page, name: string): Promise<void> {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.evaluate(() => window.__veltrane3d!.view().renderNow());
  await page.locator('#view-3d canvas[data-engine]').screenshot({ path: join(shots, `${name}.png`) });
}

const near = (a: number[], b: number[], tolerance: number) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tolerance);
const bright = (colour: number[]) => colour.slice(0, 3).every((v) => v > 230);

/** A point of the ball's middle plane (y = centre), as seen from the front. */
const front = (x: number, z = C): [number, number, number] => [x, C, z];
/** Left of the cube at height z: only the background is drawn there. */
const beside = (z = C) => front(-8, z);
const BESIDE = beside();
/** How far from the background (8-bit steps) a pixel showing nothing may be. */
const EMPTY = 8;

async function pickAt(page: Page, point: [number, number, number], loose = false) {
  const [[x, y]] = await project(page, [point]);
  return page.evaluate(([px, py, l]) => window.__veltrane3d!.view().pickAt(px as number, py as number, l as boolean), [x, y, loose]);
}

const reason = missing();

describe.skipIf(reason !== '')('the 3D view in the browser', () => {
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    app = await openApp(dist);
    page = app.page;
    await page.waitForFunction(() => window.__veltrane3d !== undefined);
    await showView(page, WIDTH, HEIGHT);
    await loadSphere(page);
  });

  beforeEach(async () => {
    await page.evaluate(() => {
      window.__veltrane3d!.template('Bones');
      window.__veltrane3d!.section(null);
      window.__veltraneStore!.update({ trim: null });
    });
  });

  afterAll(async () => {
    await app?.close();
  });

  it("draws the ball composite, lit, with its silhouette where the ball's edge is", async () => {
    await shot(page, 'sphere-composite');
    const [bg, centre, inRim, outRim, below, bgBelow] = await pixelsAt(page,
      [BESIDE, front(C), front(C + R - 1.5), front(C + R + 1.5), front(C, C - R - 1.5), beside(C - R - 1.5)]);
    // The background gradient at mid height lies between its top and bottom colours.
    expect(near(bg, [0x2a, 0x3a, 0x55], 24)).toBe(true);
    // Facing the viewer the ball is bright bone, lit to white.
    expect(bright(centre)).toBe(true);
    // Inside the silhouette something is drawn; a voxel and a half beyond it the background shows.
    expect(near(inRim, bg, EMPTY)).toBe(false);
    expect(near(outRim, bg, EMPTY)).toBe(true);
    expect(near(below, bgBelow, EMPTY)).toBe(true);
  });

  it('picks the front of the ball within a voxel, and nothing beside it', async () => {
    const hit = await pickAt(page, front(C));
    expect(hit).not.toBeNull();
    expect(Math.abs(hit![1] - (C - R))).toBeLessThan(1);
    expect(Math.abs(hit![0] - C)).toBeLessThan(0.5);
    expect(await pickAt(page, front(C + R + 3))).toBeNull();
  });

  it('shows the largest grey in its window in MIP mode, chosen from the template menu', async () => {
    await page.selectOption('select[aria-label="3D template"]', 'MIP');
    await expect(page.getByLabel('W. Width').inputValue()).resolves.toBe('2400');
    await expect(page.getByLabel('W. Level').inputValue()).resolves.toBe('1400');
    await shot(page, 'sphere-mip');
    const [bg, centre, inRim, outRim] = await pixelsAt(page, [BESIDE, front(C), front(C + R - 1.5), front(C + R + 1.5)]);
    const g = (SPHERE.inside - 200) / 2400;
    const expected = bg.slice(0, 3).map((b) => g * 255 + b * (1 - g));
    expect(near(centre, expected, 8)).toBe(true);
    // Through the ball's rim the ray still meets its grey; beside it only air, below the window.
    expect(near(inRim, expected, 8)).toBe(true);
    expect(near(outRim, bg, EMPTY)).toBe(true);
  });

  it('leaves out what the trim box cuts away', async () => {
    await page.evaluate((c) => window.__veltraneStore!.update({ trim: { min: [c, 0, 0], max: [63, 63, 63] } }), C);
    await shot(page, 'sphere-trimmed');
    const [bg, cutAway, kept] = await pixelsAt(page, [BESIDE, front(C - R / 2), front(C + R / 2)]);
    expect(near(cutAway, bg, EMPTY)).toBe(true);
    expect(near(kept, bg, EMPTY)).toBe(false);
    await page.evaluate(() => window.__veltraneStore!.update({ trim: null }));
    const [restored] = await pixelsAt(page, [front(C - R / 2)]);
    expect(near(restored, bg, EMPTY)).toBe(false);
  });

  it('cuts the ball at the section plane with a flat-lit face, and picks on the face', async () => {
    const rim = front(C + 0.9 * R);
    const [uncut] = await pixelsAt(page, [rim]);
    await page.evaluate((c) => window.__veltrane3d!.section([0, 1, 0], -c), C);
    await shot(page, 'sphere-section');
    const [cut] = await pixelsAt(page, [rim]);
    // Uncut, the rim of the ball turns away from the viewer and is darker; the cut face is lit flat.
    expect(uncut[0]).toBeLessThan(cut[0] - 40);
    expect(bright(cut)).toBe(true);
    const hit = await pickAt(page, front(C));
    expect(Math.abs(hit![1] - C)).toBeLessThan(1);
  });

  it('changes the window by dragging with the window tool, without turning the view', async () => {
    await expect(page.getByLabel('W. Width').inputValue()).resolves.toBe('579');
    const [before] = await project(page, [front(C)]);
    await page.getByRole('button', { name: 'Window tool' }).click();
    await expect(page.getByRole('button', { name: 'Window tool' }).getAttribute('aria-pressed')).resolves.toBe('true');
    const [x, y] = [WIDTH / 2, HEIGHT / 2];
    const box = (await page.locator('#view-3d canvas[data-engine]').boundingBox())!;
    await page.mouse.move(box.x + x, box.y + y);
    await page.mouse.down();
    await page.mouse.move(box.x + x + 20, box.y + y + 10, { steps: 4 });
    await page.mouse.up();
    // 20 px right narrows the window by 200, 10 px down raises the level by 100; the template name goes.
    await expect(page.getByLabel('W. Width').inputValue()).resolves.toBe('379');
    await expect(page.getByLabel('W. Level').inputValue()).resolves.toBe('916');
    await expect(page.locator('select[aria-label="3D template"]').inputValue()).resolves.toBe('');
    expect(await project(page, [front(C)])).toEqual([before]);
    await page.getByRole('button', { name: 'Window tool' }).click();
    await page.mouse.move(box.x + x, box.y + y);
    await page.mouse.down();
    await page.mouse.move(box.x + x + 20, box.y + y, { steps: 4 });
    await page.mouse.up();
    // With the tool off the same drag turns the view and leaves the window alone.
    await expect(page.getByLabel('W. Width').inputValue()).resolves.toBe('379');
    expect(await project(page, [front(C)])).not.toEqual([before]);
    await loadSphere(page);
  });

  it('saves, copies and deletes a user template, with a thumbnail of the view', async () => {
    const menu = page.locator('select[aria-label="3D template"]');
    await page.getByLabel('Template name').fill('Ball bone');
    await page.getByRole('button', { name: 'Save template' }).click();
    await expect.poll(() => menu.inputValue()).toBe('Ball bone');
    const thumb = page.locator('.view-3d-thumb[title="Ball bone"] img');
    await expect(thumb.getAttribute('src')).resolves.toMatch(/^data:image\/png;base64,/);
    const thumbSize = await thumb.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight]);
    expect(thumbSize).toEqual([96, 72]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('veltrane:3d-templates') ?? '[]'));
    expect(stored.map((entry: { name: string }) => entry.name)).toEqual(['Ball bone']);
    await page.getByRole('button', { name: 'Copy template' }).click();
    await expect.poll(() => menu.inputValue()).toBe('Ball bone (copy)');
    await page.getByRole('button', { name: 'Copy template' }).click();
    await expect.poll(() => menu.inputValue()).toBe('Ball bone (copy) (copy)');
    await page.getByRole('button', { name: 'Delete template' }).click();
    await menu.selectOption('Ball bone (copy)');
    await page.getByRole('button', { name: 'Delete template' }).click();
    await menu.selectOption('Ball bone');
    await page.getByRole('button', { name: 'Delete template' }).click();
    await expect(page.locator('.view-3d-thumb').count()).resolves.toBe(0);
    await expect(page.locator('select[aria-label="3D template"] option', { hasText: 'Ball bone' }).count()).resolves.toBe(0);
    // A built-in template cannot be deleted.
    await menu.selectOption('Bones');
    await expect(page.getByRole('button', { name: 'Delete template' }).isDisabled()).resolves.toBe(true);
  });

  it('says so when the graphics card runs out of memory for the volume, instead of a blank view', async () => {
    await page.evaluate(() => {
      const gl = window.__veltrane3d!.view().canvas.getContext('webgl2')! as WebGL2RenderingContext & Record<string, unknown>;
      const original = { texStorage3D: gl.texStorage3D, getError: gl.getError };
      let outOfMemory = false;
      gl.texStorage3D = (...args: Parameters<WebGL2RenderingContext['texStorage3D']>) => {
        outOfMemory = true;
        original.texStorage3D.apply(gl, args);
      };
      gl.getError = () => {
        if (!outOfMemory) return original.getError.call(gl);
        outOfMemory = false;
        return gl.OUT_OF_MEMORY;
      };
      (window as unknown as Record<string, unknown>).restoreGl = () => Object.assign(gl, original);
    });
    await loadSphere(page);
    await expect.poll(() => page.locator('.view-3d-note').textContent()).toBe(
      "The 3D view can't show this scan: the graphics card has not enough memory for it.");
    await expect(page.locator('.view-3d-note').isVisible()).resolves.toBe(true);
    expect(await page.evaluate(() => window.__veltrane3d!.view().volumeDims)).toBeNull();
    const [bg, centre] = await pixelsAt(page, [BESIDE, front(C)]);
    expect(near(centre, bg, EMPTY)).toBe(true);
    await page.evaluate(() => ((window as unknown as Record<string, () => void>).restoreGl)());
    await loadSphere(page);
    expect(await page.evaluate(() => window.__veltrane3d!.view().volumeDims)).toEqual([64, 64, 64]);
  });

  it.skipIf(!existsSync(skull))('renders the skull phantom opened through the engine', async () => {
    await dropFiles(page, readdirSync(skull).map((name) => join(skull, name)));
    await page.waitForFunction(() => {
      const state = window.__veltraneStore!.read();
      return state.status === 'ready' && state.volume?.dims[2] === 140;
    }, undefined, { timeout: 100_000 });
    await page.waitForFunction(() => window.__veltrane3d!.view().volumeDims?.[2] === 140, undefined, { timeout: 100_000 });
    await showView(page, WIDTH, HEIGHT);
    const volume = await page.evaluate(() => window.__veltraneStore!.read().volume!);
    const middle = [0, 1, 2].map((i) =>
      volume.origin[i] + [0, 1, 2].reduce((sum, n) => sum + volume.axes[n][i] * ((volume.dims[n] - 1) / 2) * volume.spacing[n], 0),
    ) as [number, number, number];
    await shot(page, 'skull-composite');
    const [[cx, cy]] = await project(page, [middle]);
    const grid: [number, number][] = [[5, cy]];
    for (let dx = -150; dx <= 150; dx += 30) for (let dy = -150; dy <= 150; dy += 30) grid.push([cx + dx, cy + dy]);
    const [bg, ...seen] = await pixels(page, grid);
    // Most of the middle of the view shows the skull, not the background.
    expect(seen.filter((colour) => !near(colour, bg, 6)).length).toBeGreaterThan(seen.length / 3);
    const hit = await pickAt(page, middle, true);
    expect(hit).not.toBeNull();
    // The pick lies in front of the scan's middle, inside its box.
    expect(hit![1]).toBeLessThan(middle[1]);
    expect(hit![1]).toBeGreaterThan(volume.origin[1] - 1);
    await chooseTemplate(page, 'MIP');
    await shot(page, 'skull-mip');
    const [mipCentre] = await pixels(page, [[cx, cy]]);
    expect(mipCentre.slice(0, 3).some((v) => v > 120)).toBe(true);
  }, 240_000);
});

if (reason !== '') console.log(`Skipping the 3D view browser tests: ${reason}`);
