// "Automatic" in CPR Settings on the sample case (a generated jaw CBCT with teeth) in headless Chromium with
// the real engine: the engine's arch of the chosen jaw becomes the panoramic curve, running from the
// patient's right to left, with the normal towards the head, the side +1 and the position at half its
// length, and the panoramic and cross-section views show it. The panel says when the curve is an automatic
// arch the engine was unsure of, until its points change.

import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing } from './browser';

const dist = process.env.VELTRANE_APP_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));

function missing(): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(dist, 'sample', 'files.json'))) return `${dist}/sample is absent: run scripts/build.sh`;
  return '';
}

interface Curve { ctrl: number[][]; normal: number[]; side?: number }

const read = (page: Page) => page.evaluate(() => {
  const state = window.__veltraneStore!.read();
  return { curve: state.curve as Curve | null, s: state.s, error: state.error, jaw: state.arch, progress: state.progress };
});

const pane = (view: string) => `.slice-pane[data-view="${view}"]`;
const UNCERTAIN = 'The automatic curve is uncertain: check it and move its points where needed.';

const reason = missing();

describe.skipIf(reason !== '')('the automatic arch in the browser', () => {
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    app = await openApp(dist, { width: 1400, height: 1000 });
    page = app.page;
    await page.getByRole('button', { name: 'Open the sample case' }).click();
    await page.waitForFunction(() => window.__veltraneStore!.read().status === 'ready', undefined, { timeout: 100_000 });
  });

  afterAll(async () => {
    await app?.close();
  });

  it.each(['Mandible', 'Maxilla'])('installs the engine arch of the %s as the curve', async (jaw) => {
    await page.locator('.main-step[data-step="cpr"]').click();
    await page.evaluate(() => window.__veltraneStore!.update({ curve: null }));
    await page.getByRole('button', { name: 'Automatic', exact: true }).click();
    await page.getByRole('button', { name: jaw }).click();
    await page.waitForFunction(() => {
      const state = window.__veltraneStore!.read();
      return state.progress === '' && (state.curve !== null || state.error !== null);
    }, undefined, { timeout: 60_000 });
    const { curve, s, error, jaw: chosen } = await read(page);
    expect(error).toBeNull();
    expect(chosen).toBe(jaw.toLowerCase());
    expect(curve!.ctrl).toHaveLength(9);
    expect(curve!.side).toBe(1);
    expect(curve!.normal[2]).toBeGreaterThan(0.9);
    // Patient coordinates run to the patient's left along +x: the curve starts on the right.
    expect(curve!.ctrl[0][0]).toBeLessThan(curve!.ctrl[8][0] - 40);
    const length = curve!.ctrl.slice(1).reduce((sum, p, i) => sum + Math.hypot(...p.map((v, k) => v - curve!.ctrl[i][k])), 0);
    expect(s).toBeGreaterThan(length * 0.4);
    expect(s).toBeLessThan(length * 0.6);
    for (const view of ['pano', 'cross']) await page.locator(`${pane(view)}[data-images="current"]`).waitFor();
    expect(await page.locator('.main-panel').getByText(UNCERTAIN).count()).toBe(0);
  });

  it('says in CPR Settings that an uncertain automatic curve needs checking, until a point moves', async () => {
    const notice = page.locator('.main-panel p.warning').getByText(UNCERTAIN, { exact: true });
    await page.evaluate(() => window.__veltraneStore!.update((state) => {
      const curve = state.curve as { ctrl: number[][] };
      return { curve: { ...curve, uncertain: curve.ctrl } };
    }));
    await notice.waitFor();
    await page.evaluate(() => window.__veltraneStore!.update((state) => {
      const curve = state.curve as { ctrl: number[][] };
      return { curve: { ...curve, ctrl: curve.ctrl.map(([x, y, z], i) => (i === 0 ? [x - 1, y, z] : [x, y, z])) } };
    }));
    await notice.waitFor({ state: 'detached' });
  });
});

if (reason !== '') console.log(`Skipping the browser automatic arch tests: ${reason}`);
