// The toolbar's "Ruler": a menu of the kinds to measure in the current step, which start that tool (the
// unfinished measurement dropped), and the clearing commands; the button shows pressed while a tool is on.

import type { CaseStore } from '../store/case-store';
import type { CaseState } from '../store/state';
import { clearAll, startTool } from './commands';
import { rulerItems, type RulerItem } from './kinds';
import { activeKind } from './ruler';

const button = (text: string, className: string): HTMLButtonElement =>
  Object.assign(document.createElement('button'), { type: 'button', textContent: text, className });

function choose(store: CaseStore, item: RulerItem): void {
  if ('kind' in item) startTool(store, item.kind);
  else clearAll(store, item.clear === 'keepAnnotations');
}

export function mountRulerMenu(store: CaseStore): { element: HTMLElement; refresh(state: CaseState): void; dispose(): void } {
  const element = Object.assign(document.createElement('div'), { className: 'ruler-menu' });
  const open = button('Ruler', 'ruler-open');
  open.setAttribute('aria-haspopup', 'menu');
  const menu = Object.assign(document.createElement('div'), { className: 'ruler-items', hidden: true });
  menu.setAttribute('role', 'menu');
  element.append(open, menu);
  const close = () => {
    menu.hidden = true;
    open.setAttribute('aria-expanded', 'false');
  };
  const show = () => {
    const state = store.read();
    menu.replaceChildren(...rulerItems(state.step).map((item) => {
      const entry = button(item.label, 'ruler-item');
      entry.setAttribute('role', 'menuitem');
      if ('kind' in item) entry.setAttribute('aria-checked', String(activeKind(state) === item.kind));
      entry.addEventListener('click', () => {
        close();
        choose(store, item);
      });
      return entry;
    }));
    menu.hidden = false;
    open.setAttribute('aria-expanded', 'true');
  };
  open.addEventListener('click', () => (menu.hidden ? show() : close()));
  const outside = (event: PointerEvent) => {
    if (!element.contains(event.target as Node)) close();
  };
  document.addEventListener('pointerdown', outside);
  close();
  return {
    element,
    refresh: (state) => open.setAttribute('aria-pressed', String(activeKind(state) !== null)),
    dispose: () => document.removeEventListener('pointerdown', outside),
  };
}
