// Opening a CBCT from files on this computer, in the built application in headless Chromium with the
// real engine: a dropped folder opens as the case, a damaged file set shows the engine's message, and a
// second case asked for while the first loads is the one left open.

import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing, dropFiles } from './browser';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const testdata = process.env.VELTRANE_TESTDATA ?? fileURLToPath(new URL('../../../shared/testdata', import.meta.url));
const skull = join(testdata, 'dicom/ct-skull-phantom-1mm');
const threeSlices = join(testdata, 'dicom/wg04/data/dcmqi/segmentations/ct-3slice');

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'index.html'))) return `${dist}/index.html is absent: run scripts/build.sh`;
  if (!existsSync(skull) || !existsSync(threeSlices)) return `the test data is absent (${testdata})`;
  return '';
}

const filesIn = (folder: string) => readdirSync(folder).map((name) => join(folder, name));

interface Seen {
  status: string;
  generation: number;
  error: string | null;
  bone: boolean;
  volume: { dims: number[]; spacing: number[]; seriesUid: string; patientName: string } | null;
}

const storeState = (page: Page): Promise<Seen> =>
  page.evaluate(() => {
    const state = window.__veltraneStore!.read();
    return {
      status: state.status, generation: state.generation, error: state.error, bone: state.bone !== null, volume: state.volume,
    };
  });

/** Waits until the open that moved the generation to at least `generation` has finished. */
async function settled(page: Page, generation: number): Promise<Seen> {
  await page.waitForFunction(
    (wanted) => {
      const state = window.__veltraneStore?.read();
      return state !== undefined && state.generation >= wanted && state.status !== 'loading';
    },
    generation,
    { timeout: 100_000 },
  );
  return storeState(page);
}

const reason = missing();

describe.skipIf(reason !== '')('opening a CBCT in the browser', () => {
  let app: AppPage;
  let page: Page;
  let scratch: string;

  beforeAll(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'veltrane-open-'));
    app = await openApp(dist);
    page = app.page;
    await page.waitForFunction(() => window.__veltraneStore !== undefined);
  });

  afterAll(async () => {
    await app?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('opens the dropped folder of a CT series as the case', async () => {
    await dropFiles(page, filesIn(skull));
    const seen = await settled(page, 1);
    expect(seen.error).toBeNull();
    expect(seen.status).toBe('ready');
    expect(seen.bone).toBe(true);
    expect(seen.volume?.dims).toEqual([512, 512, 140]);
    expect(seen.volume?.spacing[0]).toBeCloseTo(0.451171875, 6);
    expect(seen.volume?.spacing[2]).toBeCloseTo(1, 3);
    expect(seen.volume?.seriesUid).toBe('1.3.46.670589.33.1.18734725841080964938.23067202722091553970');
    await expect.poll(() => page.locator('#case-summary').textContent()).toContain('512 × 512 × 140 voxels');
  });

  it("shows the engine's message for a damaged file set, as plain text", async () => {
    // The middle slice of three is cut off halfway, as a copy interrupted in the middle would leave it.
    const damaged = filesIn(threeSlices).map((path, i) => {
      const bytes = readFileSync(path);
      const copy = join(scratch, `slice${i}`);
      writeFileSync(copy, i === 1 ? bytes.subarray(0, bytes.length / 2) : bytes);
      return copy;
    });
    const before = (await storeState(page)).generation;
    await dropFiles(page, damaged);
    const seen = await settled(page, before + 1);
    expect(seen).toMatchObject({ status: 'empty', volume: null, error: 'This file ends early; it may be damaged or still copying.' });
    await expect.poll(() => page.locator('#case-error').textContent()).toBe(seen.error);
  });

  it('ends with only the second case open when it is asked for while the first loads', async () => {
    const before = (await storeState(page)).generation;
    await dropFiles(page, filesIn(skull));
    await page.waitForFunction(() => window.__veltraneStore?.read().status === 'loading');
    await dropFiles(page, filesIn(threeSlices));
    const seen = await settled(page, before + 2);
    expect(seen.status).toBe('ready');
    expect(seen.volume?.seriesUid).toBe('1.2.392.200103.20080913.113635.1.2009.6.22.21.43.10.23430.1');
    expect(seen.volume?.dims).toEqual([512, 512, 3]);
    expect(seen.generation).toBe(before + 2);
  });
});

if (reason !== '') console.log(`Skipping the browser open-case tests: ${reason}`);
