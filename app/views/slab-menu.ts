// A view's menu: the slab's rendering mode and thickness (a choice or a typed value), the multi-slice
// layout with its spacing, "Reset MPR Angles" and, on the panoramic view, "Reset Pano Offset".

import type { CaseStore } from '../store/case-store';
import type { SettingsStore } from '../store/settings';
import type { ViewKind } from './frames';
import { SPACING_LABEL, parseSpacing } from './multi-slice';
import { MENU_RESET_ANGLES, MENU_RESET_PANO_OFFSET, parseThickness, typedTilt } from './navigation';
import {
  LAYOUT_CHOICES, modePatch, multiOf, multiPatch, offeredModes, offersLayouts, resetAnglesPatch, resetPanoOffsetPatch,
  slabOf, thicknessChoices, thicknessPatch,
} from './slab-menu-choices';

const button = (text: string, pressed?: boolean): HTMLButtonElement => {
  const made = Object.assign(document.createElement('button'), { type: 'button', textContent: text });
  if (pressed !== undefined) made.setAttribute('aria-pressed', String(pressed));
  return made;
};

const section = (title: string, ...items: HTMLElement[]): HTMLElement => {
  const part = Object.assign(document.createElement('div'), { className: 'slab-menu-section' });
  part.append(Object.assign(document.createElement('h4'), { textContent: title }), ...items);
  return part;
};

/** A text field that hands its value on Enter or when left. */
function typedField(label: string, value: string, take: (text: string) => void): HTMLLabelElement {
  const input = Object.assign(document.createElement('input'), { type: 'text', value, size: 5 });
  input.addEventListener('change', () => take(input.value));
  const wrap = document.createElement('label');
  wrap.append(`${label} `, input);
  return wrap;
}

export class SlabMenu {
  readonly element: HTMLElement;
  private readonly toggle: HTMLButtonElement;
  private readonly panel: HTMLElement;

  constructor(private readonly view: ViewKind, private readonly store: CaseStore, private readonly settings: SettingsStore) {
    this.element = Object.assign(document.createElement('div'), { className: 'slab-menu' });
    this.toggle = button('☰');
    this.toggle.setAttribute('aria-label', 'View menu');
    this.toggle.setAttribute('aria-expanded', 'false');
    this.panel = Object.assign(document.createElement('div'), { className: 'slab-menu-panel', hidden: true });
    this.element.append(this.toggle, this.panel);
    this.toggle.addEventListener('click', () => this.show(this.panel.hidden !== false));
    this.element.addEventListener('pointerdown', (event) => event.stopPropagation());
  }

  private show(open: boolean): void {
    this.panel.hidden = !open;
    this.toggle.setAttribute('aria-expanded', String(open));
    if (open) this.refresh();
  }

  private apply(patch: Parameters<CaseStore['update']>[0]): void {
    this.store.update(patch);
    this.refresh();
  }

  /** Rebuilds the open menu from the store. */
  refresh(): void {
    if (this.panel.hidden) return;
    const { view, store } = this;
    const state = store.read();
    const settings = this.settings.settings();
    const slab = slabOf(view, state, settings);
    const modes = offeredModes(view).map((m) => {
      const pick = button(m.long, m.key === slab.mode);
      pick.addEventListener('click', () => this.apply((s) => modePatch(view, s, settings, m.key)));
      return pick;
    });
    const thicknesses = thicknessChoices(view).map((t) => {
      const pick = button(`${t} mm`, t === slab.thickness);
      pick.addEventListener('click', () => this.apply((s) => thicknessPatch(view, s, settings, t)));
      return pick;
    });
    const typed = typedField('mm', Number.isFinite(slab.thickness) ? String(slab.thickness) : '', (text) => {
      const t = parseThickness(text);
      if (t !== null) this.apply((s) => thicknessPatch(view, s, settings, t));
    });
    const parts = [section('Mode', ...modes), section('Thickness', ...thicknesses, typed)];
    if (offersLayouts(view)) parts.push(this.layoutSection());
    if (view === 'cross') parts.push(this.tiltSection());
    const resets = [button(MENU_RESET_ANGLES)];
    resets[0].addEventListener('click', () => this.apply((s) => resetAnglesPatch(s)));
    if (view === 'pano') {
      const offset = button(MENU_RESET_PANO_OFFSET);
      offset.addEventListener('click', () => this.apply(resetPanoOffsetPatch()));
      resets.push(offset);
    }
    parts.push(section('Reset', ...resets));
    this.panel.replaceChildren(...parts);
  }

  /** The cross-section's tilt typed in degrees, within ±90°. */
  private tiltSection(): HTMLElement {
    const tilt = typedField('°', String(Number(this.store.read().crossTilt.toFixed(1))), (text) => {
      const value = Number(text.trim());
      if (text.trim() !== '' && Number.isFinite(value)) this.apply({ crossTilt: typedTilt(value) });
    });
    return section('Tilt', tilt);
  }

  private layoutSection(): HTMLElement {
    const { view } = this;
    const multi = multiOf(view, this.store.read());
    const layouts = LAYOUT_CHOICES.map((layout) => {
      const pick = button(layout, layout === multi.layout);
      pick.addEventListener('click', () => this.apply((s) => multiPatch(view, s, { layout })));
      return pick;
    });
    const spacing = typedField(SPACING_LABEL, String(multi.spacing), (text) => {
      const value = parseSpacing(text);
      if (value !== null) this.apply((s) => multiPatch(view, s, { spacing: value }));
    });
    return section('Slices', ...layouts, spacing);
  }
}
