// How long a region's grey-value statistics take in headless Chromium on the built application: the sample
// case with its automatic mandible curve, a 40 mm × 40 mm square region on the cross-section (its plane at
// the view's centre) put into the case, and the time from that store update to its statistics standing in
// the measuring tool's state: the scan lines worked out on the page, sampled by the engine worker in its
// batched requests, the mean, extremes and standard deviation summed up, the result stored. Each run is a
// new region (a new id), so nothing is reused; REPEATS runs per engine build (the threaded build on a
// cross-origin isolated page, engine.wasm on a plain page). Prints the median and largest times, ms, and
// those of the same region's sampling request sent to the engine worker alone (the page's part left out).
// Run from app/ after building it:
//   npx vite build && npx vite-node ../bench/roi_stats.ts
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launch } from '../app/e2e/browser';
import { openSampleWithCurve, viewState } from '../app/e2e/implants-page';
import { serve } from '../app/e2e/server';
import { STATISTICS_FAILED } from '../app/measure/roi-runner';
import { planeSurface, sampleLinesOf } from '../app/measure/roi-statistics';
import type { Measurement } from '../app/store/objects';
import { paneContent } from '../app/views/slice-pane-frame';

const dist = process.env.VELTRANE_APP_DIST ?? join(process.cwd(), 'dist');
const REPEATS = Number(process.env.REPEATS ?? 15);
const SIDE = 40;

/** The square region of SIDE mm round the cross-section's centre, in its plane. */
async function crossSquare(page: Page, id: string): Promise<Measurement> {
  const content = paneContent('cross', await viewState(page));
  if (!('frame' in content) || !content.frame.plane) throw new Error('The cross-section shows no plane.');
  const { frame } = content;
  const [a0, b0, a1, b1] = frame.extent;
  const [a, b] = [(a0 + a1) / 2, (b0 + b1) / 2];
  const h = SIDE / 2;
  const points = [[-h, -h], [h, -h], [h, h], [-h, h]].map(([da, db]) => frame.toWorld(a + da, b + db));
  return { id, kind: 'roi', view: 'cross', points, normal: frame.plane.n };
}

/** Puts the region into the case and waits for its statistics: the time between, ms, and the sample count. */
const timed = (page: Page, region: Measurement) => page.evaluate(({ region, failed }) => new Promise<{ ms: number; count: number }>((resolve, reject) => {
  const store = window.__veltraneStore!;
  const start = performance.now();
  const stop = store.subscribe((state) => {
    const ruler = state.ruler as { statistics: Record<string, { value: { count: number } | null }> } | null;
    const entry = ruler?.statistics[region.id];
    if (state.error?.includes(failed)) reject(new Error(state.error));
    if (!entry) return;
    stop();
    resolve({ ms: performance.now() - start, count: entry.value?.count ?? 0 });
  });
  store.update((now) => ({ measurements: [...now.measurements, region] }));
}), { region, failed: STATISTICS_FAILED });

/** The region's sample lines sent to the engine worker alone, REPEATS times: each round trip, ms. */
async function engineAlone(page: Page, region: Measurement): Promise<number[]> {
  const volume = (await viewState(page)).volume!;
  const lines = sampleLinesOf(planeSurface(region.points[0], region.normal!), region.points, Math.min(...volume.spacing));
  return page.evaluate(async ({ lines, counts, repeats }) => {
    const engine = (window as unknown as { __veltraneEngine(req: unknown): Promise<unknown> }).__veltraneEngine;
    const times: number[] = [];
    for (let k = 0; k < repeats; k++) {
      const start = performance.now();
      await engine({ kind: 'sampleLines', lines: new Float64Array(lines), counts: new Uint32Array(counts) });
      times.push(performance.now() - start);
    }
    return times;
  }, { lines: Array.from(lines.lines), counts: Array.from(lines.counts), repeats: REPEATS });
}

const median = (xs: number[]) => [...xs].sort((p, q) => p - q)[xs.length >> 1];

async function run(isolated: boolean): Promise<void> {
  const server = await serve(dist, { isolated });
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 1000 });
    page.setDefaultTimeout(90_000);
    await page.goto(server.url);
    await openSampleWithCurve(page, 'mandible');
    await page.locator('.main-step[data-step="implants"]').click();
    const threaded = await page.evaluate(() => globalThis.crossOriginIsolated);
    const times: number[] = [];
    let count = 0;
    for (let k = 0; k < REPEATS; k++) {
      const region = await crossSquare(page, `bench-${k}`);
      const result = await timed(page, region);
      if (result.count === 0) throw new Error('The region took no samples.');
      times.push(result.ms);
      count = result.count;
      await page.evaluate((id) => window.__veltraneStore!.update((now) => ({ measurements: now.measurements.filter((m) => m.id !== id) })), region.id);
    }
    const engineTimes = await engineAlone(page, await crossSquare(page, 'alone'));
    console.log(`${threaded ? 'threaded build' : 'engine.wasm'}: ${count} samples, median ${median(times).toFixed(1)} ms, `
      + `largest ${Math.max(...times).toFixed(1)} ms over ${REPEATS} regions; the engine's sampling request alone `
      + `median ${median(engineTimes).toFixed(1)} ms, largest ${Math.max(...engineTimes).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await server.close();
  }
}

console.log(`Load average ${loadavg().map((v) => v.toFixed(1)).join(' ')} on ${cpus().length} cores`);
await run(true);
await run(false);
console.log(`Load average ${loadavg().map((v) => v.toFixed(1)).join(' ')} after`);
