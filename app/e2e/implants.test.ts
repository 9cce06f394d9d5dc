// Implant planning in the built application in headless Chromium with the real engine, on the sample case
// (a generated jaw CBCT whose truth lists its teeth, its missing tooth and its nerve canals): with the
// automatic curve of the missing tooth's jaw and the cross-section moved to the gap, choosing the tooth on
// the teeth map adds an implant there and opens the selection screen; a size is confirmed; the implant is
// drawn in its colour where it stands in the panoramic, cross-section and 3D views; a handle drag and the
// keyboard move it, each one undo step, undone and redone by the toolbar and by Ctrl+Z; a nerve written
// within 2 mm of it brings up the "Warning" dialog and turns it the collision colour; a click in the 3D view
// selects it, a drag there moves it, and Delete removes it; a fixation pin is refused until the curve's cheek side is confirmed. Screenshots go to a
// temporary folder (or VELTRANE_SHOTS) named in the output.

import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Implant, Vec3 } from '../store/state';
import { centreOn, viewCurve, type Plane } from '../views/frames';
import { paneContent } from '../views/slice-pane-frame';
import type { PanoCurve } from '../views/curve';
import { add, addScaled, cross, dot, length, normalise, scale, sub } from '../views/vec3';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';
import { leaveOutSampleScans, openSampleWithCurve, pane, panePixel, tintedIn3d, tintedInPane, viewState } from './implants-page';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const truthFile = process.env.VELTRANE_SAMPLE_TRUTH ?? fileURLToPath(new URL('../../build/sample/truth.json', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  if (!existsSync(truthFile)) return `${truthFile} is absent: run scripts/build.sh`;
  return '';
}

interface Truth {
  teeth: { fdi: number; crown: Vec3; apex: Vec3 }[];
  missing: number[];
}

/** Where the missing tooth's root stood: between the middles of its neighbours' roots. */
function gapSite(truth: Truth, fdi: number): Vec3 {
  const neighbours = truth.teeth.filter((tooth) => Math.floor(tooth.fdi / 10) === Math.floor(fdi / 10) && Math.abs(tooth.fdi - fdi) === 1);
  if (neighbours.length !== 2) throw new Error(`tooth ${fdi} lacks a neighbour in the truth`);
  const middles = neighbours.map((tooth) => scale(add(tooth.crown, tooth.apex), 0.5));
  return scale(add(middles[0], middles[1]), 0.5);
}

const implants = (page: Page): Promise<Implant[]> => page.evaluate(() => window.__veltraneStore!.read().implants);
const history = (page: Page) => page.evaluate(() => window.__veltraneStore!.history.state());
const centre = (implant: Implant): Vec3 => addScaled(implant.apex, implant.dir, implant.length / 2);
const platform = (implant: Implant): Vec3 => addScaled(implant.apex, implant.dir, implant.length);
const distance = (a: Vec3, b: Vec3) => length(sub(a, b));
async function crossSectionPlane(page: Page): Promise<Plane> {
  const content = paneContent('cross', await viewState(page));
  if (!('frame' in content) || !content.frame.plane) throw new Error('the cross-section shows no plane');
  return content.frame.plane;
}

const nextFrame = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

const shots = process.env.VELTRANE_SHOTS ?? mkdtempSync(join(tmpdir(), 'veltrane-implants-'));
const shot = async (page: Page, name: string) => {
  await nextFrame(page);
  await page.screenshot({ path: join(shots, `${name}.png`) });
};

const reason = missing();

describe.skipIf(reason !== '')('implant planning in the browser', () => {
  let app: AppPage;
  let page: Page;
  const truth = reason === '' ? (JSON.parse(readFileSync(truthFile, 'utf8')) as Truth) : null;
  const tooth = truth?.missing[0] ?? 0;
  const jaw = Math.floor(tooth / 10) <= 2 ? 'maxilla' : 'mandible';

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    console.log(`Implant planning screenshots: ${shots}`);
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    await leaveOutSampleScans(page);
    await openSampleWithCurve(page, jaw);
    expect(await page.evaluate(() => window.__veltraneStore!.read().error)).toBeNull();
  });

  afterAll(async () => {
    await app?.close();
  });

  it('adds an implant at the missing tooth, draws it where it stands, moves it by drag and keys, undoes and redoes', async () => {
    const site = gapSite(truth!, tooth);
    await page.locator('.main-step[data-step="implants"]').click();
    const state = await viewState(page);
    await page.evaluate((at) => window.__veltraneStore!.update(at), centreOn(viewCurve(state.curve as PanoCurve, jaw), site));

    // The teeth map adds the implant at the centre of the cross-section and opens the selection screen.
    await page.locator(`.teeth-map .tooth[data-fdi="${tooth}"]`).click();
    const screen = page.getByRole('dialog', { name: 'Implant selection' });
    await expect.poll(() => screen.getByRole('heading', { level: 3 }).textContent()).toBe(`Add Implant ${tooth}`);
    await screen.locator('select[name="manufacturer"]').selectOption('Generic');
    await screen.locator('select[name="size"]').selectOption({ label: '4 x 11.5 mm' });
    await expect.poll(async () => (await implants(page))[0]?.label).toBe('Generic 4 × 11.5');
    await shot(page, 'implants-selection');
    await screen.getByRole('button', { name: 'OK' }).click();
    await expect.poll(() => page.evaluate(() => window.__veltraneStore!.read().library)).toBeNull();
    const afterAdding = await history(page);
    expect(afterAdding.undoLabel).toBe('Add Implant');
    const [added] = await implants(page);
    expect(added.tooth).toBe(tooth);
    // Added at the gap; the size chosen keeps the platform where it was, so the centre moved along the axis.
    const fromSite = sub(centre(added), site);
    expect(length(sub(fromSite, scale(added.dir, dot(fromSite, added.dir))))).toBeLessThan(0.01);
    expect(Math.abs(dot(fromSite, added.dir))).toBeCloseTo((11.5 - 10) / 2, 6);
    // The maxilla's implants point down, from the apex up in the bone to the platform below.
    expect(added.dir[2] * (jaw === 'maxilla' ? -1 : 1)).toBeGreaterThan(0.9);
    await expect.poll(() => page.locator('.implant-list').textContent()).toContain('Generic 4 × 11.5');

    // Drawn in the implant colour where it stands, and not far away from it.
    for (const view of ['pano', 'cross'] as const) {
      await page.locator(`${pane(view)}[data-images="current"]`).waitFor();
      const at = await panePixel(page, view, centre(added));
      await expect.poll(() => tintedInPane(page, view, at.x, at.y, 10, 'green')).toBeGreaterThan(100);
      expect(await tintedInPane(page, view, at.x + 120, at.y, 10, 'green')).toBe(0);
    }
    // In 3D the volume hides the implant in its bone: shown alone, it is where its centre projects.
    await page.evaluate(() => {
      const store = window.__veltraneStore!;
      store.update({ show3d: { ...store.read().show3d, dicom: false }, showBone: false });
    });
    expect(await tintedIn3d(page, centre(added), 4, 'green')).toBeGreaterThan(30);
    expect(await tintedIn3d(page, addScaled(centre(added), [1, 0, 0], 15), 4, 'green')).toBe(0);
    await shot(page, 'implants-added');

    // Dragging the platform handle on the cross-section turns the implant about its apex.
    const handle = await panePixel(page, 'cross', platform(added));
    await page.mouse.move(handle.box.x + handle.x, handle.box.y + handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.box.x + handle.x + 30, handle.box.y + handle.y, { steps: 5 });
    await page.mouse.up();
    const [turned] = await implants(page);
    expect(distance(turned.apex, added.apex)).toBeLessThan(1e-6);
    expect(turned.length).toBe(added.length);
    const turn = (Math.acos(Math.min(1, dot(turned.dir, added.dir))) * 180) / Math.PI;
    expect(turn).toBeGreaterThan(5);
    expect(turn).toBeLessThan(60);
    // The axis stays in the cross-section: the turn is about the cross-section's normal.
    const crossPlane = await crossSectionPlane(page);
    expect(Math.abs(dot(normalise(cross(added.dir, turned.dir)), crossPlane.n))).toBeGreaterThan(0.999);
    expect(await history(page)).toMatchObject({ undoLabel: 'Move Object', undo: afterAdding.undo + 1 });
    await shot(page, 'implants-turned');

    // Dragging the body moves it with the pointer.
    const body = await panePixel(page, 'cross', centre(turned));
    await page.mouse.move(body.box.x + body.x, body.box.y + body.y);
    await page.mouse.down();
    await page.mouse.move(body.box.x + body.x, body.box.y + body.y + 20, { steps: 4 });
    await page.mouse.up();
    const [dragged] = await implants(page);
    expect(dragged.dir).toEqual(turned.dir);
    const moved = distance(dragged.apex, turned.apex);
    expect(moved).toBeGreaterThan(1);
    expect(moved).toBeLessThan(6);
    expect((await history(page)).undo).toBe(afterAdding.undo + 2);

    // The keyboard: ArrowUp moves along the axis by the move step (0.25 mm), d across the view.
    await page.mouse.move(body.box.x + 5, body.box.y + 5);
    await page.keyboard.press('ArrowUp');
    const [up] = await implants(page);
    expect(distance(up.apex, dragged.apex)).toBeCloseTo(0.25, 6);
    expect(Math.abs(dot(normalise(sub(up.apex, dragged.apex)), dragged.dir))).toBeCloseTo(1, 6);
    await page.keyboard.press('d');
    const [right] = await implants(page);
    expect(distance(right.apex, up.apex)).toBeCloseTo(0.25, 6);
    expect(dot(normalise(sub(right.apex, up.apex)), (await crossSectionPlane(page)).u)).toBeCloseTo(1, 6);
    expect(await history(page)).toMatchObject({ undo: afterAdding.undo + 4, undoLabel: 'Move Object' });

    // Undo and redo: the toolbar names the step; Ctrl+Z and Ctrl+Shift+Z do the same.
    await page.getByRole('button', { name: 'Undo Move Object' }).click();
    expect((await implants(page))[0].apex).toEqual(up.apex);
    await page.keyboard.press('Control+Z');
    expect((await implants(page))[0].apex).toEqual(dragged.apex);
    await page.keyboard.press('Control+Shift+Z');
    expect((await implants(page))[0].apex).toEqual(up.apex);
    await page.getByRole('button', { name: 'Redo Move Object' }).click();
    expect((await implants(page))[0].apex).toEqual(right.apex);
    expect(await history(page)).toMatchObject({ undo: afterAdding.undo + 4, redo: 0 });
  });

  it('warns of a nerve within 2 mm and draws the implant in the collision colour', async () => {
    const [implant] = await implants(page);
    const side = normalise(cross(implant.dir, [0, 1, 0]));
    // A nerve of 2 mm along the implant, its surface 1 mm from the implant's: inside the 2 mm warning distance.
    const offset = implant.diameter / 2 + 1 + 1;
    const nerve = {
      id: 'nerve-near', side: 'custom', diameter: 2,
      points: [addScaled(addScaled(implant.apex, side, offset), implant.dir, -2), addScaled(addScaled(platform(implant), side, offset), implant.dir, 2)],
    };
    await page.evaluate((near) => window.__veltraneStore!.update({ nerves: [near as never] }), nerve);
    const dialog = page.getByRole('dialog', { name: 'Warning' });
    await expect.poll(() => dialog.locator('.warning-dialog-text').textContent()).toBe(
      `Implant ${implant.tooth}:\n    Collision with: Custom Object Collision Zone`);
    await shot(page, 'implants-warning');
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    // Undo and redo cleared the selection: a click on the implant in the 3D view selects it and shows its badges.
    expect(await page.evaluate(() => window.__veltraneStore!.read().selected)).toBeNull();
    const [x, y] = await page.evaluate((point) => window.__veltrane3d!.view().project(point), centre(implant));
    const view3d = (await page.locator('#view-3d canvas[data-engine]').boundingBox())!;
    await page.mouse.click(view3d.x + x, view3d.y + y);
    expect(await page.evaluate(() => window.__veltraneStore!.read().selected)).toBe(implant.id);
    await expect.poll(() => page.locator('.implant-badges').textContent()).toBe('Nerve collision');
    // Dragging the selected implant in the 3D view moves it across the view (here up, the head's way), one step.
    const mmPerPixel = await page.evaluate(() => window.__veltrane3d!.view().screenAxes().mmPerPixel);
    await page.mouse.move(view3d.x + x, view3d.y + y);
    await page.mouse.down();
    await page.mouse.move(view3d.x + x, view3d.y + y - 10, { steps: 3 });
    await page.mouse.up();
    const [raised] = await implants(page);
    expect(raised.apex[2] - implant.apex[2]).toBeCloseTo(10 * mmPerPixel, 6);
    expect(raised.dir).toEqual(implant.dir);
    expect((await history(page)).undoLabel).toBe('Move Object');
    await page.keyboard.press('Control+Z');
    expect((await implants(page))[0]).toEqual(implant);
    await page.evaluate((id) => window.__veltraneStore!.update({ selected: id }), implant.id);

    for (const view of ['pano', 'cross'] as const) {
      const at = await panePixel(page, view, centre(implant));
      await expect.poll(() => tintedInPane(page, view, at.x, at.y, 10, 'red')).toBeGreaterThan(100);
      // What green is left there is the tangential view's reference line, a pixel or two wide.
      expect(await tintedInPane(page, view, at.x, at.y, 10, 'green')).toBeLessThan(50);
    }
    expect(await tintedIn3d(page, centre(implant), 4, 'red')).toBeGreaterThan(30);
    // The nerve is drawn in 3D as a tube in the nerves' colour.
    const nerveMiddle = scale(add(nerve.points[0] as Vec3, nerve.points[1] as Vec3), 0.5);
    expect(await tintedIn3d(page, addScaled(nerveMiddle, side, 0.5), 1.5, 'pink')).toBeGreaterThan(0);
    await shot(page, 'implants-collision');

    // Delete removes the selected implant as one step; Ctrl+Z brings it back.
    await page.keyboard.press('Delete');
    expect(await implants(page)).toEqual([]);
    expect((await history(page)).undoLabel).toBe('Delete Object');
    await page.keyboard.press('Control+Z');
    expect(await implants(page)).toEqual([implant]);
  });

  it('adds a fixation pin only once the cheek side is confirmed, and draws it', async () => {
    await page.evaluate(() => {
      const store = window.__veltraneStore!;
      store.update({ selected: null, selectedPin: null, s: store.read().s + 10, tanOffset: 0 });
    });
    await page.getByRole('button', { name: 'A', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Warning' });
    // The automatic curve comes with the side +1, not yet confirmed by the user: the curve's own message.
    await expect.poll(() => dialog.locator('.warning-dialog-text').textContent()).toBe(
      'The panoramic curve changed. Confirm the cheek side in CPR Settings.');
    await dialog.getByRole('button', { name: 'OK' }).click();
    expect(await page.evaluate(() => window.__veltraneStore!.read().pins)).toEqual([]);

    await page.locator('.main-step[data-step="cpr"]').click();
    await page.getByRole('button', { name: 'Yes, confirm it' }).click();
    await page.locator('.main-step[data-step="implants"]').click();
    await page.getByRole('button', { name: 'A', exact: true }).click();
    const [pin] = await page.evaluate(() => window.__veltraneStore!.read().pins);
    expect(pin).toMatchObject({ letter: 'A', type: 'Generic / Fixation Pin 1.5 x 20 mm', length: 20, diameter: 1.5 });
    expect((await history(page)).undoLabel).toBe('Add Pin');
    await expect(page.getByRole('button', { name: 'A', exact: true }).isDisabled()).resolves.toBe(true);
    // The report runs after the pin is added: the implant's collision, gone since the delete, is shown again.
    await dialog.getByRole('button', { name: 'OK' }).click();
    const at = await panePixel(page, 'cross', addScaled(pin.apex, pin.dir, 5));
    await expect.poll(() => tintedInPane(page, 'cross', at.x, at.y, 4, 'green')).toBeGreaterThan(10);
    await shot(page, 'implants-pin');
  });
});

if (reason !== '') console.log(`Skipping the browser implant planning tests: ${reason}`);
