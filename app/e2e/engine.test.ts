// The built application in headless Chromium: which engine build starts, how a dying
// engine is reported, and that early requests share one load.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { FALLBACK_WARNING } from '../engine-host/loading';
import { trappingEngine } from '../testing/wasm-module';
import { type Browser, chromiumMissing, launch } from './browser';
import { type Served, serve, type ServeOptions } from './server';

const dist = fileURLToPath(new URL('../dist', import.meta.url));
const distMissing = ['index.html', 'engine.wasm', 'engine-mt.js', 'engine-mt.wasm', 'engine-mt.worker.js']
  .filter((file) => !existsSync(`${dist}/${file}`))
  .map((file) => `dist/${file} is absent: run scripts/build.sh`)[0] ?? '';
const skipReason = chromiumMissing || distMissing;
if (skipReason) console.log(`Skipping the browser tests: ${skipReason}`);

type Req = { kind: string; [field: string]: unknown };

/** Sends a request from the page; settles to its value or its error text. */
function ask(page: Page, req: Req): Promise<{ value?: unknown; error?: string }> {
  return page.evaluate((request) => (window as any).__veltraneEngine(request).then(
    (value: unknown) => ({ value }), (error: Error) => ({ error: error.message })), req);
}

/** Records the names of the broadcast channels the page opens, so the test can listen in. */
const RECORD_CHANNELS = () => {
  const names: string[] = [];
  (window as any).__channelNames = names;
  const Original = BroadcastChannel;
  (window as any).BroadcastChannel = class extends Original {
    constructor(name: string) {
      super(name);
      names.push(name);
    }
  };
};

describe.skipIf(skipReason)('the engine in the browser', () => {
  let browser: Browser;
  let served: Served | undefined;

  beforeAll(async () => {
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await served?.close();
    served = undefined;
  });

  async function open(options: ServeOptions): Promise<Page> {
    served = await serve(dist, options);
    const page = await browser.context.newPage();
    await page.addInitScript(RECORD_CHANNELS);
    await page.goto(served.url);
    return page;
  }

  const statusOf = async (page: Page) => {
    await page.waitForFunction(() => document.getElementById('engine-status')?.dataset.state);
    return page.textContent('#engine-status');
  };

  it('runs the threaded build when the page is cross-origin isolated', async () => {
    const page = await open({ isolated: true });
    expect(await page.evaluate(() => crossOriginIsolated)).toBe(true);
    expect(await statusOf(page)).toMatch(/^Engine: threaded, \d+ worker threads?$/);
    const build = await ask(page, { kind: 'engineBuild' });
    expect(build.value).toMatchObject({ threaded: true });
    expect(served!.requests).toContain('/engine-mt.worker.js');
    expect(served!.requests).not.toContain('/engine.wasm');
    await page.close();
  });

  it('falls back to engine.wasm, with a warning, when a thread worker fails to load', async () => {
    const broken = new TextEncoder().encode("throw new Error('this thread script is broken');");
    served = await serve(dist, { isolated: true, replace: { '/engine-mt.worker.js': broken } });
    const page = await browser.context.newPage();
    const warnings: string[] = [];
    page.on('console', (message) => void (message.type() === 'warning' && warnings.push(message.text())));
    await page.goto(served.url);
    expect(await statusOf(page)).toBe('Engine: single-threaded');
    expect(await ask(page, { kind: 'reset' })).toEqual({ value: null });
    expect(warnings.some((text) => text.startsWith(FALLBACK_WARNING))).toBe(true);
    await page.close();
  });

  it('stops the engine when a pool thread fails after starting, announced by the thread itself', async () => {
    const thread = new TextEncoder().encode(`self.onmessage = (event) => {
      if (event.data.cmd === 'load') postMessage({ cmd: 'loaded' });
      if (event.data.cmd === 'run') throw new Error('a pool thread broke');
    };`);
    const page = await open({ isolated: true, replace: { '/engine-mt.worker.js': thread } });
    const stopped = 'The engine stopped (a pool thread broke). Reload the page to open the case again.';
    await statusOf(page);  // the thread may break before or after the first answer
    await page.waitForFunction(() => (window as any).__veltraneEngine({ kind: 'reset' }).then(() => false, () => true));
    expect(await ask(page, { kind: 'reset' })).toEqual({ error: stopped });
    await page.close();
  });

  it('runs engine.wasm without isolation and starts no thread worker', async () => {
    const page = await open({ isolated: false });
    expect(await statusOf(page)).toBe('Engine: single-threaded');
    expect(await ask(page, { kind: 'reset' })).toEqual({ value: null });
    expect(served!.requests.filter((path) => path.startsWith('/engine'))).toEqual(['/engine.wasm']);
    await page.close();
  });

  it.each([
    ['a trap', 'histogram', 'unreachable'],
    ["the engine's exit", 'flipZ', 'The engine exited (code 3).'],
  ])('after %s the failing request and every later one fail with its text, which the channel carries',
    async (_what, kind, text) => {
      const page = await open({ isolated: false, replace: { '/engine.wasm': trappingEngine(3) } });
      await statusOf(page);
      await page.evaluate(() => {
        const heard: string[] = [];
        (window as any).__heard = heard;
        new BroadcastChannel((window as any).__channelNames[0]).onmessage = (event) => heard.push(event.data);
      });
      const failing = await ask(page, { kind });
      expect(failing.error).toContain(text);
      await page.waitForFunction(() => (window as any).__heard.length > 0);
      expect(await page.evaluate(() => (window as any).__heard)).toEqual([text]);
      const stopped = `The engine stopped (${text}). Reload the page to open the case again.`;
      expect(await ask(page, { kind: 'reset' })).toEqual({ error: stopped });
      expect(await ask(page, { kind: 'engineBuild' })).toEqual({ error: stopped });
      await page.close();
    });

  it('loads the engine once for requests sent before loading ends', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const page = await open({ isolated: false, hold: { '/engine.wasm': held } });
    await page.evaluate(() => {
      const call = (window as any).__veltraneEngine;
      (window as any).__early = Promise.all([call({ kind: 'reset' }), call({ kind: 'engineBuild' })]);
    });
    release();
    expect(await page.evaluate(() => (window as any).__early)).toEqual([null, { threaded: false, threads: 1 }]);
    expect(await statusOf(page)).toBe('Engine: single-threaded');
    expect(served!.requests.filter((path) => path === '/engine.wasm')).toHaveLength(1);
    await page.close();
  });
});
