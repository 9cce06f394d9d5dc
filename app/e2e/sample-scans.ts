// The sample case with its two intra-oral scans in the built application: whether it can be opened here,
// and the page with it open (CBCT and both scans in, nothing running).

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { type AppPage, openApp } from './app-page';
import { chromiumMissing, dropFiles } from './browser';

/** Why the sample case with its scans can't be opened from `sampleFolder`, or ''. */
export function sampleScansMissing(sampleFolder: string): string {
  if (chromiumMissing) return chromiumMissing;
  if (!existsSync(join(sampleFolder, 'files.json'))) return `${sampleFolder} is absent: run scripts/build.sh`;
  if (!(JSON.parse(readFileSync(join(sampleFolder, 'files.json'), 'utf8')) as string[]).includes('scan-upper.stl')) {
    return 'the sample case carries no scans: run scripts/build.sh';
  }
  return '';
}

/** The application at 1400 × 1000 with the sample case dropped on it, once its CBCT and both scans are in. */
export async function openSampleWithScans(dist: string, sampleFolder: string): Promise<AppPage> {
  const app = await openApp(dist, { width: 1400, height: 1000 });
  const page = app.page;
  await page.waitForFunction(() => window.__veltraneStore !== undefined);
  const names = JSON.parse(readFileSync(join(sampleFolder, 'files.json'), 'utf8')) as string[];
  await dropFiles(page, names.map((name) => join(sampleFolder, name)));
  await page.waitForFunction(() => {
    const state = window.__veltraneStore!.read();
    return state.status === 'ready' && state.scans.length === 2 && state.progress === '';
  }, undefined, { timeout: 200_000 });
  return app;
}
