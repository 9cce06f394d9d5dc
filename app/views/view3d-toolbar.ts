// The 3D view's controls: the template menu (built-in and the user's own), the "W. Width" and "W. Level"
// fields of the transfer function's window, and the fade slider of the volume.

import type { CaseStore } from '../store/case-store';
import { BUILT_IN_TEMPLATES, type TemplateShelf, applyTemplate, matchesTemplate } from './templates';
import { LEVEL_RANGE, WIDTH_RANGE, transferWindow, withWindow } from './transfer';
import type { View3d } from './view3d';

function numberField(label: string, [min, max]: [number, number]): { wrap: HTMLLabelElement; input: HTMLInputElement } {
  const input = Object.assign(document.createElement('input'), { type: 'number', min: String(min), max: String(max), step: '1' });
  const wrap = document.createElement('label');
  wrap.append(`${label} `, input);
  return { wrap, input };
}

export function mountView3dToolbar(view: View3d, store: CaseStore, shelf: TemplateShelf): () => void {
  const bar = Object.assign(document.createElement('div'), { className: 'view-3d-tools' });
  const menu = document.createElement('select');
  menu.setAttribute('aria-label', '3D template');
  const width = numberField('W. Width', WIDTH_RANGE);
  const level = numberField('W. Level', LEVEL_RANGE);
  const fade = Object.assign(document.createElement('input'), { type: 'range', min: '0', max: '1', step: '0.01', value: '0' });
  const fadeLabel = document.createElement('label');
  fadeLabel.append('Fade ', fade);
  bar.append(menu, width.wrap, level.wrap, fadeLabel);
  view.element.prepend(bar);

  const templates = () => [...BUILT_IN_TEMPLATES, ...shelf.list()];
  menu.addEventListener('change', () => {
    const template = templates().find((candidate) => candidate.name === menu.value);
    if (template) store.update({ tf: applyTemplate(store.read().tf, template, true) });
  });
  const setWindow = () => {
    const w = Math.min(Math.max(Number(width.input.value), WIDTH_RANGE[0]), WIDTH_RANGE[1]);
    const l = Math.min(Math.max(Number(level.input.value), LEVEL_RANGE[0]), LEVEL_RANGE[1]);
    if (Number.isFinite(w) && Number.isFinite(l)) store.update({ tf: withWindow(store.read().tf, w, l) });
  };
  width.input.addEventListener('change', setWindow);
  level.input.addEventListener('change', setWindow);
  fade.addEventListener('input', () => view.setOpacity(1 - Number(fade.value)));

  const show = () => {
    const tf = store.read().tf;
    const names = templates().map((template) => template.name);
    menu.replaceChildren(
      Object.assign(document.createElement('option'), { value: '', textContent: 'Custom', hidden: true }),
      ...names.map((name) => Object.assign(document.createElement('option'), { value: name, textContent: name })),
    );
    menu.value = tf.template ?? templates().find((template) => matchesTemplate(tf, template))?.name ?? '';
    const span = transferWindow(tf.points);
    width.input.disabled = level.input.disabled = span === null;
    width.input.value = span ? String(Math.round(span.width)) : '';
    level.input.value = span ? String(Math.round(span.level)) : '';
  };
  show();
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.tf !== previous.tf) show();
  });
  return () => {
    unsubscribe();
    bar.remove();
  };
}
