// The planning application's entry: starts the engine and says which build runs.
import { call, engineOps } from './engine-client';
import { installLeaveCheck } from './host-bridge/leave-check';
import { startCaseApp } from './planning/case-app';
import { hasUnsavedWork } from './store';

/** How the page names the running engine build. */
export function engineLabel(build: { threaded: boolean; threads: number }): string {
  if (!build.threaded) return 'Engine: single-threaded';
  return `Engine: threaded, ${build.threads} worker thread${build.threads === 1 ? '' : 's'}`;
}

const status = document.getElementById('engine-status')!;
engineOps.engineBuild().then(
  (build) => {
    status.textContent = engineLabel(build);
    status.dataset.state = build.threaded ? 'threaded' : 'single';
  },
  (error: Error) => {
    status.textContent = `Engine: ${error.message}`;
    status.dataset.state = 'failed';
    status.classList.add('failed');
  },
);

startCaseApp(document.getElementById('app')!);
installLeaveCheck(window as Parameters<typeof installLeaveCheck>[0], hasUnsavedWork);

// The engine's request function, for the browser tests and the developer console.
(window as unknown as { __veltraneEngine: typeof call }).__veltraneEngine = call;
