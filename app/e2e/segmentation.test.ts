// Automatic Segmentation in the built application in headless Chromium with the real engine, on the sample
// case's CBCT alone (its intra-oral scans left out, so that nothing but the segmentation's objects is in
// the scene): the Data Import step's "Automatic Segmentation" gives the mandible, the maxilla and the
// numbered teeth the phantom holds, each tooth drawn in the 3D view and listed with its name and colour;
// undo takes them away as one step and redo brings them back; a reload reopens the case with the same
// objects, recognised as the segmentation's by their kept files. Screenshots go to e2e/out/.

import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';
import { leaveOutSampleScans } from './implants-page';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const truthFile = fileURLToPath(new URL('../../build/sample/truth.json', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  if (!existsSync(truthFile)) return `${truthFile} is absent: run scripts/build.sh`;
  return '';
}

/** A segmentation object as the store holds it, without its mesh. */
interface SeenObject {
  id: string;
  name: string;
  source: string;
  kind?: string;
  type?: string;
  segment?: boolean;
  visible?: boolean;
  color?: number[];
  matrix: number[] | null;
}

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const TOOTH_NAME = /^Tooth ([1-4][1-8])$/;
/** How far (mm) a tooth found may lie from the middle of the phantom's tooth it stands for. */
const TOOTH_WITHIN_MM = 5;

/** A tooth of the phantom: its number, and the middles of its crown and of its root's apex. */
interface Truth {
  fdi: number;
  crown: number[];
  apex: number[];
}

const middleOf = (tooth: Truth) => tooth.crown.map((value, i) => (value + tooth.apex[i]) / 2);
const distance = (a: number[], b: number[]) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

const objectsOf = (page: Page): Promise<SeenObject[]> => page.evaluate(() =>
  window.__veltraneStore!.read().scans.map(({ id, name, source, kind, type, segment, visible, color, matrix }) =>
    ({ id, name, source, kind, type, segment, visible, color, matrix: matrix ?? null })));

const idle = (page: Page) =>
  page.waitForFunction(() => window.__veltraneStore!.read().progress === '', undefined, { timeout: 300_000 });

/** Waits until a case has opened under a generation past `before`, with nothing running. */
const opened = (page: Page, before: number) => page.waitForFunction((wanted) => {
  const state = window.__veltraneStore?.read();
  return state !== undefined && state.generation > wanted && state.status === 'ready' && state.progress === '';
}, before, { timeout: 200_000 });

const hex = (rgb: number[]) => `#${rgb.map((x) => Math.round(x * 255).toString(16).padStart(2, '0')).join('')}`;

/** The FDI numbers of the teeth among the objects. */
const teethOf = (objects: SeenObject[]) => objects.flatMap((object) => {
  const match = TOOTH_NAME.exec(object.name);
  return match ? [Number(match[1])] : [];
});

/**
 * The objects whose surface the 3D view draws at some of their own vertices: `samples` of each object's
 * vertices, spread through its list, are projected onto the canvas and the view is asked which object it
 * shows there.
 */
const drawnIn3d = (page: Page, ids: string[], samples: number) => page.evaluate(({ wanted, samples }) => {
  const view = window.__veltrane3d!.view();
  view.renderNow();
  const [width, height] = [view.canvas.clientWidth, view.canvas.clientHeight];
  const seen: string[] = [];
  for (const scan of window.__veltraneStore!.read().scans.filter((each) => wanted.includes(each.id))) {
    const p = scan.mesh!.positions;
    const step = Math.max(1, Math.floor(p.length / 3 / samples));
    for (let i = 0; i < p.length / 3; i += step) {
      const [x, y] = view.project([p[3 * i], p[3 * i + 1], p[3 * i + 2]]);
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      if (view.scanAt(x, y)?.object.userData.id === scan.id) {
        seen.push(scan.id);
        break;
      }
    }
  }
  return seen;
}, { wanted: ids, samples });

const showOnly = (page: Page, ids: string[]) => page.evaluate((shown) => window.__veltraneStore!.update((state) => ({
  scans: state.scans.map((scan) => ({ ...scan, visible: shown.includes(scan.id) })),
})), ids);

/** The mean of a mesh's vertices, by object name. */
const centres = (page: Page): Promise<Record<string, number[]>> => page.evaluate(() => Object.fromEntries(
  window.__veltraneStore!.read().scans.map((scan) => {
    const p = scan.mesh!.positions;
    const sum = [0, 0, 0];
    for (let i = 0; i < p.length; i++) sum[i % 3] += p[i];
    return [scan.name, sum.map((value) => value / (p.length / 3))];
  })));

const reason = missing();

describe.skipIf(reason !== '')('automatic segmentation in the browser', () => {
  let app: AppPage;
  let page: Page;
  const truth = existsSync(truthFile) ? (JSON.parse(readFileSync(truthFile, 'utf8')) as { teeth: Truth[] }) : null;
  let made: SeenObject[] = [];

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    await leaveOutSampleScans(page);
    await page.getByRole('button', { name: 'Open the sample case' }).click();
    await opened(page, 0);
    await page.locator('.main-step[data-step="import"]').click();
  });

  afterAll(async () => {
    await app?.close();
  });

  it('finds the jaws and the numbered teeth the sample holds, and lists them with their names and colours', async () => {
    const run = page.getByRole('button', { name: 'Automatic Segmentation' });
    await run.click();
    await expect(page.locator('.import-segmentation-status').textContent()).resolves.toBe('Automatic Segmentation...');
    await idle(page);
    expect(await page.evaluate(() => window.__veltraneStore!.read().error)).toBeNull();
    made = await objectsOf(page);

    const names = made.map((object) => object.name);
    expect(names.slice(0, 4)).toEqual(['Mandible', 'Mandible + Teeth', 'Maxilla', 'Maxilla + Teeth']);
    const teeth = teethOf(made);
    expect(teeth).toHaveLength(made.length - 4);
    expect(new Set(teeth).size).toBe(teeth.length);
    // The phantom's teeth, less one the engine may miss, are found; each tooth found stands where one of
    // the phantom's teeth stands, on the same side of the same jaw (its quadrant).
    expect(teeth.length).toBeGreaterThanOrEqual(truth!.teeth.length - 1);
    const middles = await centres(page);
    const nearest = (at: number[]) => truth!.teeth.reduce((best, tooth) => (distance(middleOf(tooth), at) < distance(middleOf(best), at) ? tooth : best));
    for (const fdi of teeth) {
      const tooth = nearest(middles[`Tooth ${fdi}`]);
      expect({ fdi, quadrant: Math.floor(tooth.fdi / 10), near: distance(middleOf(tooth), middles[`Tooth ${fdi}`]) < TOOTH_WITHIN_MM })
        .toEqual({ fdi, quadrant: Math.floor(fdi / 10), near: true });
    }
    const found = truth!.teeth.filter((tooth) => teeth.some((fdi) => distance(middleOf(tooth), middles[`Tooth ${fdi}`]) < TOOTH_WITHIN_MM));
    expect(found.length).toBeGreaterThanOrEqual(truth!.teeth.length - 1);
    for (const object of made) {
      expect(object).toMatchObject({ kind: 'other', type: 'Bone Surface', segment: true, matrix: IDENTITY });
      expect(object.source.startsWith(`${object.name} (`) && /\([0-9a-f]{8}\)\.stl$/.test(object.source)).toBe(true);
    }
    await expect(page.locator('.import-segmentation-status').textContent())
      .resolves.toBe(`Found Mandible, Mandible + Teeth, Maxilla, Maxilla + Teeth and ${teeth.length} teeth.`);
    expect(await page.evaluate(() => window.__veltraneStore!.history.state().undoLabel)).toBe('Automatic Segmentation');

    const rows = await page.locator('.scan-row').evaluateAll((items) => items.map((item) => ({
      name: item.querySelector('.scan-name')!.textContent,
      colour: (item.querySelector('input[type=color]') as HTMLInputElement).value,
      shown: (item.querySelector('input[type=checkbox]') as HTMLInputElement).checked,
    })));
    expect(rows).toEqual(made.map((object) => ({ name: object.name, colour: hex(object.color!), shown: object.visible })));
    expect(new Set(rows.slice(4).map((row) => row.colour)).size).toBe(teeth.length);
    await page.screenshot({ path: join(shots, 'segmentation-list.png') });
  });

  it('draws both jaws and every tooth in the 3D view', async () => {
    await page.locator('.main-step[data-step="implants"]').click();
    // The CBCT's own rendering and bone surface hidden, as they would cover the surfaces inside them.
    await page.evaluate(() => window.__veltraneStore!.update((state) => ({ show3d: { ...state.show3d, dicom: false }, showBone: false })));
    const shown = made.filter((object) => object.visible);
    const jaws = shown.filter((object) => !TOOTH_NAME.test(object.name));
    expect(jaws.map((object) => object.name)).toEqual(['Mandible', 'Maxilla']);
    expect(await drawnIn3d(page, jaws.map((object) => object.id), 12)).toEqual(jaws.map((object) => object.id));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: join(shots, 'segmentation.png') });
    // Each tooth on its own: a piece of a tooth may lie inside its neighbour, where no view shows it.
    const teeth = shown.filter((object) => TOOTH_NAME.test(object.name));
    const undrawn: string[] = [];
    try {
      await showOnly(page, teeth.map((object) => object.id));
      await page.screenshot({ path: join(shots, 'segmentation-teeth.png') });
      for (const tooth of teeth) {
        await showOnly(page, [tooth.id]);
        if ((await drawnIn3d(page, [tooth.id], 40)).length === 0) undrawn.push(tooth.name);
      }
    } finally {
      await showOnly(page, shown.map((object) => object.id));
    }
    expect(undrawn).toEqual([]);
  });

  it('takes the objects away in one undo step and brings them back by redo', async () => {
    await page.keyboard.press('Control+z');
    expect(await objectsOf(page)).toEqual([]);
    await page.keyboard.press('Control+Shift+z');
    expect(await objectsOf(page)).toEqual(made);
  });

  it('brings the same objects back when the page is reloaded', async () => {
    const kept = await page.evaluate(async () => {
      const { caseId } = window.__veltraneStore!.read();
      return (await window.__veltraneLibrary!.caseFiles(caseId!)).map((file) => file.name);
    });
    expect(made.every((object) => kept.includes(object.source))).toBe(true);
    await page.waitForFunction(() => window.__veltraneLibrary!.writing() === false && window.__veltraneStore!.read().savedAt !== null);
    // Written at once as the page goes away.
    await page.reload();
    await opened(page, 0);
    const back = await objectsOf(page);
    const facts = (objects: SeenObject[]) => objects.map(({ id: _id, ...rest }) => rest);
    expect(facts(back)).toEqual(facts(made));
    expect(await page.evaluate(() => window.__veltraneStore!.read().error)).toBeNull();
  });
});

if (reason !== '') console.log(`Skipping the browser segmentation tests: ${reason}`);
