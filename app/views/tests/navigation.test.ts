import { describe, expect, it } from 'vitest';
import { identity3 } from '../../store/state';
import { defaultSettings } from '../../store/settings';
import { axialFrame, viewCurve } from '../frames';
import {
  effectiveSlab, engineMode, panoArrowDistance, parseThickness, resetMprAngles, setCrossTurn, setTanTurn, stepAxial,
  stepCross, stepPano, stepPanoArrows, stepTangent, withMode, withThickness, type SlabMode, type SlabSetting,
} from '../navigation';
import { multiPanels, parseSpacing } from '../multi-slice';
import { NORMAL, uArch, volume } from './arch-fixture';

const xrayUser = defaultSettings().xrayUser;
const slabOf = (view: Parameters<typeof effectiveSlab>[0], setting?: SlabSetting) => effectiveSlab(view, setting, xrayUser);

describe('slabs', () => {
  it('starts each view at its default thickness, the scout at 128 mm', () => {
    expect(slabOf('pano')).toEqual({ mode: 'mpr', thickness: 1, engine: 0 });
    expect(slabOf('axial').thickness).toBe(0.3);
    expect(slabOf('cross', { mode: 'sct' }).thickness).toBe(128);
  });

  it('switches MPR to RAY for a thick slab and back for a thin one', () => {
    const thick = withThickness(slabOf('cross'), 10);
    expect(thick).toEqual({ mode: 'ray', thickness: 10 });
    expect(withThickness(slabOf('cross', thick), 1)).toEqual({ mode: 'mpr', thickness: 1 });
    expect(withThickness(slabOf('cross', { mode: 'mip', thickness: 4 }), 1)).toEqual({ mode: 'mip', thickness: 1 });
    expect(withThickness(slabOf('cross', { mode: 'sct' }), 0.5)).toEqual({ mode: 'mpr', thickness: 0.5 });
  });

  it.each<[string, Parameters<typeof effectiveSlab>[0], SlabSetting | undefined, SlabMode, number]>([
    ['scout takes the largest choice', 'axial', undefined, 'sct', 120],
    ['MPR takes the smallest', 'cross', { mode: 'ray', thickness: 20 }, 'mpr', 1],
    ['MIP keeps a thick slab', 'cross', { mode: 'ray', thickness: 20 }, 'mip', 20],
    ['MIP from the thinnest takes the second choice', 'tangent', undefined, 'mip', 2],
    ['an X-ray from the thinnest takes the largest', 'pano', undefined, 'xbones', 20],
    ['cephalometry spans the volume', 'axial', undefined, 'xceph', Infinity],
  ])('choosing a mode: %s', (_name, view, setting, mode, thickness) => {
    expect(withMode(view, slabOf(view, setting), mode)).toEqual({ mode, thickness });
  });

  it('renders the cephalometric axial slab as one X-ray through the whole head', () => {
    const slab = slabOf('axial', withMode('axial', slabOf('axial'), 'xceph'));
    expect(slab.engine).toEqual({ xray: [-300, 3700] });
    const frame = axialFrame(viewCurve({ ctrl: uArch(), normal: NORMAL, side: 1 }, 'maxilla'), {
      s: 10, tanOffset: 0, axialOffset: 5, panoOffset: 0, crossTurn: 0, crossTilt: 0, tanTurn: 0,
      axialRot: identity3(), panoHeight: 40 }, volume());
    const plan = frame.render(frame.voxel, { thickness: slab.thickness, mode: slab.engine, window: { center: 0, width: 1 } });
    if ('empty' in plan) throw new Error('expected a request');
    const [, , , , thickness, mode] = plan.request.args;
    expect(thickness).toBeCloseTo(59 * 0.4, 9);
    expect(mode).toEqual({ xray: [-300, 3700] });
  });

  it('sends user X-ray pairs smaller first', () => {
    expect(engineMode('xuser1', [[2500, 1000], [150, 900]])).toEqual({ xray: [1000, 2500] });
    expect(engineMode('xuser2', xrayUser)).toEqual({ xray: [150, 900] });
    expect(engineMode('ray', xrayUser)).toBe(0);
  });

  it.each([
    ['12.5', 12.5], ['0.01', 0.1], ['400', 150], ['', null], ['thick', null],
  ])('takes a typed thickness %j as %j', (text, value) => {
    expect(parseThickness(text)).toBe(value);
  });
});

describe('stepping', () => {
  it('moves the panoramic arrows by whole cross-section steps', () => {
    expect(panoArrowDistance(1)).toBeCloseTo(1.05, 9);
    expect(panoArrowDistance(0.1)).toBeCloseTo(0.35, 9);
    expect(stepPanoArrows(10, 1, 1, 80)).toBeCloseTo(11.05, 9);
    expect(stepPanoArrows(0.5, -1, 1, 80)).toBe(0);
  });

  it('keeps the cross-section on the curve', () => {
    expect(stepCross(10, 2, 80)).toBeCloseTo(10.7, 9);
    expect(stepCross(79.9, 1, 80)).toBe(80);
  });

  it('moves both depth offsets together within the volume', () => {
    expect(stepTangent({ tanOffset: 1, panoOffset: 3 }, 2, [-10, 10])).toEqual({
      tanOffset: expect.closeTo(1.752, 9), panoOffset: expect.closeTo(3.752, 9) });
    expect(stepTangent({ tanOffset: 9.9, panoOffset: 9.9 }, 1, [-10, 10]).tanOffset).toBe(10);
    expect(stepPano({ tanOffset: 1, panoOffset: 0 }, 1, [-10, 10])).toEqual({
      tanOffset: expect.closeTo(1.88, 9), panoOffset: expect.closeTo(0.88, 9) });
    expect(stepPano({ tanOffset: 9.4, panoOffset: 9.4 }, 1, [-10, 10]).tanOffset).toBeCloseTo(9.4, 9);
  });

  it('steps the axial view down outside the CPR settings and up a third of 0.94 mm inside', () => {
    expect(stepAxial(0, 1, [-20, 20], false)).toBeCloseTo(-0.376, 9);
    expect(stepAxial(0, 1, [-20, 20], true)).toBeCloseTo(0.94 / 3, 9);
    expect(stepAxial(-19.9, 1, [-20, 20], false)).toBe(-20);
  });
});

describe('turning', () => {
  const straight = { crossTurn: 0, crossTilt: 0, tanTurn: 0 };

  it('stops the cross-section at 90° and turns the tangential view by the same change', () => {
    expect(setCrossTurn(straight, 100)).toEqual({ crossTurn: 90, crossTilt: 0, tanTurn: 90 });
    expect(setCrossTurn({ ...straight, crossTurn: 20, tanTurn: 5 }, -30)).toEqual({ crossTurn: -30, crossTilt: 0, tanTurn: -45 });
  });

  it('turns the cross-section with the tangential view only as far as its clamp allows', () => {
    expect(setTanTurn({ ...straight, crossTurn: 80, tanTurn: 80 }, 120)).toEqual({ crossTurn: 90, crossTilt: 0, tanTurn: 90 });
    expect(setTanTurn(straight, -15)).toEqual({ crossTurn: -15, crossTilt: 0, tanTurn: -15 });
  });

  it('resets every angle', () => {
    expect(resetMprAngles()).toEqual({ crossTurn: 0, crossTilt: 0, tanTurn: 0, axialRot: identity3() });
  });
});

describe('multi-slice layouts', () => {
  it('spreads the panels round the centre slice and frames the outer ones', () => {
    const grid = multiPanels('cross', { layout: '3x3', spacing: 0.5 });
    expect([grid.columns, grid.rows, grid.centre]).toEqual([3, 3, 4]);
    expect(grid.panels.map((p) => p.offset)).toEqual([-2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2]);
    expect(grid.panels.map((p) => p.colour).filter(Boolean)).toEqual(['#facc15', '#22d3ee']);
    expect(grid.panels[0].colour).toBe('#facc15');
  });

  it('offers layouts only in the cross-section, tangential and axial views', () => {
    expect(multiPanels('pano', { layout: '5x1', spacing: 1 }).panels).toEqual([{ offset: 0, colour: null }]);
    expect(multiPanels('axial', { layout: '5x1', spacing: 1 }).panels).toHaveLength(5);
  });

  it.each([['0.7', 0.7], ['-2', 0], ['', null], ['wide', null]])('takes a typed spacing %j as %j', (text, value) => {
    expect(parseSpacing(text)).toBe(value);
  });
});
