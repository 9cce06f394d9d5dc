import { describe, expect, it } from 'vitest';
import { startState, type CaseState } from '../../store/state';
import { gridLayout, layoutSettings, viewLabel } from '../../views/view-grid-layouts';
import { historyTexts, pickLayoutPatch, planHistoryIn, resetViewsPatch } from '../main-screen-toolbar';
import { STEPS, asksForDesign, layoutChangeable, shownLayout, switchStepPatch } from '../steps';

const state = (over: Partial<CaseState> = {}): CaseState => ({ ...startState(), ...over });
const views = (layout: string, full = '3d') => gridLayout(layout, full).cells.map((c) => c.view);

describe('the workflow steps', () => {
  it('lists the steps in header order with their labels', () => {
    expect(STEPS.map((s) => `${s.id}:${s.label}`)).toEqual([
      'voi:VOI Settings', 'settings3d:3D Settings', 'import:Data Import', 'cpr:CPR Settings', 'nerves:Nerve Settings',
      'teeth:Teeth Setup', 'implants:Implant Planning', 'guide:Guide Design', 'reports:Reports / Export',
    ]);
  });

  it('shows the layout each step calls for', () => {
    const cases: [Partial<CaseState>, { layout: string; view: string }][] = [
      [{ step: 'implants', layout: 'mpr' }, { layout: 'mpr', view: '3d' }],
      [{ step: 'voi', layout: 'mpr' }, { layout: 'fullscreen', view: '3d' }],
      [{ step: 'settings3d' }, { layout: 'fullscreen', view: '3d' }],
      [{ step: 'reports' }, { layout: '3d-cross-cpr', view: '3d' }],
      [{ step: 'reports', stepLayouts: { reports: { layout: 'mpr', view: '3d' } } }, { layout: 'mpr', view: '3d' }],
      [{ step: 'cpr', layout: 'mpr' }, { layout: 'default', view: '3d' }],
      [{ step: 'nerves', layout: 'fullscreen' }, { layout: 'default', view: '3d' }],
    ];
    for (const [over, shown] of cases) expect(shownLayout(state(over))).toEqual(shown);
  });

  it('offers the layout choice only outside the fixed-layout steps', () => {
    expect(STEPS.filter((s) => !layoutChangeable(s.id)).map((s) => s.id)).toEqual(['import', 'cpr', 'nerves', 'teeth', 'guide']);
    expect(layoutChangeable('model')).toBe(false);
  });

  it('keeps a layout chosen in a step with its own layout for that step only', () => {
    expect(pickLayoutPatch(state({ step: 'voi' }), 'mpr')).toEqual({ stepLayouts: { voi: { layout: 'mpr', view: '3d' } } });
    expect(pickLayoutPatch(state({ step: 'implants' }), 'fullscreen', 'cross')).toEqual({ layout: 'fullscreen', fullscreenView: 'cross' });
  });

  it('ends arch and nerve drawing when the step changes, and asks for the design on entering Guide Design', () => {
    expect(switchStepPatch('cpr')).toEqual({
      step: 'cpr', tool: 'curve', drawingArch: false, drawingNerve: null, meshPoints: null, maximized: null, trim: null,
    });
    expect(switchStepPatch('nowhere')).toEqual({});
    expect(asksForDesign(state({ step: 'implants' }), 'guide')).toBe(true);
    expect(asksForDesign(state({ step: 'model' }), 'guide')).toBe(false);
  });
});

describe('the layouts', () => {
  it('places the views of each layout', () => {
    expect(views('default')).toEqual(['pano', 'cross', 'tangent', 'axial', '3d']);
    expect(views('mpr')).toEqual(['mprAxial', 'mprCoronal', 'mprSagittal']);
    expect(views('fullscreen', 'coronal')).toEqual(['mprCoronal']);
    expect(views('fullscreen', 'cpr')).toEqual(['pano']);
    expect(views('no-such-layout')).toEqual(views('default'));
  });

  it('names every view of a layout in its grid areas', () => {
    for (const name of ['default', 'mpr', '3d-mpr', 'large3d-mpr', '3d-3x1-cpr', '3d-cross-axial', '3d-cross-cpr', '3d-cross-tangent-axial', '3d-axial-5x1']) {
      const grid = gridLayout(name, '3d');
      const areas = new Set(grid.areas.join(' ').split(' '));
      expect([...areas].sort()).toEqual(grid.cells.map((c) => c.area).sort());
    }
  });

  it('brings the cross-section rows and the panoramic X-ray slab with the layouts that have them', () => {
    expect(layoutSettings(state(), '3d-3x1-cpr')).toEqual({
      multi: { cross: { layout: '3x1', spacing: 0.35 } }, slab: { pano: { mode: 'ray', thickness: 10 } },
    });
    expect(layoutSettings(state(), '3d-axial-5x1')).toEqual({ multi: { cross: { layout: '5x1', spacing: 0.35 } } });
    expect(viewLabel('pano', '3d-3x1-cpr')).toBe('CPR X-Ray');
    expect(viewLabel('mprSagittal', 'mpr')).toBe('SAGITTAL');
  });

  it('resets the views: turns, offsets and the orthogonal turns', () => {
    const patch = resetViewsPatch();
    expect(patch).toMatchObject({ crossTurn: 0, crossTilt: 0, tanTurn: 0, tanOffset: 0, panoOffset: 0, axialOffset: 0 });
    expect(patch.mprTurn?.mprCoronal).toEqual([1, 0, 0, 0, 1, 0, 0, 0, 1]);
  });
});

describe('the toolbar\'s undo and redo', () => {
  it('names the step they undo and redo, and leaves the steps with their own undo alone', () => {
    expect(historyTexts({ undo: 2, redo: 1, undoLabel: 'Move Object', redoLabel: 'Add Implant' }))
      .toEqual({ undo: 'Undo Move Object', redo: 'Redo Add Implant' });
    expect(historyTexts({ undo: 1, redo: 0, undoLabel: '', redoLabel: '' })).toEqual({ undo: 'Undo', redo: 'Redo' });
    expect(STEPS.map((step) => step.id).filter((id) => !planHistoryIn(id))).toEqual(['voi', 'settings3d']);
  });
});
