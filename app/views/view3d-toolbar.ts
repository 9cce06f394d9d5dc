// The 3D view's controls: the template menu (built-in and the user's own) with saving, copying and
// deleting of user templates and their thumbnails, the window tool and the "W. Width" and "W. Level"
// fields of the transfer function's window, and the fade slider of the volume. They sit in a compact
// strip at the view's top left: the template menu and the window tool always, the rest behind "More"
// where the view is small (a wide view shows them all).

import type { CaseStore } from '../store/case-store';
import { BUILT_IN_TEMPLATES, type Template3d, type TemplateShelf, applyTemplate, matchesTemplate } from './templates';
import { LEVEL_RANGE, WIDTH_RANGE, transferWindow, withWindow } from './transfer';
import type { View3d } from './view3d';

function numberField(label: string, [min, max]: [number, number]): { wrap: HTMLLabelElement; input: HTMLInputElement } {
  const input = Object.assign(document.createElement('input'), { type: 'number', min: String(min), max: String(max), step: '1' });
  const wrap = document.createElement('label');
  wrap.append(`${label} `, input);
  return { wrap, input };
}

function button(text: string): HTMLButtonElement {
  return Object.assign(document.createElement('button'), { type: 'button', textContent: text });
}

/** The user templates as thumbnails; choosing one applies it. */
function thumbnailStrip(templates: Template3d[], choose: (template: Template3d) => void): HTMLElement[] {
  return templates.map((template) => {
    const pick = Object.assign(button(''), { title: template.name, className: 'view-3d-thumb' });
    if (template.thumb) pick.append(Object.assign(document.createElement('img'), { src: template.thumb, alt: template.name }));
    else pick.textContent = template.name;
    pick.addEventListener('click', () => choose(template));
    return pick;
  });
}

/** The "More" button that shows and hides the strip's second part. */
function moreToggle(bar: HTMLElement): HTMLButtonElement {
  const toggle = Object.assign(button('More'), { className: 'view-3d-toggle', title: 'More 3D controls' });
  const show = (open: boolean) => {
    bar.dataset.open = String(open);
    toggle.setAttribute('aria-expanded', String(open));
  };
  toggle.addEventListener('click', () => show(bar.dataset.open !== 'true'));
  show(false);
  return toggle;
}

/** Save, copy and delete of user templates, with the row of their thumbnails. */
function mountTemplateEditing(view: View3d, store: CaseStore, shelf: TemplateShelf, menu: HTMLSelectElement, bar: HTMLElement) {
  const name = Object.assign(document.createElement('input'), { type: 'text', placeholder: 'Template name' });
  name.setAttribute('aria-label', 'Template name');
  const save = button('Save template');
  const copy = button('Copy template');
  const remove = button('Delete template');
  const strip = Object.assign(document.createElement('div'), { className: 'view-3d-thumbs' });
  bar.append(name, save, copy, remove);
  view.element.append(strip);
  const choose = (template: Template3d) => store.update({ tf: applyTemplate(store.read().tf, template, true) });
  const refused = () => view.setNote("The template could not be saved: the browser's storage refused it.");
  const refresh = () => {
    const user = shelf.list();
    remove.disabled = !user.some((template) => template.name === menu.value);
    copy.disabled = menu.value === '';
    strip.replaceChildren(...thumbnailStrip(user, choose));
  };
  save.addEventListener('click', async () => {
    const wanted = name.value.trim();
    if (!wanted || BUILT_IN_TEMPLATES.some((template) => template.name.toLowerCase() === wanted.toLowerCase())) {
      view.setNote('Give the template a name that no built-in template has.');
      return;
    }
    const { points, mode } = store.read().tf;
    const template: Template3d = { name: wanted, points, ...(mode !== 'composite' ? { mode } : {}) };
    if (!(await shelf.saveWithThumbnail(template, () => Promise.resolve(view.thumbnail())))) return refused();
    view.setNote('');
    choose({ ...template });
  });
  copy.addEventListener('click', () => {
    const copied = shelf.copy(menu.value);
    if (copied === null) return refused();
    const template = shelf.list().find((other) => other.name === copied);
    if (template) choose(template);
  });
  remove.addEventListener('click', () => {
    if (!shelf.remove(menu.value)) return refused();
    store.update({ tf: { ...store.read().tf, template: null } });
  });
  return refresh;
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
  const windowTool = button('Window tool');
  windowTool.setAttribute('aria-pressed', 'false');
  const more = Object.assign(document.createElement('div'), { className: 'view-3d-more' });
  more.append(width.wrap, level.wrap, fadeLabel);
  bar.append(menu, windowTool, moreToggle(bar), more);
  view.element.prepend(bar);
  const refreshTemplates = mountTemplateEditing(view, store, shelf, menu, more);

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
  windowTool.addEventListener('click', () => {
    const on = !view.windowTool;
    view.setWindowTool(on ? {
      window: () => transferWindow(store.read().tf.points),
      setWindow: ({ width: w, level: l }) => store.update({ tf: withWindow(store.read().tf, w, l) }),
    } : null);
    windowTool.setAttribute('aria-pressed', String(on));
  });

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
    refreshTemplates();
  };
  show();
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.tf !== previous.tf) show();
  });
  menu.addEventListener('change', refreshTemplates);
  return () => {
    unsubscribe();
    view.setWindowTool(null);
    bar.remove();
  };
}
