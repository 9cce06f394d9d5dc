// The Nerve Settings step's side panel (the "Nerve Wizard"): "Automatic Nerve Detection" with the sentence
// telling what it found and the question "Which side is this canal?" for a canal whose side it could not
// tell; "Add Right Nerve", "Add Left Nerve" and "Add Custom Object", which start drawing a nerve by points;
// while one is drawn, how to draw it with "Delete last point" and "Finish drawing"; and the list of nerves
// with name, side, diameter, "Edit points", "Hide"/"Show", "Delete" and, for a canal found automatically
// and not yet checked, "Confirm". Every change of a nerve is one undo step.

import './nerve-step.css';
import { nerveName } from '../implants/collisions';
import type { CaseStore } from '../store/case-store';
import type { Nerve, NerveSide } from '../store/objects';
import type { CasePatch, CaseState } from '../store/state';
import { askChoice } from './main-screen-choice';
import { detectNerves, DETECTING, DETECTION_LABEL, SIDE_QUESTION, type CanalSide, type NerveEngine } from './nerve-detection';
import {
  ADD_LABELS, DELETE_LABEL, DIAMETER_LIMITS, NAME_LIMIT, confirmNervePatch, deleteNervePatch, deleteNervePointPatch,
  deletePointLabel, diameterPatch, drawNervePatch, hiddenPatch, nerveById, renameNervePatch, sidePatch, startNervePatch, takenSides,
} from './nerve-edits';

export const DRAWING_HINT =
  'Click on the panoramic or a cross-section to add a point (on the nerve, between the two points there), ' +
  'drag a point to move it, right-click a point to delete it. Escape ends the drawing.';
export const NO_NERVES = 'No nerve yet: use Automatic Nerve Detection, or draw one by points.';

const SIDE_LABELS: Record<NerveSide, string> = { right: 'Right', left: 'Left', custom: 'Custom' };

export interface NerveStepDeps {
  store: CaseStore;
  engine: NerveEngine;
  /** Where dialogs open. */
  root: HTMLElement;
}

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

const button = (text: string, title = ''): HTMLButtonElement =>
  Object.assign(document.createElement('button'), { type: 'button', textContent: text, title });

/** What the panel shows of the nerves: it changes when one is added, removed or edited, not at each step of a drag. */
const nerveFacts = (nerves: Nerve[]): string =>
  JSON.stringify(nerves.map((n) => [n.id, n.side, n.name, n.diameter, n.hidden, n.ai?.confirmed, n.ai?.bridged.some(Boolean), n.points.length]));

/** A change of the case as one undo step; a change that changes nothing takes no step. */
function commit(store: CaseStore, label: string, change: (state: CaseState) => CasePatch): void {
  const patch = change(store.read());
  if (Object.keys(patch).length === 0) return;
  store.history.markUndo(label);
  store.update(patch);
}

export class NerveStep {
  readonly element: HTMLElement;
  private report: { text: string; generation: number } | null = null;
  private shown: unknown[] = [];

  constructor(private readonly deps: NerveStepDeps) {
    this.element = make('div', 'nerve-step');
  }

  refresh(state: CaseState): void {
    const report = this.report?.generation === state.generation ? this.report.text : null;
    const key = [state.progress, state.volume !== null, state.drawingNerve, nerveFacts(state.nerves), report];
    if (key.every((value, i) => value === this.shown[i])) return;
    this.shown = key;
    this.element.replaceChildren(
      make('h3', '', 'Nerve Settings'), ...this.detection(state, report), this.adders(state), ...this.drawing(state), this.list(state),
    );
  }

  private detection(state: CaseState, report: string | null): HTMLElement[] {
    const run = button(DETECTION_LABEL, DETECTING);
    run.disabled = state.progress !== '' || state.volume === null;
    run.addEventListener('click', () => void this.detect());
    const told = make('p', 'hint nerve-report', report ?? '');
    told.setAttribute('role', 'status');
    return [run, told];
  }

  private async detect(): Promise<void> {
    const { store, engine } = this.deps;
    const generation = store.read().generation;
    // What an earlier run found is no longer the news while this one runs.
    this.report = null;
    this.refresh(store.read());
    const text = await detectNerves({ store, engine, askSide: () => this.askSide() });
    if (text === null) return;
    this.report = { text, generation };
    this.refresh(store.read());
  }

  /** "Which side is this canal?"; withdrawn (no answer) when another case opens first. */
  private async askSide(): Promise<CanalSide | null> {
    const { store, root } = this.deps;
    const generation = store.read().generation;
    const withdraw = new AbortController();
    const stop = store.subscribe((state) => {
      if (state.generation !== generation) withdraw.abort();
    });
    const choices = [{ label: 'Right', value: 'right' }, { label: 'Left', value: 'left' }];
    const answer = await askChoice(root, SIDE_QUESTION, choices, withdraw.signal);
    stop();
    return answer === 'right' || answer === 'left' ? answer : null;
  }

  private adders(state: CaseState): HTMLElement {
    const { store } = this.deps;
    const taken = takenSides(state.nerves.filter((nerve) => nerve.points.length > 0));
    const row = make('div', 'row nerve-adders');
    for (const side of ['right', 'left', 'custom'] as const) {
      const add = button(ADD_LABELS[side]);
      add.disabled = state.volume === null || taken.has(side);
      if (taken.has(side)) add.title = `The case has its ${side} nerve: edit it, or delete it to draw it again.`;
      add.addEventListener('click', () => store.update((s) => startNervePatch(s, side, crypto.randomUUID())));
      row.append(add);
    }
    return row;
  }

  private drawing(state: CaseState): HTMLElement[] {
    const nerve = nerveById(state, state.drawingNerve);
    if (!nerve) return [];
    const { store } = this.deps;
    const last = button('Delete last point');
    last.disabled = nerve.points.length === 0;
    last.addEventListener('click', () =>
      commit(store, deletePointLabel(nerve), (s) => deleteNervePointPatch(s, nerve.id, nerve.points.length - 1)));
    const finish = button('Finish drawing');
    finish.addEventListener('click', () => store.update((s) => drawNervePatch(s, null)));
    const heading = make('p', 'nerve-drawing', `Drawing the ${nerveName(nerve)}: ${nerve.points.length} points.`);
    return [heading, make('p', 'hint', DRAWING_HINT), last, finish];
  }

  private list(state: CaseState): HTMLElement {
    const list = make('ul', 'nerve-list');
    list.setAttribute('aria-label', 'Nerves');
    for (const nerve of state.nerves) list.append(this.row(nerve, state));
    if (state.nerves.length === 0) list.append(make('li', 'hint', NO_NERVES));
    return list;
  }

  private row(nerve: Nerve, state: CaseState): HTMLElement {
    const item = make('li', 'nerve-row');
    item.dataset.side = nerve.side;
    item.dataset.id = nerve.id;
    const top = make('div', 'row');
    top.append(this.nameField(nerve), this.sideField(nerve, state));
    const tools = make('div', 'row nerve-tools');
    tools.append(this.diameterField(nerve), ...this.buttons(nerve, state));
    item.append(top, tools);
    if (nerve.ai && !nerve.ai.confirmed) item.append(this.review(nerve));
    return item;
  }

  private nameField(nerve: Nerve): HTMLInputElement {
    const { store } = this.deps;
    const name = Object.assign(document.createElement('input'), {
      type: 'text', className: 'nerve-name', value: nerve.name ?? '', placeholder: nerveName({ side: nerve.side }), maxLength: NAME_LIMIT,
    });
    name.setAttribute('aria-label', 'Name');
    name.addEventListener('change', () => commit(store, 'Nerve Name', (s) => renameNervePatch(s, nerve.id, name.value)));
    return name;
  }

  private sideField(nerve: Nerve, state: CaseState): HTMLSelectElement {
    const { store } = this.deps;
    const taken = takenSides(state.nerves.filter((other) => other !== nerve));
    const side = Object.assign(document.createElement('select'), { className: 'nerve-side' });
    side.setAttribute('aria-label', 'Side');
    for (const choice of ['right', 'left', 'custom'] as const) {
      side.append(Object.assign(document.createElement('option'), { value: choice, textContent: SIDE_LABELS[choice], disabled: taken.has(choice) }));
    }
    side.value = nerve.side;
    side.addEventListener('change', () => commit(store, 'Nerve Side', (s) => sidePatch(s, nerve.id, side.value as NerveSide)));
    return side;
  }

  private diameterField(nerve: Nerve): HTMLLabelElement {
    const { store } = this.deps;
    const [min, max] = DIAMETER_LIMITS;
    const input = Object.assign(document.createElement('input'), {
      type: 'number', className: 'nerve-diameter', min: String(min), max: String(max), step: '0.1', value: String(nerve.diameter),
    });
    input.addEventListener('change', () => {
      commit(store, 'Nerve Diameter', (s) => diameterPatch(s, nerve.id, input.valueAsNumber));
      input.value = String(nerveById(store.read(), nerve.id)?.diameter ?? nerve.diameter);
    });
    const label = make('label', 'nerve-diameter-label');
    label.append('⌀ ', input, ' mm');
    return label;
  }

  private buttons(nerve: Nerve, state: CaseState): HTMLButtonElement[] {
    const { store } = this.deps;
    const edit = button('Edit points', 'Draw this nerve by points');
    edit.setAttribute('aria-pressed', String(state.drawingNerve === nerve.id));
    edit.addEventListener('click', () => store.update((s) => drawNervePatch(s, s.drawingNerve === nerve.id ? null : nerve.id)));
    const hide = button(nerve.hidden ? 'Show' : 'Hide');
    hide.addEventListener('click', () =>
      commit(store, nerve.hidden ? 'Show Object' : 'Hide Object', (s) => hiddenPatch(s, nerve.id, !nerve.hidden)));
    const remove = button('Delete', DELETE_LABEL);
    remove.addEventListener('click', () => commit(store, DELETE_LABEL, (s) => deleteNervePatch(s, nerve.id)));
    return [edit, hide, remove];
  }

  /** A canal found automatically and not yet checked: what to check, and "Confirm". */
  private review(nerve: Nerve): HTMLElement {
    const { store } = this.deps;
    const bridged = nerve.ai?.bridged.some(Boolean) ?? false;
    const text = bridged
      ? 'Found automatically, bridging gaps in the labels: check it.'
      : 'Found automatically: check it.';
    const row = make('div', 'row nerve-review');
    const confirm = button('Confirm', 'The canal is checked');
    confirm.addEventListener('click', () => commit(store, 'Confirm Nerve', (s) => confirmNervePatch(s, nerve.id)));
    row.append(make('span', 'badge badge-review', text), confirm);
    return row;
  }
}
