// VOI Settings in the built application in headless Chromium with the real engine, on the sample case: the
// volume is trimmed with the Image Wizard's trim box, given a quarter turn, sculpted by an outline drawn
// over the 3D view and turned freely; the store's volume and the axial view follow (dims, and the view's pixels); Ctrl+Z and
// Ctrl+Shift+Z take the sculpt back and repeat it exactly; the edits are kept with the case, and after a
// reload the case opens again with the edits redone: the same dims and the same axial picture.
// Screenshots go to e2e/out/.

import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const sample = process.env.VELTRANE_SAMPLE_DICOM ?? fileURLToPath(new URL('../../build/sample/dicom', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  if (!existsSync(join(sample, 'CT0001.dcm'))) return `the sample case's DICOM files are absent (${sample}): run scripts/build.sh`;
  return '';
}

interface Seen {
  generation: number;
  status: string;
  progress: string;
  error: string | null;
  savedAt: number | null;
  dims: number[];
  ops: { kind: string }[];
  sculptHistory: unknown;
}

const seen = (page: Page): Promise<Seen> =>
  page.evaluate(() => {
    const { generation, status, progress, error, savedAt, volume, sculptHistory } = window.__veltraneStore!.read();
    const ops = (volume?.edits.ops ?? []) as { kind: string }[];
    return { generation, status, progress, error, savedAt, dims: volume?.dims ?? [], ops, sculptHistory };
  });

/** The edits as the plan keeps them: a flag that is off is left out. */
const withoutFalseFlags = (ops: unknown[]) => JSON.parse(JSON.stringify(ops, (_, value) => (value === false ? undefined : value)));

/** Drags a square outline over the middle of the 3D view. */
async function drawSquare(page: Page): Promise<void> {
  const box = (await page.locator('.view-3d canvas').first().boundingBox())!;
  const corners = [[0.4, 0.4], [0.6, 0.4], [0.6, 0.6], [0.4, 0.6], [0.4, 0.41]];
  const at = ([u, v]: number[]) => [box.x + u * box.width, box.y + v * box.height] as const;
  await page.mouse.move(...at(corners[0]));
  await page.mouse.down();
  for (const corner of corners.slice(1)) await page.mouse.move(...at(corner), { steps: 4 });
  await page.mouse.up();
}

/** Waits until the case is open and nothing runs. */
const settled = (page: Page) =>
  page.waitForFunction(() => {
    const state = window.__veltraneStore?.read();
    return state !== undefined && state.status === 'ready' && state.progress === '';
  }, undefined, { timeout: 100_000 });

const axial = '.slice-pane[data-view="mprAxial"]';

/** The axial view's picture once its images are the ones wanted: a digest of its pixels and their spread. */
async function axialPicture(page: Page): Promise<{ digest: string; spread: number }> {
  await page.locator(`${axial}[data-images="current"]`).waitFor({ timeout: 30_000 });
  // The images are drawn on the next animation frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.evaluate(async (selector) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    let sum2 = 0;
    for (let i = 0; i < data.length; i += 4) {
      sum += data[i];
      sum2 += data[i] * data[i];
    }
    const n = data.length / 4;
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
    return {
      digest: `${canvas.width}x${canvas.height}:${Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('')}`,
      spread: Math.sqrt(Math.max(0, sum2 / n - (sum / n) ** 2)),
    };
  }, axial);
}

async function showVoiStep(page: Page): Promise<void> {
  await page.locator('.main-step[data-step="voi"]').click();
  await page.getByLabel('Layout').selectOption('3d-mpr');
  await page.locator('.voi-step').waitFor();
}

const reason = missing();

describe.skipIf(reason !== '')('VOI Settings in the browser', () => {
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    app = await openApp(dist, { width: 1400, height: 900 });
    page = app.page;
    await page.waitForFunction(() => window.__veltraneLibrary !== undefined);
    await page.setInputFiles('#pick-folder-input', sample);
    await settled(page);
  });

  afterAll(async () => {
    await app?.close();
  });

  it('trims, turns and sculpts the volume, and redoes the edits when the case opens again after a reload', async () => {
    await showVoiStep(page);
    const before = await seen(page);
    expect(before).toMatchObject({ error: null, ops: [] });
    const [nx, ny, nz] = before.dims;
    const whole = await axialPicture(page);
    expect(whole.spread).toBeGreaterThan(5);

    // The fields start on the whole volume; trim 10 voxels off each side of x, 30 off y and 5 off z, so that
    // the quarter turn shows in the dims.
    await page.locator('.voi-unit').selectOption('voxels');
    await expect.poll(() => page.locator('[data-field="max-x"]').inputValue()).toBe(String(nx - 1));
    const box = { min: [10, 30, 5], max: [nx - 11, ny - 31, nz - 6] };
    for (const [i, axis] of ['x', 'y', 'z'].entries()) {
      await page.locator(`[data-field="min-${axis}"]`).fill(String(box.min[i]));
      await page.locator(`[data-field="max-${axis}"]`).fill(String(box.max[i]));
    }
    // The box not yet applied shows in the 3D view.
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => window.__veltraneStore!.read().trim)).toEqual(box);
    await page.locator('[data-action="trim"]').click();
    await settled(page);
    const trimmed = [nx - 20, ny - 60, nz - 10];
    expect(await seen(page)).toMatchObject({ error: null, dims: trimmed, ops: [{ kind: 'crop', ...box }] });
    await expect.poll(() => page.locator('[data-field="max-x"]').inputValue()).toBe(String(trimmed[0] - 1));
    const afterTrim = await axialPicture(page);
    expect(afterTrim.digest).not.toBe(whole.digest);

    await page.locator('[data-action="rotate-z-plus"]').click();
    await settled(page);
    const turned = await seen(page);
    expect(turned).toMatchObject({ error: null, dims: [trimmed[1], trimmed[0], trimmed[2]] });
    expect(turned.ops).toEqual([{ kind: 'crop', ...box }, { kind: 'rotate90', axis: 2, plus: true }]);
    const afterTurn = await axialPicture(page);
    expect(afterTurn.spread).toBeGreaterThan(5);
    expect(afterTurn.digest).not.toBe(afterTrim.digest);

    await page.locator('[data-action="sculpt-inside"]').click();
    await expect.poll(() => page.locator('.voi-hint').textContent()).toContain('Draw an outline over the 3D view');
    await drawSquare(page);
    await settled(page);
    const sculpted = await seen(page);
    expect(sculpted).toMatchObject({ error: null, dims: turned.dims, sculptHistory: { undo: 1, redo: 0 } });
    expect(sculpted.ops.map((op) => op.kind)).toEqual(['crop', 'rotate90', 'sculpt']);
    const afterSculpt = await axialPicture(page);
    expect(afterSculpt.digest).not.toBe(afterTurn.digest);
    await page.screenshot({ path: join(shots, 'voi-edited.png') });

    await page.keyboard.press('Control+z');
    await settled(page);
    expect(await seen(page)).toMatchObject({ error: null, ops: turned.ops, sculptHistory: { undo: 0, redo: 1 } });
    expect(await axialPicture(page)).toEqual(afterTurn);
    await page.keyboard.press('Control+Shift+z');
    await settled(page);
    expect(await seen(page)).toMatchObject({ error: null, ops: sculpted.ops, sculptHistory: { undo: 1, redo: 0 } });
    expect(await axialPicture(page)).toEqual(afterSculpt);

    // A free turn of 10° about z: the turned grid holds the whole box, and the sculpt can no longer be taken back.
    await page.locator('[data-field="angle-z"]').fill('10');
    await page.locator('[data-action="turn"]').click();
    await settled(page);
    const freed = await seen(page);
    expect(freed).toMatchObject({ error: null, sculptHistory: { undo: 0, redo: 0 } });
    expect(freed.ops.map((op) => op.kind)).toEqual(['crop', 'rotate90', 'sculpt', 'orient']);
    expect(freed.dims[0]).toBeGreaterThan(turned.dims[0]);
    expect(freed.dims[1]).toBeGreaterThan(turned.dims[1]);
    expect(freed.dims[2]).toBe(turned.dims[2]);
    const afterFreeTurn = await axialPicture(page);
    expect(afterFreeTurn.digest).not.toBe(afterSculpt.digest);
    await page.screenshot({ path: join(shots, 'voi-turned.png') });

    // The plan with the edits is kept with the case before the page goes.
    await page.waitForFunction((at) => (window.__veltraneStore!.read().savedAt ?? 0) > at, before.savedAt ?? 0, { timeout: 10_000 });
    await page.reload();
    await settled(page);
    const reopened = await seen(page);
    // Redone with no undo kept.
    expect(reopened).toMatchObject({ error: null, dims: freed.dims });
    expect(reopened.ops).toEqual(withoutFalseFlags(freed.ops));
    expect(reopened.sculptHistory).toBeNull();
    await showVoiStep(page);
    expect(await axialPicture(page)).toEqual(afterFreeTurn);
    await page.screenshot({ path: join(shots, 'voi-reopened.png') });
  });
});
