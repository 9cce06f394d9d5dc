// The object tools in the built application in headless Chromium with the real engine, on the sample case
// with its two intra-oral scans: "Simplify Mesh" leaves fewer triangles in the store and in the 3D view, undo
// brings the scan's mesh back and redo the simplified one; a mesh of two pieces imported in Data Import is
// split into "{name} - Split  0" and "1" and loses its small piece to "Remove Isolated Components"; an open
// scan analysed, repaired and filled is closed by the next analysis (slow: a full-size scan); and a reload brings the edited meshes
// back from the files kept with the case. Screenshot: e2e/out/meshtools-analysed.png.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppPage } from './app-page';
import { openSampleWithScans, sampleScansMissing } from './sample-scans';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));
const sampleFolder = join(dist, 'sample');

/** A binary STL of a 10 mm cube (12 triangles) and, 30 mm away, a 2 mm tetrahedron (4 triangles). */
function twoPieces(): Buffer {
  const cube = [[0, 0, 0], [10, 0, 0], [10, 10, 0], [0, 10, 0], [0, 0, 10], [10, 0, 10], [10, 10, 10], [0, 10, 10]];
  const cubeFaces = [[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4], [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7]];
  const tetra = [[40, 0, 0], [42, 0, 0], [40, 2, 0], [40, 0, 2]];
  const tetraFaces = [[0, 2, 1], [0, 1, 3], [1, 2, 3], [2, 0, 3]];
  const triangles = [...cubeFaces.map((face) => face.map((i) => cube[i])), ...tetraFaces.map((face) => face.map((i) => tetra[i]))];
  const bytes = Buffer.alloc(84 + 50 * triangles.length);
  bytes.writeUInt32LE(triangles.length, 80);
  triangles.forEach((corners, t) => corners.flat().forEach((value, k) => bytes.writeFloatLE(value, 84 + 50 * t + 12 + 4 * k)));
  return bytes;
}

interface SeenScan { id: string; name: string; triangles: number; source: string; type?: string }

const scansOf = (page: Page): Promise<SeenScan[]> => page.evaluate(() =>
  window.__veltraneStore!.read().scans.map(({ id, name, mesh, source, type }) => ({ id, name, source, type, triangles: (mesh?.indices.length ?? 0) / 3 })));

const scanNamed = async (page: Page, name: string) => (await scansOf(page)).find((scan) => scan.name === name)!;

/** Triangles of the scan's mesh in the 3D view's scene (0 when it isn't shown). */
const shownTriangles = (page: Page, id: string) => page.evaluate((wanted) => {
  type Shown = { userData: { id?: string }; geometry?: { index: { count: number } | null } };
  const view = window.__veltrane3d!.view() as unknown as { scans: { children: Shown[] } };
  const mesh = view.scans.children.find((child) => child.userData.id === wanted);
  return mesh?.geometry?.index ? mesh.geometry.index.count / 3 : 0;
}, id);

const idle = (page: Page) =>
  page.waitForFunction(() => window.__veltraneStore!.read().progress === '', undefined, { timeout: 200_000 });

const errorOf = (page: Page) => page.evaluate(() => window.__veltraneStore!.read().error);
const undoLabel = (page: Page) => page.evaluate(() => window.__veltraneStore!.history.state().undoLabel);
const drawn = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

const tools = (page: Page) => page.locator('.mesh-tools');

async function select(page: Page, name: string): Promise<void> {
  const { id } = await scanNamed(page, name);
  const row = page.locator(`.scan-row[data-scan-id="${id}"] .scan-name`);
  if ((await row.getAttribute('aria-pressed')) !== 'true') await row.click();
  await tools(page).waitFor();
}

async function runTool(page: Page, title: string): Promise<void> {
  await tools(page).getByRole('button', { name: title, exact: true }).click();
  await idle(page);
}

const setField = (page: Page, label: string, value: string) => tools(page).locator('label', { hasText: label }).locator('input').fill(value)
  .then(() => tools(page).locator('label', { hasText: label }).locator('input').dispatchEvent('change'));

const reason = sampleScansMissing(sampleFolder);

describe.skipIf(reason !== '')('object tools in the browser', () => {
  let app: AppPage;
  let page: Page;
  let scratch = '';

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    scratch = mkdtempSync(join(tmpdir(), 'veltrane-meshtools-'));
    app = await openSampleWithScans(dist, sampleFolder);
    page = app.page;
    await page.locator('.main-step[data-step="import"]').click();
  });

  afterAll(async () => {
    await app?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('simplifies a scan: fewer triangles in the 3D view, undone and redone as one step', async () => {
    const before = await scanNamed(page, 'scan-lower.stl');
    await select(page, 'scan-lower.stl');
    await setField(page, 'Strength', '50');
    await runTool(page, 'Simplify Mesh');
    expect(await errorOf(page)).toBeNull();
    const after = await scanNamed(page, 'scan-lower.stl');
    expect(after.triangles).toBeLessThanOrEqual(Math.round(before.triangles / 2) + 1);
    expect(after.source).toMatch(/^scan-lower \([0-9a-f]{8}\)\.ply$/);
    expect(await undoLabel(page)).toBe('Simplify Mesh');
    await drawn(page);
    expect(await shownTriangles(page, before.id)).toBe(after.triangles);

    await page.keyboard.press('Control+z');
    expect(await scanNamed(page, 'scan-lower.stl')).toEqual(before);
    await drawn(page);
    expect(await shownTriangles(page, before.id)).toBe(before.triangles);
    await page.keyboard.press('Control+Shift+z');
    expect(await scanNamed(page, 'scan-lower.stl')).toEqual(after);
  });

  it('splits a mesh of two pieces and removes its small piece', async () => {
    const file = join(scratch, 'two-pieces.stl');
    writeFileSync(file, twoPieces());
    await page.locator('.import-sources input[type="file"]').setInputFiles(file);
    await page.locator('.import-row').waitFor();
    await page.locator('.import-row select').nth(1).selectOption('keep');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.waitForFunction(() => window.__veltraneStore!.read().scans.length === 3, undefined, { timeout: 60_000 });
    await idle(page);

    await select(page, 'two-pieces.stl');
    await runTool(page, 'Split Isolated Components');
    const pieces = (await scansOf(page)).filter((scan) => scan.name.startsWith('two-pieces.stl - Split'));
    expect(pieces.map(({ name, triangles, type }) => ({ name, triangles, type }))).toEqual([
      { name: 'two-pieces.stl - Split  0', triangles: 12, type: 'Other' },
      { name: 'two-pieces.stl - Split  1', triangles: 4, type: 'Other' },
    ]);
    expect(await undoLabel(page)).toBe('Split Isolated Components');

    await setField(page, 'Ratio', '50');
    await runTool(page, 'Remove Isolated Components');
    expect(await errorOf(page)).toBeNull();
    expect((await scanNamed(page, 'two-pieces.stl')).triangles).toBe(12);
    expect(await undoLabel(page)).toBe('Remove Isolated Components');
  });

  it('repairs and fills an open scan until the analysis finds it closed', async () => {
    await select(page, 'scan-upper.stl');
    await runTool(page, 'Analyse Mesh');
    await expect(tools(page).locator('.mesh-holes').textContent()).resolves.toMatch(/^Holes: \d+ border loops?\.$/);
    console.log(`Found in the upper scan: ${await tools(page).locator('.mesh-report').textContent()}`);
    const repair = tools(page).getByRole('button', { name: 'Mesh Repair', exact: true });
    if (await repair.isEnabled()) await runTool(page, 'Mesh Repair');
    await runTool(page, 'Fill Holes');
    expect(await errorOf(page)).toBeNull();
    expect(await undoLabel(page)).toBe('Fill Holes');
    await runTool(page, 'Analyse Mesh');
    await expect(tools(page).locator('.mesh-closed').textContent()).resolves.toBe('The surface is closed (no holes).');
    console.log(`Found once repaired and filled: ${await tools(page).locator('.mesh-report').textContent()}`);
    await drawn(page);
    await page.screenshot({ path: join(shots, 'meshtools-analysed.png') });
  }, 400_000);

  // Objects whose meshes are the same (the cube split off and the object left with the cube alone) may come
  // back from either one's file.
  it('brings the edited meshes back over a reload', async () => {
    const edited = (await scansOf(page)).map(({ name, triangles }) => ({ name, triangles }));
    await page.waitForFunction(() => window.__veltraneStore!.read().savedAt !== null, undefined, { timeout: 30_000 });
    await page.reload();
    await page.waitForFunction((wanted) => {
      const state = window.__veltraneStore?.read();
      return state !== undefined && state.generation > wanted && state.status === 'ready' && state.progress === '';
    }, 0, { timeout: 200_000 });
    await page.waitForFunction((count) => window.__veltraneStore!.read().scans.length === count, edited.length, { timeout: 60_000 });
    const reopened = await scansOf(page);
    expect(reopened.map(({ name, triangles }) => ({ name, triangles }))).toEqual(expect.arrayContaining(edited));
    for (const scan of reopened) expect(scan.source).toMatch(/ \([0-9a-f]{8}\)\.ply$/);
    expect(await errorOf(page)).toBeNull();
  });
});

if (reason !== '') console.log(`Skipping the browser object tool tests: ${reason}`);
