// The Nerve Settings step in the built application in headless Chromium with the real engine, on the sample
// case (a generated jaw CBCT whose truth lists its two mandibular canals): with the mandible's automatic curve,
// "Automatic Nerve Detection" finds both canals, which are drawn in the nerves' colour where the truth canals
// lie in the panoramic and 3D views (along the stretch of each that the engine traced, whose share of the
// truth the output tells), as one undo step. A canal whose side the engine could not tell is
// previewed and "Which side is this canal?" is asked; the engine's label route needs an AI label map, which
// this build cannot install in the browser, so that answer is put in for the engine's. A canal drawn by points
// on the panoramic and moved on the cross-section follows the clicks, each point its own undo step, undone and
// redone by Ctrl+Z and Ctrl+Shift+Z. Screenshots go to a temporary folder (or VELTRANE_SHOTS) named in the output.

import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { NervesValue } from '../engine-host/decoders';
import type { Nerve, Vec3 } from '../store/state';
import type { Frame } from '../views/frames';
import { paneContent } from '../views/slice-pane-frame';
import { addScaled, dot, length, sub } from '../views/vec3';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';
import { openSampleWithCurve, pane, panePixel, tintedIn3d, tintedInPane, viewState } from './implants-page';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const truthFile = process.env.VELTRANE_SAMPLE_TRUTH ?? fileURLToPath(new URL('../../build/sample/truth.json', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  if (!existsSync(truthFile)) return `${truthFile} is absent: run scripts/build.sh`;
  return '';
}

interface Truth {
  canals: { right: Vec3[]; left: Vec3[]; radius: number };
}

/** The point a fraction of the way along a polyline. */
function along(points: Vec3[], fraction: number): Vec3 {
  const lengths = points.slice(1).map((p, i) => length(sub(p, points[i])));
  let left = fraction * lengths.reduce((sum, l) => sum + l, 0);
  for (let i = 0; i < lengths.length; i++) {
    if (left <= lengths[i]) return addScaled(points[i], sub(points[i + 1], points[i]), left / lengths[i]);
    left -= lengths[i];
  }
  return points[points.length - 1];
}

/** The distance from a point to a polyline. */
function distanceTo(point: Vec3, line: Vec3[]): number {
  let best = Infinity;
  for (let i = 0; i + 1 < line.length; i++) {
    const step = sub(line[i + 1], line[i]);
    const squared = dot(step, step);
    const t = squared > 0 ? Math.min(1, Math.max(0, dot(sub(point, line[i]), step) / squared)) : 0;
    best = Math.min(best, length(sub(point, addScaled(line[i], step, t))));
  }
  return best;
}

/** The truth canal's points that the traced canal runs along (within 1.5 mm). */
const tracedStretch = (truthCanal: Vec3[], traced: Vec3[]): Vec3[] => truthCanal.filter((p) => distanceTo(p, traced) <= 1.5);

/** Where a polyline crosses a flat frame's plane, or null. */
function crossing(points: Vec3[], frame: Frame): Vec3 | null {
  const { origin, n } = frame.plane!;
  const depth = (p: Vec3) => dot(sub(p, origin), n);
  for (let i = 0; i + 1 < points.length; i++) {
    const [d0, d1] = [depth(points[i]), depth(points[i + 1])];
    if (d0 * d1 <= 0 && d0 !== d1) return addScaled(points[i], sub(points[i + 1], points[i]), d0 / (d0 - d1));
  }
  return null;
}

const nerves = (page: Page): Promise<Nerve[]> => page.evaluate(() => window.__veltraneStore!.read().nerves);
const history = (page: Page) => page.evaluate(() => window.__veltraneStore!.history.state());
const nextFrame = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function frameOf(page: Page, view: 'pano' | 'cross'): Promise<Frame> {
  const content = paneContent(view, await viewState(page));
  if (!('frame' in content)) throw new Error(`the ${view} view shows no frame`);
  return content.frame;
}

/** The points of a canal the panoramic shows, at fractions of its length. */
const shownOnPano = (page: Page, canal: Vec3[], fractions: number[]): Promise<Vec3[]> =>
  shownAmong(page, fractions.map((f) => along(canal, f)));

/** The points of a list at fractions of its count. */
const pick = (points: Vec3[], fractions: number[]): Vec3[] => fractions.map((f) => points[Math.round(f * (points.length - 1))]);

/** The points the panoramic shows, 2 mm or more inside its edges. */
async function shownAmong(page: Page, points: Vec3[]): Promise<Vec3[]> {
  const frame = await frameOf(page, 'pano');
  const [a0, b0, a1, b1] = frame.extent;
  return points.filter((p) => {
    const [a, b] = frame.toView(p);
    return a > a0 + 2 && a < a1 - 2 && b > b0 + 2 && b < b1 - 2;
  });
}

const shots = process.env.VELTRANE_SHOTS ?? mkdtempSync(join(tmpdir(), 'veltrane-nerves-'));
const shot = async (page: Page, name: string) => {
  await nextFrame(page);
  await page.screenshot({ path: join(shots, `${name}.png`) });
};

async function paneClick(page: Page, view: 'pano' | 'cross', point: Vec3, button: 'left' | 'right' = 'left'): Promise<void> {
  const at = await panePixel(page, view, point);
  await page.mouse.click(at.box.x + at.x, at.box.y + at.y, { button });
}

/** Makes the page's engine answer the next nerves request with `answer` instead of tracing. */
async function answerNervesWith(page: Page, answer: NervesValue): Promise<void> {
  await page.evaluate((value) => {
    const post = Worker.prototype.postMessage as (this: Worker, message: unknown, transfer: Transferable[]) => void;
    Worker.prototype.postMessage = function (this: Worker, message: { id: number; req?: { kind: string } }, transfer: Transferable[]) {
      if (message?.req?.kind !== 'nerves') return post.call(this, message, transfer);
      Worker.prototype.postMessage = post as typeof Worker.prototype.postMessage;
      setTimeout(() => this.onmessage?.({ data: { id: message.id, res: { ok: true, value } } } as MessageEvent), 0);
    } as typeof Worker.prototype.postMessage;
  }, answer);
}

const reason = missing();

describe.skipIf(reason !== '')('the Nerve Settings step in the browser', () => {
  let app: AppPage;
  let page: Page;
  const truth = reason === '' ? (JSON.parse(readFileSync(truthFile, 'utf8')) as Truth) : null;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    console.log(`Nerve screenshots: ${shots}`);
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    // On a loaded machine the page can be busy for tens of seconds drawing the opened case's views.
    page.setDefaultTimeout(90_000);
    await openSampleWithCurve(page, 'mandible');
    expect(await page.evaluate(() => window.__veltraneStore!.read().curve)).not.toBeNull();
    // What the opening said (of the scans, say) is not this step's: the error line starts empty.
    await page.evaluate(() => window.__veltraneStore!.update({ error: null }));
    await page.locator('.main-step[data-step="nerves"]').click();
  }, 300_000);

  afterAll(async () => {
    await app?.close();
  });

  it('finds both canals and draws them where the truth canals lie, in the panoramic and 3D views', async () => {
    const before = (await history(page)).undo;
    await page.getByRole('button', { name: 'Automatic Nerve Detection' }).click();
    await page.waitForFunction(() => {
      const state = window.__veltraneStore!.read();
      return state.progress === '' && (state.nerves.length > 0 || state.error !== null);
    }, undefined, { timeout: 120_000 });
    expect(await page.evaluate(() => window.__veltraneStore!.read().error)).toBeNull();
    await expect.poll(() => page.locator('.nerve-report').textContent()).toBe('Both nerves found.');
    const found = await nerves(page);
    expect(found.map((n) => [n.side, n.diameter, n.ai])).toEqual([['right', 2.1, undefined], ['left', 2.1, undefined]]);
    expect(await history(page)).toMatchObject({ undo: before + 1, undoLabel: 'Automatic Nerve Detection' });

    await page.locator(`${pane('pano')}[data-images="current"]`).waitFor();
    const stretches = new Map<string, Vec3[]>();
    for (const side of ['right', 'left'] as const) {
      const stretch = tracedStretch(truth!.canals[side], found.find((n) => n.side === side)!.points);
      console.log(`The ${side} canal traced along ${stretch.length} of the truth's ${truth!.canals[side].length} points.`);
      expect(stretch.length).toBeGreaterThanOrEqual(10);
      stretches.set(side, stretch);
      const points = await shownAmong(page, pick(stretch, [0.1, 0.3, 0.5, 0.7, 0.9]));
      expect(points.length).toBeGreaterThan(2);
      for (const point of points) {
        const at = await panePixel(page, 'pano', point);
        expect(await tintedInPane(page, 'pano', at.x, at.y, 10, 'pink')).toBeGreaterThan(10);
        // 12 mm above the canal, among the teeth roots, nothing is drawn in the nerves' colour.
        const above = await panePixel(page, 'pano', addScaled(point, [0, 0, 1], 12));
        expect(await tintedInPane(page, 'pano', above.x, above.y, 6, 'pink')).toBe(0);
      }
    }
    await shot(page, 'nerves-found');

    // In 3D the volume hides the canals in the bone: shown alone, the tubes are where the truth canals project.
    await page.evaluate(() => {
      const store = window.__veltraneStore!;
      store.update({ show3d: { ...store.read().show3d, dicom: false }, showBone: false });
    });
    for (const stretch of stretches.values()) {
      for (const point of pick(stretch, [0.2, 0.5, 0.8])) expect(await tintedIn3d(page, point, 5, 'pink')).toBeGreaterThan(5);
    }
    expect(await tintedIn3d(page, addScaled(pick(stretches.get('right')!, [0.5])[0], [0, 0, 1], 15), 5, 'pink')).toBe(0);
    await shot(page, 'nerves-found-3d');
    await page.evaluate(() => {
      const store = window.__veltraneStore!;
      store.update({ show3d: { ...store.read().show3d, dicom: true }, showBone: true });
    });

    // Undo takes both canals away in one step; redo brings them back.
    await page.keyboard.press('Control+Z');
    expect(await nerves(page)).toEqual([]);
    await page.keyboard.press('Control+Shift+Z');
    expect(await nerves(page)).toEqual(found);
  });

  it('asks which side a canal is when the engine could not tell, with the canal previewed', async () => {
    const right = (await nerves(page)).find((n) => n.side === 'right')!;
    await page.locator(`.nerve-row[data-id="${right.id}"]`).getByRole('button', { name: 'Delete' }).click();
    expect((await nerves(page)).map((n) => n.side)).toEqual(['left']);
    expect((await history(page)).undoLabel).toBe('Delete Object');

    // A canal from AI labels lying on the patient's right, but traced from its front end: placed left, uncertain.
    const canal = truth!.canals.right.filter((_, i) => i % 8 === 0).reverse();
    const bridged = canal.slice(1).map((_, i) => i === 3);
    await answerNervesWith(page, { right: [], left: canal, ai: true, uncertain: { right: false, left: true }, bridged: { right: [], left: bridged } });
    await page.getByRole('button', { name: 'Automatic Nerve Detection' }).click();
    const question = page.getByRole('dialog');
    await expect.poll(() => question.locator('p').textContent()).toBe('Which side is this canal?');
    expect(await page.evaluate(() => window.__veltraneStore!.read().nervePreview?.points.length)).toBe(canal.length);
    await nextFrame(page);
    const [middle] = await shownOnPano(page, canal, [0.5]);
    const at = await panePixel(page, 'pano', middle);
    expect(await tintedInPane(page, 'pano', at.x, at.y, 10, 'pink')).toBeGreaterThan(5);
    await shot(page, 'nerves-side-question');

    await question.getByRole('button', { name: 'Right' }).click();
    await expect.poll(() => page.locator('.nerve-report').textContent()).toBe('The right nerve was found.');
    const added = (await nerves(page)).find((n) => n.side === 'right')!;
    expect(added).toMatchObject({ points: canal, diameter: 2.1, ai: { confirmed: false, bridged } });
    expect(await page.evaluate(() => window.__veltraneStore!.read().nervePreview)).toBeNull();
    await page.locator(`.nerve-row[data-id="${added.id}"]`).getByRole('button', { name: 'Confirm' }).click();
    expect((await nerves(page)).find((n) => n.id === added.id)!.ai?.confirmed).toBe(true);
    expect((await history(page)).undoLabel).toBe('Confirm Nerve');
  });

  it('draws a canal by points on the panoramic, moves a point on the cross-section, undoes and redoes', async () => {
    const left = (await nerves(page)).find((n) => n.side === 'left')!;
    await page.locator(`.nerve-row[data-id="${left.id}"]`).getByRole('button', { name: 'Delete' }).click();
    // The cross-section at the curve's start, out of the way of the clicks.
    await page.evaluate(() => window.__veltraneStore!.update({ s: 0, tanOffset: 0, panoOffset: 0 }));
    await page.getByRole('button', { name: 'Add Left Nerve' }).click();
    const drawing = await page.evaluate(() => window.__veltraneStore!.read().drawingNerve);
    expect(drawing).not.toBeNull();

    const targets = await shownOnPano(page, truth!.canals.left, [0.35, 0.5, 0.65, 0.8]);
    expect(targets).toHaveLength(4);
    for (const target of targets) await paneClick(page, 'pano', target);
    const drawn = (await nerves(page)).find((n) => n.id === drawing)!;
    expect(drawn).toMatchObject({ side: 'left', diameter: 2 });
    expect(drawn.points).toHaveLength(4);
    const pano = await frameOf(page, 'pano');
    drawn.points.forEach((p, i) => {
      const [a, b, depth] = pano.toView(p);
      const [ta, tb] = pano.toView(targets[i]);
      expect(Math.hypot(a - ta, b - tb)).toBeLessThan(0.4);
      expect(Math.abs(depth)).toBeLessThan(0.3);
    });
    expect(await history(page)).toMatchObject({ undoLabel: 'Add point' });
    await shot(page, 'nerves-drawing');

    // The second point, seen on the cross-section through it, is dragged onto the canal there.
    const [s] = pano.toView(drawn.points[1]);
    await page.evaluate((arc) => window.__veltraneStore!.update({ s: arc }), s);
    await page.locator(`${pane('cross')}[data-images="current"]`).waitFor();
    const cross = await frameOf(page, 'cross');
    const onCanal = crossing(truth!.canals.left, cross)!;
    const from = await panePixel(page, 'cross', drawn.points[1]);
    const to = await panePixel(page, 'cross', onCanal);
    await page.mouse.move(from.box.x + from.x, from.box.y + from.y);
    await page.mouse.down();
    await page.mouse.move(to.box.x + to.x, to.box.y + to.y, { steps: 5 });
    await page.mouse.up();
    const moved = (await nerves(page)).find((n) => n.id === drawing)!;
    expect(length(sub(moved.points[1], onCanal))).toBeLessThan(0.5);
    expect(moved.points[0]).toEqual(drawn.points[0]);
    expect(await history(page)).toMatchObject({ undoLabel: 'Move point' });
    await shot(page, 'nerves-moved');

    await page.keyboard.press('Control+Z');
    expect((await nerves(page)).find((n) => n.id === drawing)!.points).toEqual(drawn.points);
    await page.keyboard.press('Control+Shift+Z');
    expect((await nerves(page)).find((n) => n.id === drawing)!.points).toEqual(moved.points);

    // A right-click on the last point on the panoramic deletes it; Escape ends the drawing.
    await page.evaluate(() => window.__veltraneStore!.update({ s: 0 }));
    await nextFrame(page);
    await paneClick(page, 'pano', moved.points[3], 'right');
    expect((await nerves(page)).find((n) => n.id === drawing)!.points).toEqual(moved.points.slice(0, 3));
    expect((await history(page)).undoLabel).toBe('Delete point');
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => window.__veltraneStore!.read().drawingNerve)).toBeNull();

    // A nerve left without points goes when the step changes.
    await page.getByRole('button', { name: 'Add Custom Object' }).click();
    expect(await nerves(page)).toHaveLength(3);
    await page.locator('.main-step[data-step="implants"]').click();
    expect((await nerves(page)).map((n) => n.side).sort()).toEqual(['left', 'right']);
  });
});

if (reason !== '') console.log(`Skipping the browser Nerve Settings tests: ${reason}`);
