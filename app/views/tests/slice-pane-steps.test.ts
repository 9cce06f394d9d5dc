import { describe, expect, it } from 'vitest';
import { startState, type CaseState, type CaseVolume } from '../../store/state';
import { stationAt, type PanoCurve } from '../curve';
import { extentAlong, viewCurve } from '../frames';
import { fitExtent, panelAt, panelRects, pixelSize } from '../slice-pane-fit';
import { axialBeforeCurve, headward, paneContent } from '../slice-pane-frame';
import { clickAt, fromSlider, nudgeArc, panoArrows, sliderOf, stepView } from '../slice-pane-steps';
import { dot, sub } from '../vec3';
import { NORMAL, uArch, volume } from './arch-fixture';

const caseVolume = (): CaseVolume => ({
  ...volume(), huMin: -1000, huMax: 3000, modality: 'CT', studyDate: '', patientName: '', seriesUid: '', fingerprint: '',
  warnings: [], edits: { ops: [], readDims: volume().dims },
});
const curve = (): PanoCurve => ({ ctrl: uArch(), normal: NORMAL, side: 1 });
const open = (over: Partial<CaseState> = {}): CaseState => ({ ...startState(), volume: caseVolume(), curve: curve(), s: 20, ...over });
const lengthOf = (state: CaseState) => viewCurve(state.curve as PanoCurve, state.arch).sampled.length;

describe('stepping the views by wheel notches and arrow keys', () => {
  it('moves each view by its step', () => {
    const state = open({ tanOffset: 0.94, panoOffset: 2 });
    const cases: [string, Partial<CaseState>][] = [
      ['cross', { s: 20 + 2 * 0.35 }],
      ['tangent', { tanOffset: 0.94 + 2 * 0.376, panoOffset: 2 + 2 * 0.376 }],
      ['pano', { tanOffset: 3 * 0.94, panoOffset: 2 + 2 * 0.94 }],
      ['axial', { axialOffset: -2 * 0.376 }],
    ];
    for (const [view, expected] of cases) {
      const patch = stepView(view as 'cross', state, 2) as Record<string, number>;
      for (const [field, value] of Object.entries(expected)) expect(patch[field]).toBeCloseTo(value as number, 9);
    }
    expect(stepView('axial', { ...state, step: 'cpr' }, 3)!.axialOffset).toBeCloseTo(0.94, 9);
  });

  it('keeps each view within its limits', () => {
    const state = open();
    expect(stepView('cross', state, -1000)!.s).toBe(0);
    expect(stepView('cross', state, 1000)!.s).toBeCloseTo(lengthOf(state), 9);
    const sampled = viewCurve(curve(), 'mandible');
    const at = stationAt(sampled.sampled, NORMAL, 20);
    const [, outMost] = extentAlong(volume(), at.point, at.out);
    expect(stepView('tangent', state, 10000)!.tanOffset).toBeCloseTo(outMost, 9);
    const [lowest] = extentAlong(volume(), at.point, NORMAL);
    expect(stepView('axial', state, 10000)!.axialOffset).toBeCloseTo(lowest, 9);
  });

  it('moves nothing along a missing curve, but steps the axial view drawn before the curve', () => {
    const state = open({ curve: null });
    expect(stepView('cross', state, 1)).toBeNull();
    expect(stepView('pano', state, 1)).toBeNull();
    expect(panoArrows(state, 1, 1)).toBeNull();
    expect(nudgeArc(state, 1)).toBeNull();
    expect(stepView('axial', state, 1)!.axialOffset).toBeCloseTo(-0.376, 9);
  });

  it('moves the centre along an orthogonal view normal, keeping the arch views on it', () => {
    const state = open();
    const content = paneContent('mprAxial', state);
    if (!('frame' in content)) throw new Error('no frame');
    const patch = stepView('mprAxial', state, 4, content.frame)!;
    expect(patch.axialOffset).toBeCloseTo(4 * 0.4, 6);
  });
});

describe('the sliders', () => {
  it('counts the cross-section in units of 0.35 mm and goes back to the same arc position', () => {
    const state = open({ s: 7 });
    expect(sliderOf('cross', state)).toEqual({ max: Math.floor(lengthOf(state) / 0.35), value: 20 });
    expect(fromSlider('cross', state, 30)).toEqual({ s: 10.5 });
  });

  it('moves the tangential and panoramic depth together in units of 0.94 mm above the lower limit', () => {
    const state = open({ tanOffset: 0, panoOffset: 1 });
    const at = stationAt(viewCurve(curve(), 'mandible').sampled, NORMAL, 20);
    const [lowest] = extentAlong(volume(), at.point, at.out);
    const position = sliderOf('tangent', state)!;
    expect(position.value).toBe(Math.round(-lowest / 0.94));
    const patch = fromSlider('tangent', state, position.value + 2)!;
    expect(patch.tanOffset!).toBeCloseTo(lowest + (position.value + 2) * 0.94, 9);
    expect(patch.panoOffset! - patch.tanOffset!).toBeCloseTo(1, 9);
  });

  it('runs the axial slider the other way outside CPR Settings', () => {
    for (const step of ['cpr', 'implants']) {
      const state = open({ step, axialOffset: 0 });
      const position = sliderOf('axial', state)!;
      const up = fromSlider('axial', state, position.value + 1)!.axialOffset!;
      expect(Math.sign(up - state.axialOffset)).toBe(step === 'cpr' ? 1 : -1);
    }
  });
});

describe('arrows and clicks', () => {
  it('steps the panoramic arrows by whole cross-section steps', () => {
    expect(panoArrows(open(), 1, 1)!.s).toBeCloseTo(21.05, 9);
    expect(panoArrows(open(), -1, 0.1)!.s).toBeCloseTo(19.65, 9);
  });

  it('nudges the arc position by a millimetre within the curve', () => {
    expect(nudgeArc(open(), 1)).toEqual({ s: 21 });
    expect(nudgeArc(open({ s: 0.5 }), -1)).toEqual({ s: 0 });
  });

  it('centres the views on a clicked point and clears the selection unless the implant library is open', () => {
    const state = open({ selected: 'implant-1' });
    const content = paneContent('axial', state);
    if (!('frame' in content)) throw new Error('no frame');
    const [a, b] = content.frame.toView([20, 6, 0]);
    const patch = clickAt('axial', state, content.frame, a, b)!;
    expect(patch.selected).toBeNull();
    const sampled = viewCurve(curve(), 'mandible');
    const at = stationAt(sampled.sampled, NORMAL, patch.s!);
    expect(Math.hypot(at.point[0] - 20, at.point[1] - 6)).toBeLessThan(0.3);
    expect(clickAt('axial', { ...state, library: {} }, content.frame, a, b)).not.toHaveProperty('selected');
  });

  it('takes a panoramic click inside the image only', () => {
    const state = open();
    const content = paneContent('pano', state);
    if (!('frame' in content)) throw new Error('no frame');
    expect(clickAt('pano', state, content.frame, 10, 3)).toMatchObject({ s: 10, axialOffset: -3 + -8 });
    expect(clickAt('pano', state, content.frame, 10, 30)).toBeNull();
  });
});

describe('what a pane shows', () => {
  it('says the curve is missing in the arch views and draws the axial view through the volume centre without one', () => {
    const state = open({ curve: null, axialOffset: 2 });
    expect(paneContent('cross', state)).toEqual({ notice: 'CPR does not exist! Draw CPR by points or use Automatic CPR Localization!' });
    const axial = paneContent('axial', state);
    if (!('frame' in axial)) throw new Error('no frame');
    expect(axial.frame.key).toBe(axialBeforeCurve(state, volume()).key);
    expect(axial.frame.plane!.origin).toEqual([expect.closeTo(-0.25, 9), expect.closeTo(19.75, 9), expect.closeTo(1.8, 9)]);
  });

  it('draws a new curve on the axial plane of the volume axis nearest the head, pointing to the head', () => {
    expect(headward({ ...volume(), axes: [[1, 0, 0], [0, 1, 0], [0, 0, -1]] })).toEqual([-0, -0, 1]);
    expect(headward({ ...volume(), axes: [[0, 0.1, -0.99], [1, 0, 0], [0, 1, 0]] })).toEqual([-0, -0.1, 0.99]);
  });

  it('gives every multi-slice panel its own slice, the centre panel the view itself', () => {
    const state = open({ multi: { cross: { layout: '3x1', spacing: 0.5 } } });
    const content = paneContent('cross', state);
    if (!('frame' in content)) throw new Error('no frame');
    const at = stationAt(viewCurve(curve(), 'mandible').sampled, NORMAL, 20);
    const centre = content.frame.plane!.origin;
    // The first panel lies behind along the curve, the last ahead.
    expect(content.panelFrames.map((f) => dot(sub(f.plane!.origin, centre), at.tangent))).toEqual([
      expect.closeTo(-0.5, 9), expect.closeTo(0, 9), expect.closeTo(0.5, 9)]);
    expect(content.panelFrames[1]).toBe(content.frame);
  });
});

describe('fitting a frame into a pane', () => {
  it('widens a flat view to the pane and maps pixels and millimetres both ways', () => {
    const fit = fitExtent([-25, -25, 25, 25], { x: 0, y: 0, width: 400, height: 200 }, true);
    expect(fit.scale).toBe(4);
    expect(fit.visible).toEqual([-50, -25, 50, 25]);
    expect(fit.toPixel(0, 0)).toEqual([200, 100]);
    expect(fit.fromPixel(...fit.toPixel(12, -7))).toEqual([12, -7]);
    expect(fitExtent([0, -20, 100, 20], { x: 0, y: 0, width: 400, height: 400 }, false).visible).toEqual([0, -20, 100, 20]);
    expect(pixelSize(fit, 2, 0.5)).toBe(0.125);
    expect(pixelSize(fit, 2, 2)).toBe(0.2);
  });

  it('splits a pane into panels row by row', () => {
    const rects = panelRects(304, 100, 3, 1);
    expect(rects.map((r) => r.x)).toEqual([0, 102, 204]);
    expect(panelAt(rects, 150, 50)).toBe(1);
    expect(panelAt(rects, 101, 50)).toBe(-1);
  });
});
