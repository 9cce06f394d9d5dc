import { describe, expect, it } from 'vitest';
import type { Measurement, Vec3 } from '../../store/objects';
import { identity3, startState, type CaseState } from '../../store/state';
import type { PanoCurve } from '../../views/curve';
import type { Frame, ViewKind } from '../../views/frames';
import { sceneMeasures } from '../../views/scene-measures';
import { paneContent } from '../../views/slice-pane-frame';
import { dot } from '../../views/vec3';
import { NORMAL, uArch, volume } from '../../views/tests/arch-fixture';
import { goToPatch } from '../go-to';
import { planeReach, showsOn, stepMeasurements } from '../visibility';

const ctrl = uArch();
const curve: PanoCurve = { ctrl, normal: NORMAL, side: 1, told: ctrl };
const SETTINGS = { xrayUser: { first: [1000, 2500], second: [150, 900] }, measurementFont: 24 } as never;

function caseAt(over: Partial<CaseState> = {}): CaseState {
  const description = {
    ...volume(), huMin: -1000, huMax: 3000, modality: 'CT', studyDate: '', patientName: '', seriesUid: 's', fingerprint: 'f',
    warnings: [], edits: { ops: [], readDims: volume().dims },
  };
  return { ...startState(), status: 'ready', volume: description, curve, arch: 'maxilla', ...over };
}

const frameOf = (state: CaseState, view: ViewKind): Frame => {
  const content = paneContent(view, state);
  if (!('frame' in content)) throw new Error(`no ${view} frame`);
  return content.frame;
};

/** A triangle made on the view's plane as it stands in `state`, 2 to 6 mm off its centre. */
function madeOn(state: CaseState, view: ViewKind, id = 'm'): Measurement {
  const frame = frameOf(state, view);
  const [a, b] = [(frame.extent[0] + frame.extent[2]) / 2, (frame.extent[1] + frame.extent[3]) / 2];
  const points: Vec3[] = [frame.toWorld(a + 2, b + 3), frame.toWorld(a + 6, b - 2), frame.toWorld(a - 3, b + 4)];
  return { id, kind: 'roi', view, points, ...(frame.plane ? { normal: frame.plane.n } : {}) };
}

describe('which measurements a view shows', () => {
  // A straight curve: the cross-section moves along it without turning.
  const straight: PanoCurve = { ctrl: [[-20, 40, 0], [-20, 0, 0]], normal: NORMAL, side: 1, told: [] };
  it.each([
    ['1 mm slab, 0.5 mm pixels, moved 1 mm: hidden', 1, 0.5, 1, false],
    ['moved 0.45 mm: shown', 1, 0.5, 0.45, true],
    ['a 0.3 mm slab on 0.8 mm pixels reaches 0.4 mm', 0.3, 0.8, 0.39, true],
    ['and no further', 0.3, 0.8, 0.41, false],
  ])('%s', (_, thickness, pixel, moved, shown) => {
    const measurement = madeOn(caseAt({ s: 20, curve: straight }), 'cross');
    const frame = frameOf(caseAt({ s: 20 + moved, curve: straight }), 'cross');
    expect(showsOn(measurement, frame, planeReach(thickness, pixel))).toBe(shown);
  });

  it('moving the cross-section 1 mm hides its measurement at the default 1 mm slab on 0.4–0.5 mm voxels', () => {
    const measurement = madeOn(caseAt({ s: 20, curve: straight }), 'cross');
    const here = sceneMeasures(caseAt({ s: 20, curve: straight, measurements: [measurement] }), 'cross', SETTINGS);
    expect(here.reach).toBe(0.5);
    expect(showsOn(here.items[0], frameOf(caseAt({ s: 20.4, curve: straight }), 'cross'), here.reach)).toBe(true);
    expect(showsOn(here.items[0], frameOf(caseAt({ s: 21, curve: straight }), 'cross'), here.reach)).toBe(false);
  });

  it('shows panoramic measurements wherever the view is, but never hidden ones', () => {
    const measurement = madeOn(caseAt({ s: 30 }), 'pano');
    const moved = frameOf(caseAt({ s: 30, panoOffset: 5 }), 'pano');
    expect(showsOn(measurement, moved, 0.5)).toBe(true);
    expect(showsOn({ ...measurement, hidden: true }, moved, 0.5)).toBe(false);
  });

  it('lists a view\'s own measurements of the step, with the one being placed there', () => {
    const cross = madeOn(caseAt(), 'cross', 'c');
    const axial = madeOn(caseAt(), 'axial', 'a');
    const cad: Measurement = { id: 'd', kind: 'distance', view: '3d', points: [[0, 0, 0], [1, 0, 0]], cad: true };
    const pending = { id: 'p', view: 'cross', kind: 'distance' as const, points: [cross.points[0]], cad: false, asking: false };
    const state = caseAt({ measurements: [cross, axial, cad, { ...cross, id: 'h', hidden: true }], tool: 'measure',
      ruler: { kind: 'distance', pending, hover: null, hot: null, labels: {}, statistics: {} } });
    expect(sceneMeasures(state, 'cross', SETTINGS).items.map((item) => [item.id, item.pending, item.lines[0]]))
      .toEqual([['c', false, 'ROI 1'], ['p', true, 'Distance 1']]);
    expect(stepMeasurements(state.measurements, 'teeth')).toEqual([cad]);
  });
});

describe('going to a measurement', () => {
  const away = { s: 60, tanOffset: 3, axialOffset: -4, crossTurn: 0, crossTilt: 0, tanTurn: 0 };
  it.each([
    ['a turned and tilted cross-section', 'cross', { s: 25, crossTurn: 20, tanTurn: 20, crossTilt: 10 }],
    ['a turned tangential view', 'tangent', { s: 40, tanTurn: -30, crossTurn: -30 }],
    ['a raised axial view', 'axial', { s: 20, axialOffset: 6 }],
    ['a turned coronal view', 'mprCoronal', { mprTurn: { mprAxial: identity3(), mprSagittal: identity3(), mprCoronal: [1, 0, 0, 0, 0.8, -0.6, 0, 0.6, 0.8] } }],
  ] as const)('brings %s back onto its plane', (_, view, made) => {
    const measurement = madeOn(caseAt(made as Partial<CaseState>), view);
    const elsewhere = caseAt({ ...away, measurements: [measurement] });
    expect(showsOn(measurement, frameOf(elsewhere, view), 0.5)).toBe(false);
    const there = { ...elsewhere, ...goToPatch(elsewhere, measurement) };
    const frame = frameOf(there, view);
    expect(Math.abs(dot(frame.plane!.n, measurement.normal!))).toBeCloseTo(1, 6);
    expect(showsOn(measurement, frame, 1e-6)).toBe(true);
  });

  it('centres the arch views on the first point of a panoramic measurement', () => {
    const measurement = madeOn(caseAt({ s: 30 }), 'pano');
    const there = { ...caseAt(away), ...goToPatch(caseAt(away), measurement) };
    const cross = frameOf(there, 'cross');
    expect(cross.toView(measurement.points[0])[2]).toBeCloseTo(0, 6);
  });
});
