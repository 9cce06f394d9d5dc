// Frame times of the 3D view at 800 × 600 in headless Chromium's software WebGL 2: the median of
// drawn-and-finished frames in full and in fast (dragging) mode, for the generated ball in a cube and for
// the skull phantom opened through the engine. Run from app/ after building it:
//   npx vite build && npx vite-node ../bench/render3d_frames.ts
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { dropFiles, launch } from '../app/e2e/browser';
import { loadSphere, showView } from '../app/e2e/render3d-page';
import { serve } from '../app/e2e/server';

const dist = process.env.VELTRANE_APP_DIST ?? join(process.cwd(), 'dist');
const testdata = process.env.VELTRANE_TESTDATA ?? '/work/shared/testdata';
const skull = join(testdata, 'dicom/ct-skull-phantom-1mm');
const FRAMES = Number(process.env.FRAMES ?? 15);

async function frameTimes(page: Page, label: string): Promise<void> {
  const [full, fast] = await page.evaluate((count) => {
    const view = window.__veltrane3d!.view();
    view.measureFrames(2);
    const full = view.measureFrames(count);
    view.setFast(true);
    view.measureFrames(2);
    const fast = view.measureFrames(count);
    view.setFast(false);
    return [full, fast];
  }, FRAMES);
  console.log(`${label}: full ${full.toFixed(1)} ms, fast ${fast.toFixed(1)} ms per frame (full / fast ${(full / fast).toFixed(2)})`);
}

async function openSkull(page: Page): Promise<void> {
  await dropFiles(page, readdirSync(skull).map((name) => join(skull, name)));
  await page.waitForFunction(() => window.__veltrane3d!.view().volumeDims?.[2] === 140, undefined, { timeout: 200_000 });
}

const served = await serve(dist, { isolated: true });
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(served.url);
  await page.waitForFunction(() => window.__veltrane3d !== undefined);
  await showView(page, 800, 600);
  await loadSphere(page);
  await frameTimes(page, 'ball 64³');
  if (existsSync(skull)) {
    await openSkull(page);
    await frameTimes(page, 'skull phantom 512 × 512 × 140');
  }
} finally {
  await browser.close();
  await served.close();
}
