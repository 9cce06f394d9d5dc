// The case library on this computer in headless Chromium with its real IndexedDB and the real engine, on
// the sample case's DICOM folder and a copy of it under another name: the same CBCT from another folder
// adds aliases, not copies; a case stored under the key without axes moves to the full key; versions;
// the plan kept over a reload and a browser restart on the same profile, and written at once when the
// page goes away; Recent cases opening the case with its plan and removing it after asking.
// Screenshots go to e2e/out/.

import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Browser, chromiumMissing, launch } from './browser';
import { type Served, serve } from './server';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const sample = process.env.VELTRANE_SAMPLE_DICOM ?? fileURLToPath(new URL('../../build/sample/dicom', import.meta.url));
const shots = fileURLToPath(new URL('./out', import.meta.url));

const NO_LONGER_IN_LIBRARY = "This case is no longer in this computer's library";
const REMOVE_QUESTION = 'Remove it and its plans from this computer?';

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  if (!existsSync(join(sample, 'CT0001.dcm'))) return `the sample case's DICOM files are absent (${sample}): run scripts/build.sh`;
  return '';
}

interface Seen {
  generation: number;
  status: string;
  caseId: string | null;
  savedAt: number | null;
  error: string | null;
  window: { center: number; width: number };
  curve: { ctrl: number[][]; normal: number[] } | null;
}

const seen = (page: Page): Promise<Seen> =>
  page.evaluate(() => {
    const { generation, status, caseId, savedAt, error, window: grey, curve } = window.__veltraneStore!.read();
    return { generation, status, caseId, savedAt, error, window: grey, curve: curve as Seen['curve'] };
  });

/** Waits until an open has moved the generation past `before` and finished. */
async function opened(page: Page, before: number): Promise<Seen> {
  await page.waitForFunction(
    (wanted) => {
      const state = window.__veltraneStore?.read();
      return state !== undefined && state.generation > wanted && state.status !== 'loading' && state.progress === '';
    },
    before,
    { timeout: 100_000 },
  );
  return seen(page);
}

async function openFolder(page: Page, folder: string): Promise<Seen> {
  const before = (await seen(page)).generation;
  await page.setInputFiles('#pick-folder-input', folder);
  return opened(page, before);
}

/** Waits until autosave has written the state now in the store. */
const saved = (page: Page) =>
  page.waitForFunction(() => window.__veltraneStore!.read().savedAt !== null, undefined, { timeout: 10_000 });

/** The names of the files kept with the case, in name order, each with its aliases. */
const caseFiles = async (page: Page, id: string) =>
  (await page.evaluate(async (caseId) => (await window.__veltraneLibrary!.caseFiles(caseId)).map(({ name, aliases }) => ({ name, aliases })), id))
    .sort((a, b) => a.name.localeCompare(b.name));

/** Each sample file named under the folder it was opened from, with aliases under the copy's name. */
const sampleFiles = (aliased: boolean) =>
  Array.from({ length: 200 }, (_, i) => {
    const name = `CT${String(i + 1).padStart(4, '0')}.dcm`;
    return { name: `dicom/${name}`, aliases: aliased ? [`Jane Doe scan/${name}`] : [] };
  });

const listCases = (page: Page) => page.evaluate(() => window.__veltraneLibrary!.listCases());

const lastCase = (page: Page) => page.evaluate(() => localStorage.getItem('veltrane:last-case'));

/** The case row as the database holds it now. */
const storedRow = (page: Page, id: string) =>
  page.evaluate(async (caseId) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('veltrane');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const row = await new Promise<{ savedAt: number; plan: { view: { window: { center: number } } } }>((resolve, reject) => {
      const request = db.transaction('cases').objectStore('cases').get(caseId);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    db.close();
    return row;
  }, id);

/** Moves a case row and its files to another key, straight in the database, as an older version kept it. */
const storeUnder = (page: Page, from: string, to: string) =>
  page.evaluate(async ({ from, to }) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('veltrane');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const transaction = db.transaction(['cases', 'files'], 'readwrite');
    const cases = transaction.objectStore('cases');
    const row = cases.get(from);
    row.onsuccess = () => {
      cases.put({ ...row.result, id: to });
      cases.delete(from);
    };
    const files = transaction.objectStore('files').index('caseId').openCursor(from);
    files.onsuccess = () => {
      const cursor = files.result;
      if (cursor === null) return;
      cursor.update({ ...cursor.value, caseId: to });
      cursor.continue();
    };
    await new Promise((resolve, reject) => {
      transaction.oncomplete = resolve;
      transaction.onabort = () => reject(transaction.error);
    });
    db.close();
  }, { from, to });

/** The window and curve a user would set: a grey window of their own and a drawn, confirmed curve. */
const planSomething = (page: Page, center: number) =>
  page.evaluate((level) => {
    const ctrl = [[-25, 10, 40], [-12, -8, 40], [0, -14, 40], [12, -8, 40], [25, 10, 40]];
    window.__veltraneStore!.update({ window: { center: level, width: 1800 }, curve: { ctrl, normal: [0, 0, 1], side: 1, told: ctrl } });
  }, center);

async function closeCase(page: Page) {
  await page.locator('#close-case').click();
  await page.waitForFunction(() => window.__veltraneStore!.read().status === 'empty');
}

const reason = missing();

describe.skipIf(reason !== '')('the case library in the browser', () => {
  let scratch: string;
  let profile: string;
  let copy: string;
  let served: Served;
  let browser: Browser;
  let page: Page;
  let K: string;

  const start = async () => {
    browser = await launch(profile);
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.goto(served.url);
    await page.waitForFunction(() => window.__veltraneLibrary !== undefined);
  };

  beforeAll(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'veltrane-library-'));
    profile = join(scratch, 'profile');
    copy = join(scratch, 'Jane Doe scan');
    cpSync(sample, copy, { recursive: true });
    mkdirSync(shots, { recursive: true });
    served = await serve(dist, { isolated: true });
    await start();
  });

  afterAll(async () => {
    await browser?.close();
    await served?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('keeps the same CBCT opened from another folder as aliases of the files it has, not as copies', async () => {
    const first = await openFolder(page, sample);
    expect(first).toMatchObject({ status: 'ready', error: null });
    K = first.caseId as string;
    expect(await caseFiles(page, K)).toEqual(sampleFiles(false));
    const [row] = await listCases(page);

    const again = await openFolder(page, copy);
    expect(again).toMatchObject({ caseId: K, error: null });
    expect(await caseFiles(page, K)).toEqual(sampleFiles(true));
    const rows = await listCases(page);
    expect(rows).toHaveLength(1);
    expect(rows[0].bytes).toBe(row.bytes);
    expect(row.bytes).toBeGreaterThan(15_000_000);
    expect(await lastCase(page)).toBe(K);
  });

  it('moves a case stored under the key without axes to the full key when its files open', async () => {
    await closeCase(page);
    const withoutAxes = K.slice(0, K.lastIndexOf('|'));
    await storeUnder(page, K, withoutAxes);
    expect((await listCases(page)).map((row) => row.id)).toEqual([withoutAxes]);

    expect(await openFolder(page, sample)).toMatchObject({ caseId: K, error: null });
    expect((await listCases(page)).map((row) => row.id)).toEqual([K]);
    expect(await caseFiles(page, K)).toEqual(sampleFiles(true));
  });

  it('saves, lists newest first and deletes versions', async () => {
    const labels = await page.evaluate(async (id) => {
      const library = window.__veltraneLibrary!;
      const first = await library.saveVersion(id, 'First', { implants: [] });
      await library.saveVersion(id, 'Second', { implants: [] });
      const both = (await library.listVersions(id)).map((row) => row.label);
      await library.deleteVersion(first);
      return [both, (await library.listVersions(id)).map((row) => row.label)];
    }, K);
    expect(labels).toEqual([['Second', 'First'], ['Second']]);
  });

  it('keeps the plan over a reload and a browser restart, and writes it at once when the page goes away', async () => {
    await planSomething(page, 420);
    await saved(page);
    await page.reload();
    const reopened = await opened(page, 0);
    expect(reopened).toMatchObject({ caseId: K, error: null, window: { center: 420, width: 1800 } });
    expect(reopened.curve?.ctrl).toEqual([[-25, 10, 40], [-12, -8, 40], [0, -14, 40], [12, -8, 40], [25, 10, 40]]);
    expect(reopened.curve?.normal).toEqual([0, 0, 1]);

    // Once the reopened case's first save is over, a change is made and the page goes away within the
    // autosave's delay: the row is written before the event is over.
    await saved(page);
    const hidden = await page.evaluate(() => {
      const at = Date.now();
      window.__veltraneStore!.update({ window: { center: 333, width: 1800 } });
      window.dispatchEvent(new PageTransitionEvent('pagehide'));
      // The one put is made and committed on the spot: no write of the usual kind is under way.
      return { at, writing: window.__veltraneLibrary!.writing() };
    });
    expect(hidden.writing).toBe(false);
    const row = await storedRow(page, K);
    expect(row.plan.view.window.center).toBe(333);
    expect(row.savedAt).toBeGreaterThanOrEqual(hidden.at);
    await page.reload();
    expect((await opened(page, 0)).window).toEqual({ center: 333, width: 1800 });

    await browser.close();
    await start();
    const restarted = await opened(page, 0);
    expect(restarted).toMatchObject({ caseId: K, error: null, window: { center: 333, width: 1800 } });
    expect(restarted.curve?.ctrl).toHaveLength(5);
  });

  it('lists the case under Recent cases and opens it from there with its plan', async () => {
    await closeCase(page);
    expect(await lastCase(page)).toBeNull();
    const row = page.locator('#recent-cases li.recent-case');
    await row.waitFor();
    const [summary] = await listCases(page);
    await expect.poll(() => row.locator('.recent-name').textContent()).toBe(summary.name);
    await expect.poll(() => row.locator('.recent-details').textContent()).toMatch(
      /^CBCT \d{1,2} [A-Z][a-z]{2} \d{4} · \d+ MB · plan saved \d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2}$/);
    await page.screenshot({ path: join(shots, 'library-recent-cases.png') });

    const before = (await seen(page)).generation;
    await row.getByRole('button', { name: 'Open' }).click();
    expect(await opened(page, before)).toMatchObject({ caseId: K, error: null, window: { center: 333, width: 1800 } });
    expect(await lastCase(page)).toBe(K);
  });

  it('says changes are not saved once the open case is removed elsewhere, and forgets it as the last case', async () => {
    await page.evaluate((id) => window.__veltraneLibrary!.removeCase(id), K);
    expect(await lastCase(page)).toBeNull();
    await page.evaluate(() => window.__veltraneStore!.update({ window: { center: 100, width: 1800 } }));
    await page.waitForFunction((message) => window.__veltraneStore!.read().error?.includes(message), NO_LONGER_IN_LIBRARY);
    expect(await listCases(page)).toEqual([]);
  });

  it('removes a case from Recent cases after asking', async () => {
    const { caseId } = await openFolder(page, copy);
    await closeCase(page);
    const row = page.locator('#recent-cases li.recent-case');
    await row.getByRole('button', { name: 'Remove' }).click();
    const dialog = page.locator('dialog.choice-dialog');
    await expect.poll(() => dialog.locator('p').textContent()).toBe(REMOVE_QUESTION);
    await page.screenshot({ path: join(shots, 'library-remove-question.png') });
    await dialog.getByRole('button', { name: 'Remove' }).click();
    await page.locator('#recent-cases').waitFor({ state: 'hidden' });
    expect(await listCases(page)).toEqual([]);
    expect(await caseFiles(page, caseId as string)).toEqual([]);
  });
});

if (reason !== '') console.log(`Skipping the browser case library tests: ${reason}`);
