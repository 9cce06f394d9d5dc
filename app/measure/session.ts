// Measuring on the main screen: the "Measurements" group placed over the views, the text asked for
// annotations and landmarks, and the regions' statistics worked out in the background, for as long as the
// main screen is shown.

import './measure.css';
import type { CaseStore } from '../store/case-store';
import type { CaseState } from '../store/state';
import { mountMeasurementsPanel } from './measurements-panel';
import { watchStatistics, type MeasureEngine } from './roi-runner';
import { watchTexts } from './text-dialog';

export interface MeasuringDeps {
  /** Where dialogs go. */
  root: HTMLElement;
  /** The main screen, which places the group over its views. */
  screen: HTMLElement;
  store: CaseStore;
  engine: MeasureEngine;
}

export function startMeasuring({ root, screen, store, engine }: MeasuringDeps): { refresh(state: CaseState): void; stop(): void } {
  const panel = mountMeasurementsPanel(store);
  screen.append(panel.element);
  const stops = [watchTexts(root, store), watchStatistics(store, engine)];
  return {
    refresh: panel.refresh,
    stop: () => {
      for (const stop of stops) stop();
      panel.element.remove();
    },
  };
}
