import { describe, expect, it } from 'vitest';
import { createCaseStore } from '../../store/case-store';
import type { Measurement, Vec3 } from '../../store/objects';
import { startState, type CaseState } from '../../store/state';
import { clearAll, placePoint } from '../commands';
import { CLEAR_ALL, CLEAR_EXCEPT_ANNOTATION, rulerItems } from '../kinds';
import { defaultName, shownName } from '../names';
import { addPoint, clearMeasurements, finishAt, setText, startToolPatch } from '../placing';
import { measuringNow, rulerOf } from '../ruler';
import { labelLines, valueLines } from '../values';

let ids = 0;
const newId = () => `n${++ids}`;
const m = (id: string, kind: Measurement['kind'], points: Vec3[], more: Partial<Measurement> = {}): Measurement =>
  ({ id, kind, view: more.cad ? '3d' : 'cross', points, ...more });

/** The case with the tool of `kind` on, in `step`, after the given changes. */
function measuring(kind: Measurement['kind'], step = 'implants', over: Partial<CaseState> = {}): CaseState {
  const state = { ...startState(), step, ...over };
  return { ...state, ...startToolPatch(state, kind) };
}
const after = (state: CaseState, change: { patch: Partial<CaseState> } | null): CaseState => ({ ...state, ...change!.patch });

describe('the "Ruler" menu', () => {
  it('offers the restoration kinds and the annotation-keeping clear only in Teeth Setup', () => {
    expect(rulerItems('implants').map((item) => item.label)).toEqual(['Distance', 'Angle', 'Annotation', 'ROI', CLEAR_ALL]);
    expect(rulerItems('teeth').map((item) => item.label)).toEqual([
      'Plane', 'Sphere', 'Tetrahedron', 'Distance', 'Angle', 'Landmark', 'Annotation', 'ROI', CLEAR_ALL, CLEAR_EXCEPT_ANNOTATION,
    ]);
  });
});

describe('default names', () => {
  const list = [
    m('a', 'distance', []), m('b', 'roi', []), m('c', 'distance', [], { cad: true }), m('d', 'distance', []),
    m('e', 'roi', [], { cad: true }), m('f', 'annotation', [], { text: 'Root tip' }),
  ];
  it.each([
    ['a distance: its place among the distances of its kind of step', list[3], 'Distance 2'],
    ['a Teeth Setup distance counts only those', list[2], 'Distance 1'],
    ['a Teeth Setup region is a polygon', list[4], 'Polygon 1'],
    ['a region elsewhere', list[1], 'ROI 1'],
    ['a new distance: one more than there are', { id: 'new', kind: 'distance' }, 'Distance 3'],
    ['a new Teeth Setup region', { id: 'new', kind: 'roi', cad: true }, 'Polygon 2'],
    ['a new landmark, none before', { id: 'new', kind: 'landmark', cad: true }, 'Landmark 1'],
  ] as const)('%s', (_, measurement, name) => {
    expect(defaultName(list, measurement)).toBe(name);
  });

  it('shows a text instead of the default name', () => {
    expect(shownName(list, list[5])).toBe('Root tip');
    expect(shownName(list, list[0])).toBe('Distance 1');
  });
});

describe('values and their decimals', () => {
  const square: Vec3[] = [[0, 0, 0], [4, 0, 0], [4, 3, 0], [0, 3, 0]];
  it.each([
    ['a distance in a 2D view: 2 decimals', m('a', 'distance', [[0, 0, 0], [3, 4, 0.005]]), { in3d: true } as const, ['5.00 mm']],
    ['a Teeth Setup distance in 3D: 1 decimal', m('a', 'distance', [[0, 0, 0], [1.26, 0, 0]], { cad: true }), { in3d: true } as const, ['1.3 mm']],
    ['a right angle at the first point', m('a', 'angle', [[1, 1, 1], [2, 1, 1], [1, 5, 1]]), { in3d: true } as const, ['90.00°']],
    ['a straight angle, 1 decimal in Teeth Setup', m('a', 'angle', [[0, 0, 0], [1, 0, 0], [-2, 0, 0]], { cad: true }), { in3d: true } as const, ['180.0°']],
    ['a 3D region: its own area and perimeter', m('a', 'roi', square), { in3d: true } as const, ['Area: 12.0 mm²', 'Perimeter: 14.0 mm']],
    ['a 2D region before its statistics: area in the view, perimeter', m('a', 'roi', square),
      { in3d: false, area: 11.96, statistics: null } as const, ['Area: 12.0 mm²', 'Perimeter: 14.0 mm']],
    ['a 2D region with statistics: average to 1 decimal, the rest whole', m('a', 'roi', square),
      { in3d: false, area: 12, statistics: { mean: -0.04, max: 1500.5, min: -1000.4, std: 12.49, count: 9 } } as const,
      ['Area: 12.0 mm²', 'Perimeter: 14.0 mm', 'Average: 0.0', 'Max: 1501', 'Min: -1000', 'Std Dev: 12']],
    ['a plane shows only its shape', m('a', 'plane', square.slice(0, 3), { cad: true }), { in3d: true } as const, []],
  ])('%s', (_, measurement, place, lines) => {
    expect(valueLines(measurement, place)).toEqual(lines);
  });

  it('labels a landmark and an annotation by their text, or by what stands for none', () => {
    const place = { in3d: true } as const;
    expect(labelLines([], m('a', 'landmark', [[0, 0, 0]], { cad: true }), place)).toEqual(['Landmark']);
    expect(labelLines([], m('a', 'annotation', [[0, 0, 0]]), place)).toEqual(['(Empty)']);
    expect(labelLines([], m('a', 'annotation', [[0, 0, 0]], { text: 'Thin bone' }), place)).toEqual(['Thin bone']);
    const distance = m('d', 'distance', [[0, 0, 0], [0, 0, 2]]);
    expect(labelLines([distance], distance, place)).toEqual(['Distance 1', '2.00 mm']);
  });
});

describe('placing', () => {
  const n: Vec3 = [0, 0, 1];
  it('ignores a point closer than 0.2 mm to the one before, not one just as far', () => {
    let state = measuring('distance');
    state = after(state, addPoint(state, 'axial', [0, 0, 0], n, newId));
    expect(addPoint(state, 'axial', [0.1, 0, 0], n, newId)).toBeNull();
    expect(addPoint(state, 'axial', [0.12, 0.15, 0], n, newId)).toBeNull();
    const done = addPoint(state, 'axial', [0.2, 0, 0], n, newId)!;
    expect(done.changesPlan).toBe(true);
    expect(after(state, done).measurements).toEqual([{ id: expect.any(String), kind: 'distance', view: 'axial', points: [[0, 0, 0], [0.2, 0, 0]], normal: n }]);
  });

  it('stores a measurement as one undo step when it has its points, and keeps the tool on', () => {
    const store = createCaseStore(measuring('angle'));
    for (const p of [[0, 0, 0], [5, 0, 0], [0, 5, 0]] as Vec3[]) placePoint(store, 'cross', p, n);
    expect(store.read().measurements.map((x) => x.kind)).toEqual(['angle']);
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Add Measurement' });
    expect(measuringNow(store.read())).toBe(false);
    placePoint(store, 'cross', [9, 9, 0], n);
    expect(measuringNow(store.read())).toBe(true);
    store.history.undo();
    expect(store.read().measurements).toEqual([]);
  });

  it('keeps no plane normal for the panoramic and the 3D view', () => {
    for (const view of ['pano', '3d']) {
      let state = measuring('distance');
      state = after(state, addPoint(state, view, [0, 0, 0], n, newId));
      expect(after(state, addPoint(state, view, [1, 0, 0], n, newId)).measurements[0].normal).toBeUndefined();
    }
  });

  it('starts again in another view: the unfinished measurement does not cross views', () => {
    let state = measuring('distance');
    state = after(state, addPoint(state, 'axial', [0, 0, 0], n, newId));
    state = after(state, addPoint(state, 'cross', [5, 0, 0], [1, 0, 0], newId));
    expect(rulerOf(state).pending).toMatchObject({ view: 'cross', points: [[5, 0, 0]] });
  });

  it('finishes a region only by a right click that makes three points or more; a one-point region stays as it is', () => {
    let state = measuring('roi');
    expect(finishAt(state, 'cross', [0, 0, 0], n, newId)).toBeNull();
    state = after(state, addPoint(state, 'cross', [0, 0, 0], n, newId));
    expect(finishAt(state, 'cross', [1, 0, 0], n, newId)).toBeNull();
    expect(rulerOf(state).pending!.points).toHaveLength(1);
    state = after(state, addPoint(state, 'cross', [1, 0, 0], n, newId));
    for (let i = 0; i < 5; i++) expect(addPoint(state, 'cross', [1, 0, 0], n, newId)).toBeNull();
    const done = finishAt(state, 'cross', [1, 1, 0], n, newId)!;
    expect(done.changesPlan).toBe(true);
    expect(after(state, done).measurements[0].points).toEqual([[0, 0, 0], [1, 0, 0], [1, 1, 0]]);
  });

  it('a right click too near the last point does not finish a two-point region', () => {
    let state = measuring('roi');
    state = after(state, addPoint(state, 'cross', [0, 0, 0], n, newId));
    state = after(state, addPoint(state, 'cross', [1, 0, 0], n, newId));
    expect(finishAt(state, 'cross', [1.1, 0, 0], n, newId)).toBeNull();
  });

  it.each([
    ['an annotation outside Teeth Setup left empty is named by its default name', 'annotation', 'implants', '   ', 'Annotation 2'],
    ['cancelling it names it the same way', 'annotation', 'implants', null, 'Annotation 2'],
    ['its text is kept trimmed', 'annotation', 'implants', '  Sinus floor ', 'Sinus floor'],
    ['a Teeth Setup annotation stays without text', 'annotation', 'teeth', '', undefined],
    ['a landmark stays without text when cancelled', 'landmark', 'teeth', null, undefined],
    ['a landmark keeps at most 500 characters', 'landmark', 'teeth', 'x'.repeat(600), 'x'.repeat(500)],
  ] as const)('%s', (_, kind, step, text, stored) => {
    const earlier = m('old', 'annotation', [[9, 9, 9]], { text: 'Annotation 1' });
    let state = measuring(kind, step, { measurements: [earlier] });
    const view = step === 'teeth' ? '3d' : 'cross';
    state = after(state, addPoint(state, view, [0, 0, 0], n, newId));
    if (kind === 'annotation') state = after(state, addPoint(state, view, [3, 0, 0], n, newId));
    expect(rulerOf(state).pending!.asking).toBe(true);
    expect(addPoint(state, view, [7, 7, 7], n, newId)).toBeNull();
    const done = setText(state, text)!;
    expect(done.changesPlan).toBe(true);
    expect(after(state, done).measurements[1].text).toBe(stored);
  });

  it('a right click finishes an annotation at one point, asking its text', () => {
    let state = measuring('annotation');
    state = after(state, finishAt(state, 'tangent', [1, 2, 3], n, newId));
    expect(rulerOf(state).pending).toMatchObject({ points: [[1, 2, 3]], asking: true });
  });
});

describe('clearing', () => {
  const list = [
    m('a', 'distance', [[0, 0, 0], [1, 0, 0]]), m('b', 'annotation', [[0, 0, 0]], { text: 'x' }),
    m('c', 'landmark', [[0, 0, 0]], { cad: true }), m('d', 'annotation', [[0, 0, 0]], { cad: true }),
  ];
  it.each([
    ['outside Teeth Setup: its own measurements, annotations too', 'implants', false, ['c', 'd']],
    ['in Teeth Setup: only those made there', 'teeth', false, ['a', 'b']],
    ['in Teeth Setup, except annotations', 'teeth', true, ['a', 'b', 'd']],
  ] as const)('%s', (_, step, keep, left) => {
    const state = { ...startState(), step, measurements: list };
    expect(after(state, clearMeasurements(state, keep)).measurements.map((x) => x.id)).toEqual(left);
  });

  it('is one undo step "Delete Measurement", and none when nothing goes', () => {
    const store = createCaseStore({ ...startState(), step: 'teeth', measurements: list });
    expect(clearAll(store, false)).toBe(true);
    expect(store.history.state()).toMatchObject({ undo: 1, undoLabel: 'Delete Measurement' });
    expect(clearAll(store, false)).toBe(false);
    expect(store.history.state().undo).toBe(1);
    store.history.undo();
    expect(store.read().measurements).toEqual(list);
  });
});
