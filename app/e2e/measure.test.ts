// Measuring in the built application in headless Chromium with the real engine, on the sample case (a
// generated jaw CBCT whose truth gives each crown's width across the arch through its bulge): with the
// cross-section turned into the plane of a lower molar's axis and cheek direction, a distance clicked at
// the crown's edges as the image shows them matches the truth within 0.3 mm; an angle between the axis and
// the cheek direction reads 90°; a region shows its area and grey-value statistics; dragging a point
// changes the distance (one undo step "Move Measurement"); a distance is placed on the 3D view; "Clear All
// Measurements" removes them all as one undo step, which the toolbar's undo brings back. Screenshots go to
// a temporary folder (or VELTRANE_SHOTS) named in the output.

import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { STATISTICS_FAILED } from '../measure/roi-runner';
import type { RulerState } from '../measure/ruler';
import type { Measurement, Vec3 } from '../store/objects';
import { centreOn, viewCurve } from '../views/frames';
import type { PanoCurve } from '../views/curve';
import { crossAnglesFor } from '../views/picked-view';
import { addScaled, cross, dot, length, normalise, sub } from '../views/vec3';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';
import { openSampleWithCurve, pane, panePixel, tintedInPane, viewState } from './implants-page';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const truthFile = process.env.VELTRANE_SAMPLE_TRUTH ?? fileURLToPath(new URL('../../build/sample/truth.json', import.meta.url));

interface Tooth {
  fdi: number;
  axis: Vec3;
  bulge?: Vec3;
  buccal?: Vec3;
  buccolingual?: number;
}

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  if (!existsSync(truthFile)) return `${truthFile} is absent: run scripts/build.sh`;
  const teeth = (JSON.parse(readFileSync(truthFile, 'utf8')) as { teeth: Tooth[] }).teeth;
  if (teeth[0]?.buccolingual === undefined) return `${truthFile} gives no crown widths: run scripts/build.sh`;
  return '';
}

const MOLARS = [46, 36, 47, 37];
const reason = missing();

const measurements = (page: Page): Promise<Measurement[]> => page.evaluate(() => window.__veltraneStore!.read().measurements);
const history = (page: Page) => page.evaluate(() => window.__veltraneStore!.history.state());
const distance = (a: Vec3, b: Vec3) => length(sub(a, b));

const shots = process.env.VELTRANE_SHOTS ?? mkdtempSync(join(tmpdir(), 'veltrane-measure-'));
const shot = async (page: Page, name: string) => {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: join(shots, `${name}.png`) });
};

/**
 * Where the crown's edges lie along a line through it, as the image shows them: walking in from each end,
 * where the grey value first reaches half way from the value outside to the brightest value on that half.
 */
async function edgesAlong(page: Page, from: Vec3, to: Vec3): Promise<[Vec3, Vec3]> {
  const step = 0.05;
  const count = Math.round(distance(from, to) / step) + 1;
  const values = await page.evaluate(async (req) => Array.from(await (window as unknown as {
    __veltraneEngine(r: unknown): Promise<Float32Array>;
  }).__veltraneEngine(req)), { kind: 'sampleLine', from, to, samples: count });
  const edgeFrom = (profile: number[]): number => {
    const half = profile.slice(0, profile.length >> 1);
    const outside = [...half.slice(0, 20)].sort((a, b) => a - b)[10];
    const threshold = (outside + Math.max(...half)) / 2;
    const k = half.findIndex((v) => v >= threshold);
    return k - 1 + (threshold - half[k - 1]) / (half[k] - half[k - 1]);
  };
  const first = edgeFrom(values);
  const last = count - 1 - edgeFrom([...values].reverse());
  const along = normalise(sub(to, from));
  return [addScaled(from, along, first * step), addScaled(from, along, last * step)];
}

describe.skipIf(reason !== '')('measuring in the browser', () => {
  let app: AppPage;
  let page: Page;
  let tooth: Required<Tooth>;
  /** The pane pixel of a point on the cross-section, with the pane's box, for the mouse. */
  const onCross = async (point: Vec3) => {
    const at = await panePixel(page, 'cross', point);
    return { x: at.box.x + at.x, y: at.box.y + at.y };
  };
  const clickCross = async (point: Vec3, button: 'left' | 'right' = 'left') => {
    const { x, y } = await onCross(point);
    await page.mouse.click(x, y, { button });
  };
  const rulerItem = async (label: string) => {
    await page.getByRole('button', { name: 'Ruler' }).click();
    await page.getByRole('menuitem', { name: label, exact: true }).click();
  };
  /** A point of the cross-section's plane, in mm along the cheek direction and the axis from the bulge. */
  const inPlane = (buccal: number, up: number): Vec3 => addScaled(addScaled(tooth.bulge, tooth.buccal, buccal), tooth.axis, up);

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    console.log(`Measuring screenshots: ${shots}`);
    const teeth = (JSON.parse(readFileSync(truthFile, 'utf8')) as { teeth: Tooth[] }).teeth;
    tooth = teeth.find((t) => MOLARS.includes(t.fdi)) as Required<Tooth>;
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    // The machine the tests share may be busy: the page is given longer than the usual 30 s to answer.
    page.setDefaultTimeout(90_000);
    await openSampleWithCurve(page, 'mandible');
    await page.locator('.main-step[data-step="implants"]').click();
    // The cross-section through the crown's bulge, turned to hold the tooth's axis and cheek direction.
    const state = await viewState(page);
    const curve = viewCurve(state.curve as PanoCurve, 'mandible');
    const centre = centreOn(curve, tooth.bulge);
    const turns = crossAnglesFor(curve, centre.s, cross(tooth.axis, tooth.buccal))!;
    await page.evaluate((patch) => window.__veltraneStore!.update(patch), { ...centre, ...turns, tanTurn: turns.crossTurn });
    await page.locator(`${pane('cross')}[data-images="current"]`).waitFor();
  }, 300_000);

  afterAll(async () => {
    await app?.close();
  });

  it('measures the crown\'s width across the arch as the truth gives it', async () => {
    const half = tooth.buccolingual / 2;
    const [lingual, buccal] = await edgesAlong(page, inPlane(-half - 3, 0), inPlane(half + 3, 0));
    await rulerItem('Distance');
    await expect(page.getByRole('button', { name: 'Ruler' }).getAttribute('aria-pressed')).resolves.toBe('true');
    await clickCross(lingual);
    // A second click within 0.2 mm of the first is no second point.
    const first = await onCross(lingual);
    await page.mouse.click(first.x + 0.5, first.y);
    expect(await measurements(page)).toEqual([]);
    await clickCross(buccal);
    const [width] = await measurements(page);
    expect(width).toMatchObject({ kind: 'distance', view: 'cross' });
    const measured = distance(width.points[0], width.points[1]);
    console.log(`Tooth ${tooth.fdi}: crown ${tooth.buccolingual.toFixed(3)} mm across, measured ${measured.toFixed(3)} mm`);
    expect(Math.abs(measured - tooth.buccolingual)).toBeLessThan(0.3);
    expect(await history(page)).toMatchObject({ undoLabel: 'Add Measurement' });
    await expect(page.locator('.measure-group .measure-name').allTextContents()).resolves.toEqual(['Distance 1']);
    const onLine = await panePixel(page, 'cross', inPlane(-half / 2, 0));
    await expect.poll(() => tintedInPane(page, 'cross', onLine.x, onLine.y, 3, 'pink')).toBeGreaterThan(3);
    await shot(page, 'measure-distance');
  });

  it('moves the distance\'s point with a drag, one undo step', async () => {
    const [before] = await measurements(page);
    const from = await onCross(before.points[1]);
    const towards = await onCross(addScaled(before.points[1], tooth.buccal, 1));
    const unit = [(towards.x - from.x), (towards.y - from.y)];
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + unit[0] * 2, from.y + unit[1] * 2, { steps: 5 });
    await page.mouse.up();
    const [after] = await measurements(page);
    expect(after.points[0]).toEqual(before.points[0]);
    expect(distance(after.points[0], after.points[1]) - distance(before.points[0], before.points[1])).toBeCloseTo(2, 0);
    expect(await history(page)).toMatchObject({ undoLabel: 'Move Measurement' });
    await shot(page, 'measure-dragged');
  });

  it('measures the right angle between the tooth\'s axis and its cheek direction', async () => {
    await rulerItem('Angle');
    for (const point of [inPlane(-6, -12), inPlane(0, -12), inPlane(-6, -6)]) await clickCross(point);
    const angle = (await measurements(page))[1];
    expect(angle.kind).toBe('angle');
    const [v, a, b] = angle.points;
    const degrees = (Math.acos(dot(normalise(sub(a, v)), normalise(sub(b, v)))) * 180) / Math.PI;
    expect(degrees).toBeCloseTo(90, 0);
    await shot(page, 'measure-angle');
  });

  it('shows a region\'s area and its grey-value statistics; arrows do not move the views while it is placed', async () => {
    await rulerItem('ROI');
    const corners = [inPlane(-10, -22), inPlane(-6, -22), inPlane(-6, -18)];
    for (const point of corners) await clickCross(point);
    const s = await page.evaluate(() => window.__veltraneStore!.read().s);
    await page.keyboard.press('ArrowRight');
    expect(await page.evaluate(() => window.__veltraneStore!.read().s)).toBe(s);
    await expect.poll(() => page.locator('.measure-group .measure-unfinished').textContent()).toBe('ROI 1');
    await clickCross(inPlane(-10, -18), 'right');
    const region = (await measurements(page))[2];
    expect(region.points).toHaveLength(4);
    await page.waitForFunction((id) => (window.__veltraneStore!.read().ruler as RulerState).statistics[id] !== undefined, region.id);
    const { value } = await page.evaluate((id) => (window.__veltraneStore!.read().ruler as RulerState).statistics[id], region.id);
    // 16 mm² sampled at the volume's 0.4 mm: about a hundred samples.
    expect(value!.count).toBeGreaterThan(85);
    expect(value!.count).toBeLessThan(115);
    expect(value!.min).toBeLessThanOrEqual(value!.mean);
    expect(value!.mean).toBeLessThanOrEqual(value!.max);
    expect(value!.std).toBeGreaterThanOrEqual(0);
    expect(await page.evaluate(() => window.__veltraneStore!.read().error ?? '')).not.toContain(STATISTICS_FAILED);
    await page.keyboard.press('Escape');
    await expect(page.getByRole('button', { name: 'Ruler' }).getAttribute('aria-pressed')).resolves.toBe('false');
    await shot(page, 'measure-region');
  });

  it('places a distance on the 3D view', async () => {
    await rulerItem('Distance');
    const box = (await page.locator('.view-3d canvas').first().boundingBox())!;
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.click(x - 30, y);
    await page.mouse.click(x + 30, y);
    const made = (await measurements(page)).find((m) => m.view === '3d');
    expect(made?.kind).toBe('distance');
    expect(distance(made!.points[0], made!.points[1])).toBeGreaterThan(1);
    await page.keyboard.press('Escape');
    await shot(page, 'measure-3d');
  });

  it('clears all measurements as one undo step, which undo brings back', async () => {
    const before = await measurements(page);
    expect(before).toHaveLength(4);
    await rulerItem('Clear All Measurements');
    expect(await measurements(page)).toEqual([]);
    await expect(page.locator('.measure-group').isHidden()).resolves.toBe(true);
    await shot(page, 'measure-cleared');
    await page.getByRole('button', { name: 'Undo Delete Measurement' }).click();
    expect(await measurements(page)).toEqual(before);
    await expect(page.locator('.measure-group .measure-name').allTextContents()).resolves.toEqual(['Distance 1', 'Angle 1', 'ROI 1', 'Distance 2']);
    await shot(page, 'measure-restored');
  });
});
