// The plan kept and carried in headless Chromium with the real engine and IndexedDB, on the sample case:
// a plan made through the screens (the automatic curve, an implant from the teeth map, a grey window of its
// own) comes back the same over a reload and from Recent cases; "Save As" opens the plan menu, whose
// versions are saved, listed, opened as one undo step and deleted, and whose "Start a new plan" keeps the
// plan as a version; the plan ZIP and JSON are downloaded, the case is removed from this computer, the same
// CBCT opened again, and the ZIP imported puts the plan back. Screenshots go to e2e/out/.

import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { unzipSync } from 'fflate';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Browser, chromiumMissing, launch } from './browser';
import { leaveOutSampleScans, openSampleWithCurve } from './implants-page';
import { type Served, serve } from './server';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));

const TOOTH = 36;
const NO_VERSIONS = 'No saved versions yet. The plan itself saves as you work…';
const START_AGAIN = 'Start again from the automatic arch and matching? This plan is kept as a version.';

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  return '';
}

/** What a plan is made of, as the store holds it after a reopen (the heavy meshes left out). */
interface Planned {
  caseId: string | null;
  error: string | null;
  arch: string;
  curve: unknown;
  implants: { id: string; tooth: number; label: string }[];
  window: { center: number; width: number };
}

/** Numbers to 12 significant digits: a plan read back divides its unit vectors by their length again. */
const rounded = (value: unknown): unknown => {
  if (typeof value === 'number') return Number(value.toPrecision(12));
  if (Array.isArray(value)) return value.map(rounded);
  if (typeof value === 'object' && value !== null) return Object.fromEntries(Object.entries(value).map(([key, v]) => [key, rounded(v)]));
  return value;
};

const planned = async (page: Page): Promise<Planned> =>
  rounded(await page.evaluate(() => {
    const { caseId, error, arch, curve, implants, window: grey } = window.__veltraneStore!.read();
    return { caseId, error, arch, curve, implants, window: grey };
  })) as Planned;

const generation = (page: Page) => page.evaluate(() => window.__veltraneStore!.read().generation);

/** Waits until an open has moved the generation past `before` and finished. */
async function opened(page: Page, before: number): Promise<Planned> {
  await page.waitForFunction((wanted) => {
    const state = window.__veltraneStore?.read();
    return state !== undefined && state.generation > wanted && state.status === 'ready' && state.progress === '';
  }, before, { timeout: 100_000 });
  return planned(page);
}

const saved = (page: Page) =>
  page.waitForFunction(() => window.__veltraneStore!.read().savedAt !== null, undefined, { timeout: 10_000 });

const nextFrame = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function shot(page: Page, name: string) {
  await nextFrame(page);
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

/** Adds an implant at the tooth from the Implant Planning step's teeth map, with a size from the selection screen. */
async function addImplant(page: Page, tooth: number) {
  await page.locator('.main-step[data-step="implants"]').click();
  await page.locator(`.teeth-map .tooth[data-fdi="${tooth}"]`).click();
  const screen = page.getByRole('dialog', { name: 'Implant selection' });
  await screen.locator('select[name="manufacturer"]').selectOption('Generic');
  await screen.locator('select[name="size"]').selectOption({ label: '4 x 11.5 mm' });
  await screen.getByRole('button', { name: 'OK' }).click();
  await page.waitForFunction(() => window.__veltraneStore!.read().library === null);
}

const menu = (page: Page) => page.getByRole('dialog', { name: 'Plan' });

async function openMenu(page: Page, tab: 'Versions' | 'Plan file') {
  await page.getByRole('button', { name: 'Save As' }).click();
  await menu(page).getByRole('tab', { name: tab }).click();
  // The list is read from the library as the menu opens.
  await page.waitForFunction(() => !document.querySelector('dialog.plan-menu')?.hasAttribute('aria-busy'));
}

const versionRows = (page: Page) =>
  menu(page).locator('li.plan-version').evaluateAll((rows) => rows.map((row) => ({
    label: row.querySelector('.plan-version-label')?.textContent,
    details: row.querySelector('.plan-version-details')?.textContent,
  })));

const version = (page: Page, label: string) => menu(page).locator('li.plan-version').filter({ hasText: label });

const reason = missing();

describe.skipIf(reason !== '')('the plan menu and the plan kept in the browser', () => {
  let scratch: string;
  let served: Served;
  let browser: Browser;
  let page: Page;
  let made: Planned;

  beforeAll(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'veltrane-plan-'));
    mkdirSync(shots, { recursive: true });
    served = await serve(dist, { isolated: true });
    browser = await launch(join(scratch, 'profile'));
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 1000 });
    await leaveOutSampleScans(page);
    await page.goto(served.url);
    await page.waitForFunction(() => window.__veltraneLibrary !== undefined);
  });

  afterAll(async () => {
    await browser?.close();
    await served?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('brings the same curve, implant and window back over a reload and from Recent cases', async () => {
    await openSampleWithCurve(page, 'mandible');
    await page.getByRole('button', { name: 'Yes, confirm it' }).click();
    await addImplant(page, TOOTH);
    await page.evaluate(() => window.__veltraneStore!.update({ window: { center: 420, width: 1800 } }));
    await saved(page);
    made = await planned(page);
    expect(made).toMatchObject({ error: null, arch: 'mandible', implants: [{ tooth: TOOTH, label: 'Generic 4 × 11.5' }] });
    expect(made.curve).not.toBeNull();

    await page.reload();
    expect(await opened(page, 0)).toEqual(made);

    await page.getByRole('button', { name: 'Exit' }).click();
    const row = page.locator('#recent-cases li.recent-case');
    await row.waitFor();
    const before = await generation(page);
    await row.getByRole('button', { name: 'Open' }).click();
    expect(await opened(page, before)).toEqual(made);
    await page.locator('.main-step[data-step="implants"]').click();
    await shot(page, 'plan-restored-from-recent-cases');
  });

  it('saves, lists, opens (as one undo step) and deletes versions through the plan menu', async () => {
    await openMenu(page, 'Versions');
    await expect.poll(() => menu(page).locator('.plan-version-empty').textContent()).toBe(NO_VERSIONS);
    const name = menu(page).getByRole('textbox', { name: 'Name' });
    expect(await name.inputValue()).toBe('Version 1');
    await name.fill('One implant');
    await menu(page).getByRole('button', { name: 'Save version' }).click();
    await expect.poll(() => versionRows(page)).toEqual([{ label: 'One implant', details: expect.stringMatching(/, \d\d:\d\d · 1 implant$/) }]);
    await expect.poll(() => name.inputValue()).toBe('Version 2');
    await menu(page).getByRole('button', { name: 'Close' }).click();

    // The implant is deleted on the screen, then the version brings it back as one undo step.
    await page.evaluate((id) => window.__veltraneStore!.update({ selected: id }), made.implants[0].id);
    await page.keyboard.press('Delete');
    expect((await planned(page)).implants).toEqual([]);
    await openMenu(page, 'Versions');
    await version(page, 'One implant').getByRole('button', { name: 'Open' }).click();
    await menu(page).waitFor({ state: 'detached' });
    expect(await planned(page)).toEqual(made);
    await page.getByRole('button', { name: 'Undo Load Plan' }).click();
    expect((await planned(page)).implants).toEqual([]);
    await page.getByRole('button', { name: 'Redo Load Plan' }).click();
    expect((await planned(page)).implants).toEqual(made.implants);

    await openMenu(page, 'Versions');
    expect(await versionRows(page)).toEqual([
      { label: 'Before opening “One implant”', details: expect.stringMatching(/ · 0 implants$/) },
      { label: 'One implant', details: expect.stringMatching(/ · 1 implant$/) },
    ]);
    await shot(page, 'plan-menu-versions');
    await version(page, 'Before opening').getByRole('button', { name: 'Delete this version' }).click();
    await expect.poll(() => versionRows(page)).toEqual([{ label: 'One implant', details: expect.any(String) }]);
  });

  it('starts a new plan from the automatic arch, keeping the plan as a version', async () => {
    await menu(page).getByRole('button', { name: 'Start a new plan' }).click();
    const question = page.locator('dialog.choice-dialog');
    await expect.poll(() => question.locator('p').textContent()).toBe(START_AGAIN);
    await shot(page, 'plan-menu-start-again');
    await question.getByRole('button', { name: 'Start a new plan' }).click();
    await menu(page).waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.__veltraneStore!.read().progress === '');
    const fresh = await planned(page);
    expect(fresh).toMatchObject({ error: null, implants: [] });
    expect(fresh.curve).toMatchObject({ ctrl: expect.any(Array), side: 1 });

    await page.getByRole('button', { name: 'Undo Automatic CPR Detection' }).click();
    await page.getByRole('button', { name: 'Undo Start a new plan' }).click();
    expect(await planned(page)).toEqual(made);
    await openMenu(page, 'Versions');
    expect((await versionRows(page)).map((row) => row.label)).toEqual(['Before starting over', 'One implant']);
    await menu(page).getByRole('button', { name: 'Close' }).click();
  });

  it('downloads the plan as JSON and as a ZIP, and the ZIP puts the plan back on the same CBCT opened anew', async () => {
    await saved(page);
    await openMenu(page, 'Plan file');
    await shot(page, 'plan-menu-plan-file');
    const [json] = await Promise.all([page.waitForEvent('download'), menu(page).getByRole('button', { name: 'Export the plan as a file' }).click()]);
    expect(json.suggestedFilename()).toMatch(/^veltrane-plan-\d{4}-\d\d-\d\d\.json$/);
    const plan = JSON.parse(readFileSync(await json.path(), 'utf8'));
    expect(plan.implants.map((implant: { id: string }) => implant.id)).toEqual([made.implants[0].id]);

    const [zip] = await Promise.all([page.waitForEvent('download'), menu(page).getByRole('button', { name: 'Download plan with its files' }).click()]);
    expect(zip.suggestedFilename()).toMatch(/^veltrane-plan-\d{4}-\d\d-\d\d\.zip$/);
    const zipPath = join(scratch, zip.suggestedFilename());
    await zip.saveAs(zipPath);
    expect(Object.keys(unzipSync(readFileSync(zipPath)))).toEqual(['veltrane-plan.json', 'veltrane-files.json']);
    await menu(page).getByRole('button', { name: 'Close' }).click();

    // The case leaves this computer: Exit, then Remove under Recent cases.
    await page.getByRole('button', { name: 'Exit' }).click();
    const row = page.locator('#recent-cases li.recent-case');
    await row.getByRole('button', { name: 'Remove' }).click();
    await page.locator('dialog.choice-dialog').getByRole('button', { name: 'Remove' }).click();
    await page.locator('#recent-cases').waitFor({ state: 'hidden' });
    expect(await page.evaluate(() => window.__veltraneLibrary!.listCases())).toEqual([]);

    const before = await generation(page);
    await page.getByRole('button', { name: 'Open the sample case' }).click();
    expect(await opened(page, before)).toMatchObject({ caseId: made.caseId, implants: [] });
    await openMenu(page, 'Plan file');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), menu(page).getByRole('button', { name: 'Import a plan file' }).click()]);
    await chooser.setFiles(zipPath);
    await menu(page).waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.__veltraneStore!.read().implants.length > 0);
    expect(await planned(page)).toEqual(made);
    await page.locator('.main-step[data-step="implants"]').click();
    await shot(page, 'plan-imported-zip');
    await page.getByRole('button', { name: 'Undo Load Plan' }).click();
    expect((await planned(page)).implants).toEqual([]);
  });
});

if (reason !== '') console.log(`Skipping the browser plan tests: ${reason}`);
