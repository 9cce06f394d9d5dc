// The objects panel's "Measurements" group, over the corner of the views: shown while the step has
// measurements (the unfinished one included) and opened when the first one is made; one row per
// measurement of the step with its visibility checkbox, its name (choosing it goes to the measurement)
// and a menu "Show {label}" / "Hide {label}", "Delete {label}"; the group's checkbox shows or hides them
// all as one undo step.

import type { CaseStore } from '../store/case-store';
import type { CaseState, Measurement } from '../store/state';
import { goTo, removeMeasurement, showMeasurements, showStepMeasurements } from './commands';
import { defaultName, shownName } from './names';
import { pendingOf } from './ruler';
import { stepMeasurements } from './visibility';

export const GROUP_TITLE = 'Measurements';

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

function checkbox(label: string, checked: boolean): HTMLInputElement {
  const box = Object.assign(document.createElement('input'), { type: 'checkbox', checked });
  box.setAttribute('aria-label', label);
  return box;
}

/** The row menu: "Show {label}" or "Hide {label}", and "Delete {label}". */
function rowMenu(store: CaseStore, measurement: Measurement, name: string): HTMLElement {
  const wrap = make('span', 'measure-row-menu');
  const open = Object.assign(make('button', 'measure-menu-open', '⋯'), { type: 'button' });
  open.setAttribute('aria-label', `More for ${name}`);
  const items = Object.assign(make('div', 'measure-menu-items'), { hidden: true });
  items.setAttribute('role', 'menu');
  const entry = (text: string, act: () => void) => {
    const item = Object.assign(make('button', 'measure-menu-item', text), { type: 'button' });
    item.setAttribute('role', 'menuitem');
    item.addEventListener('click', () => {
      items.hidden = true;
      act();
    });
    return item;
  };
  items.append(
    entry(measurement.hidden ? `Show ${name}` : `Hide ${name}`, () => showMeasurements(store, [measurement.id], !!measurement.hidden)),
    entry(`Delete ${name}`, () => removeMeasurement(store, measurement.id)),
  );
  open.addEventListener('click', () => (items.hidden = !items.hidden));
  wrap.append(open, items);
  return wrap;
}

function measurementRow(store: CaseStore, list: readonly Measurement[], measurement: Measurement): HTMLElement {
  const name = shownName(list, measurement);
  const row = make('li', 'measure-row');
  row.dataset.id = measurement.id;
  const shown = checkbox(`Show ${name}`, !measurement.hidden);
  shown.addEventListener('change', () => showMeasurements(store, [measurement.id], shown.checked));
  const pick = Object.assign(make('button', 'measure-name', name), { type: 'button', title: 'Go to this measurement' });
  pick.addEventListener('click', () => goTo(store, measurement));
  row.append(shown, pick, rowMenu(store, measurement, name));
  return row;
}

/** What the group shows; it is built again only when one of these changes. */
const groupKey = (state: CaseState): unknown[] => [state.measurements, state.step, pendingOf(state)];

export function mountMeasurementsPanel(store: CaseStore): { element: HTMLElement; refresh(state: CaseState): void } {
  const element = make('details', 'measure-group');
  const summary = make('summary', 'measure-group-title');
  const all = checkbox('Show all measurements', true);
  all.addEventListener('change', () => showStepMeasurements(store, all.checked));
  summary.append(all, ` ${GROUP_TITLE}`);
  const rows = make('ul', 'measure-rows');
  element.append(summary, rows);
  let shownKey: unknown[] = [];
  let count = 0;
  const refresh = (state: CaseState) => {
    const key = groupKey(state);
    if (key.every((value, i) => value === shownKey[i])) return;
    shownKey = key;
    const list = stepMeasurements(state.measurements, state.step);
    const pending = pendingOf(state);
    const unfinished = pending && pending.points.length > 0 ? [make('li', 'measure-row measure-unfinished', defaultName(state.measurements, pending))] : [];
    rows.replaceChildren(...list.map((m) => measurementRow(store, state.measurements, m)), ...unfinished);
    const total = list.length + unfinished.length;
    if (count === 0 && total > 0) element.open = true;
    count = total;
    element.hidden = total === 0;
    all.checked = list.some((m) => !m.hidden);
    all.indeterminate = list.some((m) => m.hidden) && list.some((m) => !m.hidden);
  };
  refresh(store.read());
  return { element, refresh };
}
