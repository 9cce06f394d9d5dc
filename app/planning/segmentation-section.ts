// The Data Import step's "Segmentation" section: "Automatic Segmentation", which makes the jaws and the
// numbered teeth of the open CBCT into objects of the case (they join the object list below it), with the
// progress text while the engine works and, once done, the sentence telling what it found.

import { runSegmentation, SEGMENTATION_LABEL, SEGMENTING, type SegmentationDeps } from '../segmentation/run';
import type { CaseState } from '../store/state';

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

export class SegmentationSection {
  readonly element: HTMLElement;
  private readonly run: HTMLButtonElement;
  private readonly status: HTMLElement;
  private report: { text: string; generation: number } | null = null;

  constructor(private readonly deps: SegmentationDeps) {
    this.element = make('section', 'import-segmentation');
    this.element.setAttribute('aria-label', 'Segmentation');
    this.run = Object.assign(make('button', '', SEGMENTATION_LABEL), { type: 'button' as const, title: SEGMENTING });
    this.run.addEventListener('click', () => void this.segment());
    this.status = make('p', 'hint import-segmentation-status');
    this.status.setAttribute('role', 'status');
    this.element.append(make('h4', '', 'Segmentation'), this.run, this.status);
  }

  refresh(state: CaseState): void {
    this.run.disabled = state.progress !== '' || state.volume === null;
    const report = this.report?.generation === state.generation ? this.report.text : '';
    const text = state.progress === SEGMENTING ? SEGMENTING : report;
    if (this.status.textContent !== text) this.status.textContent = text;
  }

  private async segment(): Promise<void> {
    const { store } = this.deps;
    const generation = store.read().generation;
    // What an earlier run found is no longer the news while this one runs.
    this.report = null;
    const text = await runSegmentation(this.deps);
    if (text !== null) this.report = { text, generation };
    this.refresh(store.read());
  }
}
