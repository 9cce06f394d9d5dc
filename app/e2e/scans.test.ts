// Scans in the built application in headless Chromium with the real engine: the sample case's CBCT dropped
// with its two intra-oral scans opens with both scans matched to the CBCT (each placed within 0.25 mm of the
// pose the phantom was made with), shown in the 3D view and outlined in the 2D views; the Data Import step
// keeps an object's original position, places it as another, deletes it, undo brings each step back, and a
// deleted scan comes back from the files kept with the case, matched again. Screenshots go to e2e/out/.

import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppPage } from './app-page';
import { openSampleWithScans, sampleScansMissing } from './sample-scans';

// The engine's automatic placement lands 0.09 mm (upper) and 0.18 mm (lower) from the sample's true poses,
// the same in the native tool; the page must place each scan where the engine says, adding nothing.
const PLACED_WITHIN_MM = 0.25;

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const truthFile = fileURLToPath(new URL('../../build/sample/truth.json', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));
const sampleFolder = join(dist, 'sample');

function missing(): string {
  const sampleMissing = sampleScansMissing(sampleFolder);
  if (sampleMissing) return sampleMissing;
  return existsSync(truthFile) ? '' : `${truthFile} is absent: run scripts/build.sh`;
}

interface SeenScan {
  id: string;
  name: string;
  kind: string;
  type?: string;
  matrix: number[] | null;
  visible?: boolean;
}

const scansOf = (page: Page): Promise<SeenScan[]> => page.evaluate(() =>
  window.__veltraneStore!.read().scans.map(({ id, name, kind, type, matrix, visible }) =>
    ({ id, name, kind: kind as string, type, matrix: matrix ?? null, visible })));

const idle = (page: Page) =>
  page.waitForFunction(() => window.__veltraneStore!.read().progress === '', undefined, { timeout: 200_000 });

/** Mean distance (mm) between the scan's vertices placed by its matrix and by the truth matrix. */
const meanVertexError = (page: Page, name: string, truth: number[]) => page.evaluate(({ name, truth }) => {
  const scan = window.__veltraneStore!.read().scans.find((each) => each.name === name)!;
  const m = scan.matrix!;
  const p = scan.mesh!.positions;
  const place = (t: number[], x: number, y: number, z: number) =>
    [0, 1, 2].map((r) => t[r] * x + t[4 + r] * y + t[8 + r] * z + t[12 + r]);
  let sum = 0;
  for (let i = 0; i < p.length; i += 3) {
    const [a, b] = [place(m, p[i], p[i + 1], p[i + 2]), place(truth, p[i], p[i + 1], p[i + 2])];
    sum += Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  return sum / (p.length / 3);
}, { name, truth });

const pane = (view: string) => `.slice-pane[data-view="${view}"]`;

/** Pixels of a pane drawn in the scan outline colour (#ffaa7f, the user's teeth scan colour). */
const outlinePixels = (page: Page, view: string) => page.evaluate((selector) => {
  const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
  const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - 255) < 30 && Math.abs(data[i + 1] - 170) < 30 && Math.abs(data[i + 2] - 127) < 30) count += 1;
  }
  return count;
}, pane(view));

/** Waits for the next frame of every view, so that the canvases show the store as it is. */
const drawn = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

const setVisible = (page: Page, visible: boolean) =>
  page.evaluate((shown) => window.__veltraneStore!.update((state) => ({ scans: state.scans.map((scan) => ({ ...scan, visible: shown })) })), visible);

const reason = missing();

describe.skipIf(reason !== '')('scans in the browser', () => {
  let app: AppPage;
  let page: Page;
  const truth = existsSync(truthFile) ? (JSON.parse(readFileSync(truthFile, 'utf8')) as { scanPoses: Record<string, number[]> }) : null;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    app = await openSampleWithScans(dist, sampleFolder);
    page = app.page;
  });

  afterAll(async () => {
    await app?.close();
  });

  it('matches both scans to the CBCT on arrival, each within 0.25 mm of its pose', async () => {
    const scans = await scansOf(page);
    expect(await page.evaluate(() => window.__veltraneStore!.read().error)).toBeNull();
    expect(scans.map(({ name, kind, type }) => ({ name, kind, type }))).toEqual([
      { name: 'scan-lower.stl', kind: 'lower', type: 'Anatomy' },
      { name: 'scan-upper.stl', kind: 'upper', type: 'Antagonist' },
    ]);
    for (const [name, jaw] of [['scan-lower.stl', 'lower'], ['scan-upper.stl', 'upper']]) {
      expect(await meanVertexError(page, name, truth!.scanPoses[jaw])).toBeLessThan(PLACED_WITHIN_MM);
    }
    expect(await page.evaluate(() => window.__veltraneStore!.history.state().undoLabel)).toBe('Match to the CBCT');
  });

  it('shows them on the teeth in the 3D view and outlines them in the 2D views', async () => {
    await page.locator('.main-step[data-step="cpr"]').click();
    await page.getByRole('button', { name: 'Automatic', exact: true }).click();
    await page.getByRole('button', { name: 'Mandible' }).click();
    await idle(page);
    await page.locator('.main-step[data-step="implants"]').click();
    // A panoramic tall enough to hold the crowns of both jaws.
    await page.evaluate(() => window.__veltraneStore!.update({ panoHeight: 70 }));
    const views = ['pano', 'cross', 'tangent'];
    for (const view of views) await page.locator(`${pane(view)}[data-images="current"]`).waitFor();
    const counted = async () => Object.fromEntries(await Promise.all(views.map(async (view) => [view, await outlinePixels(page, view)])));
    await drawn(page);
    const shown = await counted();
    await page.screenshot({ path: join(shots, 'scans-matched.png') });
    await setVisible(page, false);
    await drawn(page);
    const hidden = await counted();
    await setVisible(page, true);
    for (const view of views) {
      expect(shown[view]).toBeGreaterThan(100);
      expect(hidden[view]).toBeLessThan(shown[view] / 10);
    }

    // Rays from a grid over the 3D view land on each scan's surface.
    const hits = await page.evaluate(() => {
      const view = window.__veltrane3d!.view();
      const counts: Record<string, number> = {};
      const [width, height] = [view.canvas.clientWidth, view.canvas.clientHeight];
      for (let i = 0.5; i < 16; i++) {
        for (let j = 0.5; j < 16; j++) {
          const id = view.scanAt((i * width) / 16, (j * height) / 16)?.object.userData.id as string | undefined;
          if (id) counts[id] = (counts[id] ?? 0) + 1;
        }
      }
      return counts;
    });
    for (const scan of await scansOf(page)) expect(hits[scan.id]).toBeGreaterThan(3);
  });

  it('keeps the original position, places as another, deletes, and undoes each in the Data Import step', async () => {
    await page.locator('.main-step[data-step="import"]').click();
    const [lower, upper] = await scansOf(page);
    await page.locator(`.scan-row[data-scan-id="${lower.id}"] .scan-name`).click();
    await page.getByRole('button', { name: 'Keep original position' }).click();
    expect((await scansOf(page))[0].matrix).toEqual([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
    await page.locator('.scan-tools label', { hasText: 'Same as:' }).locator('select').selectOption({ label: upper.name });
    expect((await scansOf(page))[0].matrix).toEqual(upper.matrix);
    await page.screenshot({ path: join(shots, 'scans-import-step.png') });
    await page.locator(`.scan-row[data-scan-id="${lower.id}"]`).getByRole('button', { name: 'Delete' }).click();
    expect((await scansOf(page)).map((scan) => scan.name)).toEqual(['scan-upper.stl']);
    expect(await page.evaluate(() => window.__veltraneStore!.read().removedSources)).toEqual(['scan-lower.stl']);

    for (let step = 0; step < 3; step++) await page.keyboard.press('Control+z');
    const restored = await scansOf(page);
    expect(restored.map((scan) => scan.name)).toEqual(['scan-lower.stl', 'scan-upper.stl']);
    expect(restored[0].matrix).toEqual(lower.matrix);
    expect(await page.evaluate(() => window.__veltraneStore!.read().removedSources)).toEqual([]);
  });

  it('imports a deleted scan again from the files kept with the case, matched to the CBCT', async () => {
    const [lower] = await scansOf(page);
    await page.locator(`.scan-row[data-scan-id="${lower.id}"]`).getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('button', { name: 'Kept with this case' }).click();
    await page.locator('.import-kept').waitFor();
    await expect(page.locator('.import-kept label').allTextContents()).resolves.toEqual([' scan-lower.stl']);
    await page.getByRole('button', { name: 'Add to the import' }).click();
    await page.locator('.import-row').waitFor();
    await expect(page.locator('.import-row select').nth(1).inputValue()).resolves.toBe('match');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.waitForFunction(() => window.__veltraneStore!.read().scans.length === 2, undefined, { timeout: 60_000 });
    await idle(page);
    const again = (await scansOf(page)).find((scan) => scan.name === 'scan-lower.stl')!;
    expect(again).toMatchObject({ kind: 'lower', type: 'Anatomy' });
    expect(await meanVertexError(page, 'scan-lower.stl', truth!.scanPoses.lower)).toBeLessThan(PLACED_WITHIN_MM);
    expect(await page.evaluate(() => window.__veltraneStore!.read().removedSources)).toEqual([]);
    await page.screenshot({ path: join(shots, 'scans-imported-again.png') });
  });
});

if (reason !== '') console.log(`Skipping the browser scan tests: ${reason}`);
