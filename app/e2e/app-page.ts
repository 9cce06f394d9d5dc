// The built application served cross-origin isolated and opened in a fresh headless Chromium: the start
// of the browser tests that drive one page.

import type { Page } from 'playwright-core';
import { launch } from './browser';
import { serve } from './server';

export interface AppPage {
  page: Page;
  close(): Promise<void>;
}

export async function openApp(dist: string, viewport?: { width: number; height: number }): Promise<AppPage> {
  const served = await serve(dist, { isolated: true });
  const browser = await launch();
  const page = await browser.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  await page.goto(served.url);
  return {
    page,
    close: async () => {
      await browser.close();
      await served.close();
    },
  };
}
