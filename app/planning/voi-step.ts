// The VOI Settings step's side panel (the "Image Wizard"): the trim box as minimum and maximum fields per
// axis, in millimetres or voxels, prefilled with the whole volume and shown in the 3D view while it is
// edited, with "Trim"; "Flip" (mirrors the slices' order); quarter turns about x, y and z both ways; a free
// turn by three angles; and sculpting, erasing inside or outside an outline drawn over the 3D view, with
// undo and redo. Every edit runs on the engine one at a time and is kept with the plan.

import './voi-step.css';
import type { VolumeEdit } from '../engine-client/ops';
import { deviceMemoryGb } from '../views/volume-stride';
import type { CaseStore } from '../store/case-store';
import type { CaseState, CaseVolume } from '../store/state';
import { joinMessage } from '../store/messages';
import { isWhole, readBox, shownValue, wholeBox, type TrimUnit, type VoxelBox } from '../voi/trim-box';
import { turnMatrix } from '../voi/turn';
import { createVoiEditor, sculptCounts, type VoiEditor, type VoiEngine } from '../voi/volume-edits';
import { boneStride } from './open-case';
import { drawLasso, type Lasso, type Outline } from './voi-lasso';

export const NO_3D_VIEW = "The 3D view isn't open, so there is nothing to sculpt from.";
export const SCULPT_HINT = 'Draw an outline over the 3D view with the mouse; Escape stops.';

/** The 3D view as sculpting sees it: its canvas and its camera. */
export interface SculptView {
  canvas: HTMLCanvasElement;
  viewProjection(): { viewProj: number[]; width: number; height: number };
}

export interface VoiStepDeps {
  store: CaseStore;
  engine: VoiEngine;
  /** The 3D view while it is on screen, else null. */
  sculptView(): SculptView | null;
}

const AXES = ['x', 'y', 'z'] as const;

const make = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] =>
  Object.assign(document.createElement(tag), { className, textContent: text });

function button(text: string, action: string, title = ''): HTMLButtonElement {
  const made = Object.assign(make('button', 'voi-button', text), { type: 'button', title });
  made.dataset.action = action;
  return made;
}

function numberField(label: string, name: string): HTMLInputElement {
  const field = Object.assign(make('input', 'voi-number'), { type: 'text', inputMode: 'decimal' });
  field.setAttribute('aria-label', label);
  field.dataset.field = name;
  return field;
}

export class VoiStep {
  readonly element: HTMLElement;
  private readonly editor: VoiEditor;
  private readonly unit = make('select', 'voi-unit');
  private readonly mins = AXES.map((axis) => numberField(`Trim ${axis} from`, `min-${axis}`));
  private readonly maxs = AXES.map((axis) => numberField(`Trim ${axis} to`, `max-${axis}`));
  private readonly angles = AXES.map((axis) => numberField(`Turn about ${axis} (°)`, `angle-${axis}`));
  private readonly buttons: HTMLButtonElement[] = [];
  private readonly sculptButtons = {
    inside: button('Erase inside', 'sculpt-inside'),
    outside: button('Erase outside', 'sculpt-outside'),
  };
  private readonly undoButtons = { undo: button('Undo sculpt', 'sculpt-undo'), redo: button('Redo sculpt', 'sculpt-redo') };
  private readonly hint = make('p', 'hint voi-hint');
  private filled: CaseVolume | null = null;
  /** Whether the 3D view shows the box of the fields. */
  private previewing = false;
  private lasso: { invert: boolean; drawing: Lasso; stopWatch(): void } | null = null;

  constructor(private readonly deps: VoiStepDeps) {
    this.editor = createVoiEditor({ store: deps.store, engine: deps.engine, boneStride: boneStride(deviceMemoryGb()) });
    this.element = make('div', 'voi-step');
    this.element.append(
      make('h3', '', 'Image Wizard'), this.trimSection(), this.turnSection(), this.freeTurnSection(), this.sculptSection(),
    );
  }

  refresh(state: CaseState): void {
    const busy = state.progress !== '' || state.volume === null;
    for (const pick of this.buttons) pick.disabled = busy;
    const counts = sculptCounts(state);
    this.undoButtons.undo.disabled = busy || counts.undo === 0;
    this.undoButtons.redo.disabled = busy || counts.redo === 0;
    for (const [side, pick] of Object.entries(this.sculptButtons)) {
      pick.setAttribute('aria-pressed', String(this.lasso?.invert === (side === 'outside')));
    }
    this.hint.textContent = this.lasso ? SCULPT_HINT : '';
    // A new grid, or the box shown in the 3D view taken away (another step was chosen): the whole volume again.
    if (state.volume !== this.filled || (this.previewing && state.trim === null)) {
      this.filled = state.volume;
      this.previewing = false;
      if (state.volume) this.fillFields(wholeBox(state.volume.dims), state.volume);
    }
  }

  /** Takes back (or repeats) the last sculpt, when there is one and nothing else runs. */
  undoSculpt(redo: boolean): void {
    const state = this.deps.store.read();
    const counts = sculptCounts(state);
    if (state.progress !== '' || (redo ? counts.redo : counts.undo) === 0) return;
    void this.editor.undoSculpt(redo);
  }

  private trimSection(): HTMLElement {
    this.unit.setAttribute('aria-label', 'Trim box units');
    this.unit.append(new Option('mm', 'mm'), new Option('voxels', 'voxels'));
    this.unit.addEventListener('change', () => this.changeUnit());
    const grid = make('div', 'voi-trim-grid');
    grid.append(make('span', ''), make('span', 'voi-head', 'from'), make('span', 'voi-head', 'to'));
    AXES.forEach((axis, i) => grid.append(make('span', 'voi-axis', axis), this.mins[i], this.maxs[i]));
    for (const field of [...this.mins, ...this.maxs]) field.addEventListener('change', () => this.previewBox());
    const trim = this.add(button('Trim', 'trim', 'Keep only the voxels inside the box'), () => this.trim());
    const whole = this.add(button('Whole volume', 'whole-box'), () => {
      const volume = this.deps.store.read().volume;
      if (volume) this.fillBox(wholeBox(volume.dims));
    });
    const units = make('label', 'voi-units', 'Units ');
    units.append(this.unit);
    return this.section('Trim box', units, grid, row(trim, whole));
  }

  private turnSection(): HTMLElement {
    const edit = (made: HTMLButtonElement, change: VolumeEdit) => this.add(made, () => void this.editor.apply(change));
    const flip = edit(button('Flip', 'flip', 'Mirror the volume top to bottom'), { kind: 'flipZ' });
    const turns = AXES.map((axis, i) => {
      const plus = edit(button('+90°', `rotate-${axis}-plus`), { kind: 'rotate90', axis: i, plus: true });
      const minus = edit(button('−90°', `rotate-${axis}-minus`), { kind: 'rotate90', axis: i, plus: false });
      return row(make('span', 'voi-axis', `About ${axis}`), plus, minus);
    });
    return this.section('Flip and quarter turns', row(flip), ...turns);
  }

  private freeTurnSection(): HTMLElement {
    for (const field of this.angles) field.value = '0';
    const fields = AXES.map((axis, i) => {
      const label = make('label', 'voi-angle', `${axis} `);
      label.append(this.angles[i], '°');
      return label;
    });
    const turn = this.add(button('Turn', 'turn', 'Turn about x, then y, then z'), () => this.turn());
    return this.section('Free turn', row(...fields), row(turn));
  }

  private sculptSection(): HTMLElement {
    this.add(this.sculptButtons.inside, () => this.toggleLasso(false));
    this.add(this.sculptButtons.outside, () => this.toggleLasso(true));
    const { undo, redo } = this.undoButtons;
    undo.addEventListener('click', () => this.undoSculpt(false));
    redo.addEventListener('click', () => this.undoSculpt(true));
    return this.section('Sculpt', row(this.sculptButtons.inside, this.sculptButtons.outside), this.hint, row(undo, redo));
  }

  /** Starts drawing an outline that erases inside (or outside) it, or stops the drawing under way. */
  private toggleLasso(invert: boolean): void {
    const { store } = this.deps;
    const was = this.lasso?.invert;
    this.stopLasso();
    if (was === invert) return;
    const view = this.deps.sculptView();
    if (!view) {
      store.update((state) => ({ error: joinMessage(state.error, NO_3D_VIEW) }));
      return;
    }
    const generation = store.read().generation;
    const drawing = drawLasso(view.canvas, (outline) => this.sculpt(view, outline, invert), () => this.stopLasso());
    // Another step or case ends the drawing.
    const stopWatch = store.subscribe((state) => {
      if (state.step !== 'voi' || state.generation !== generation) this.stopLasso();
    });
    this.lasso = { invert, drawing, stopWatch };
    this.refresh(store.read());
  }

  private stopLasso(): void {
    if (!this.lasso) return;
    this.lasso.drawing.stop();
    this.lasso.stopWatch();
    this.lasso = null;
    this.refresh(this.deps.store.read());
  }

  private sculpt(view: SculptView, outline: Outline, invert: boolean): void {
    this.lasso?.stopWatch();
    this.lasso = null;
    this.refresh(this.deps.store.read());
    void this.editor.apply({ kind: 'sculpt', ...view.viewProjection(), invert, polygons: [outline] });
  }

  private section(title: string, ...content: HTMLElement[]): HTMLElement {
    const section = make('section', 'voi-section');
    section.append(make('h4', '', title), ...content);
    return section;
  }

  private add(made: HTMLButtonElement, act: () => void): HTMLButtonElement {
    made.addEventListener('click', act);
    this.buttons.push(made);
    return made;
  }

  private fillFields(box: VoxelBox, volume: CaseVolume): void {
    const unit = this.unit.value as TrimUnit;
    AXES.forEach((_, axis) => {
      this.mins[axis].value = String(shownValue(box.min[axis], axis, unit, volume.spacing));
      this.maxs[axis].value = String(shownValue(box.max[axis], axis, unit, volume.spacing));
    });
  }

  /** Shows the box in the fields and in the 3D view. */
  private fillBox(box: VoxelBox): void {
    const volume = this.deps.store.read().volume;
    if (!volume) return;
    this.fillFields(box, volume);
    this.previewing = !isWhole(box, volume.dims);
    this.deps.store.update({ trim: this.previewing ? box : null });
  }

  /** The box in the fields, or null (told in the banner) when they don't make one. */
  private box(unit: TrimUnit): VoxelBox | null {
    const volume = this.deps.store.read().volume;
    if (!volume) return null;
    const texts = (fields: HTMLInputElement[]) => fields.map((field) => field.value);
    try {
      return readBox(texts(this.mins), texts(this.maxs), unit, volume.spacing, volume.dims);
    } catch (failure) {
      this.deps.store.update((state) => ({ error: joinMessage(state.error, (failure as Error).message) }));
      return null;
    }
  }

  private previewBox(): void {
    const box = this.box(this.unit.value as TrimUnit);
    if (box) this.fillBox(box);
  }

  private changeUnit(): void {
    const before: TrimUnit = this.unit.value === 'mm' ? 'voxels' : 'mm';
    const box = this.box(before);
    if (box) this.fillBox(box);
  }

  private trim(): void {
    const volume = this.deps.store.read().volume;
    const box = this.box(this.unit.value as TrimUnit);
    if (!volume || !box || isWhole(box, volume.dims)) return;
    void this.editor.apply({ kind: 'crop', min: box.min, max: box.max });
  }

  private turn(): void {
    const degrees = this.angles.map((field) => Number(field.value.trim() || '0'));
    if (!degrees.every(Number.isFinite)) {
      this.deps.store.update((state) => ({ error: joinMessage(state.error, 'The turn angles must be numbers of degrees.') }));
      return;
    }
    if (degrees.every((angle) => angle % 360 === 0)) return;
    void this.editor.apply({ kind: 'orient', turn: turnMatrix(degrees as [number, number, number]) });
    for (const field of this.angles) field.value = '0';
  }
}

function row(...content: HTMLElement[]): HTMLElement {
  const made = make('div', 'row voi-row');
  made.append(...content);
  return made;
}
