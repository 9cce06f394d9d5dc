// Browser tests: the built application in headless Chromium.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // Pages answer after their own work; a loaded machine needs more than a second.
    expect: { poll: { timeout: 15_000 } },
  },
});
