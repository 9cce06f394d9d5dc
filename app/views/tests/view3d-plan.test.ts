import type { Group, Mesh, MeshStandardMaterial, Object3D } from 'three';
import { describe, expect, it } from 'vitest';
import { createCaseStore } from '../../store/case-store';
import { createSettingsStore } from '../../store/settings';
import type { Implant, Nerve } from '../../store/state';
import { implantLooks, nerveColour, pinLooks } from '../plan-looks';
import type { View3d } from '../view3d';
import { connectPlan3d } from '../view3d-plan';

const implant = (tooth: number, x: number, over: Partial<Implant> = {}): Implant => ({
  id: `implant-${tooth}`, tooth, apex: [x, 0, 0], dir: [0, 0, 1], length: 10, diameter: 4, label: 'Generic 4 × 10',
  sleeve: { outer: 6, inner: 5.05, height: 5, offset: 5, name: 'Generic / Generic Sleeve', nominal: 5 }, ...over,
});

const canal: Nerve = { id: 'nerve-left', side: 'left', points: [[-20, 5, -3], [0, 5, -4], [20, 5, -3]], diameter: 2 };

/** A 3D view that keeps the plan objects it is given. */
function recordingView() {
  const shown: Object3D[][] = [];
  const canvas = { addEventListener: () => {}, removeEventListener: () => {} };
  const view = { canvas, setPlanObjects: (objects: Object3D[]) => shown.push(objects) };
  return { view: view as unknown as View3d, shown };
}

function connected(implants: Implant[]) {
  const store = createCaseStore();
  store.update({ implants, nerves: [canal] });
  const settings = createSettingsStore(null);
  const { view, shown } = recordingView();
  connectPlan3d(view, { store, settings, looks: { implants: implantLooks, pins: pinLooks, nerveColour }, placedDragEnded: () => {} });
  return { store, settings, shown };
}

const bodyColour = (group: Object3D) => `#${((group.children[0] as Mesh).material as MeshStandardMaterial).color.getHexString()}`;
const ids = (objects: Object3D[]) => objects.map((object) => (object.userData as { id: string }).id);

describe('the plan in the 3D view', () => {
  it('draws the nerves and the shown implants, sleeves only while sleeves are shown', () => {
    const { store, shown } = connected([implant(35, 0), implant(36, 10, { hidden: true })]);
    expect(ids(shown[0])).toEqual(['nerve-left', 'implant-35']);
    expect((shown[0][1] as Group).children).toHaveLength(1);
    store.update((state) => ({ show3d: { ...state.show3d, sleeves: true } }));
    expect((shown[1][1] as Group).children).toHaveLength(2);
  });

  it('draws the canal asked about while it is previewed, and a hidden nerve while it is being drawn', () => {
    const { store, shown } = connected([]);
    store.update({ nervePreview: { points: canal.points, diameter: 2.1 } });
    expect(ids(shown[1])).toEqual(['nerve-left', 'preview']);
    store.update({ nervePreview: null, nerves: [{ ...canal, hidden: true }] });
    expect(ids(shown[2])).toEqual([]);
    store.update({ drawingNerve: canal.id });
    expect(ids(shown[3])).toEqual(['nerve-left']);
  });

  it('makes again only what a move changes, and colours an implant by its collisions', () => {
    const { store, shown } = connected([implant(35, 0), implant(36, 20)]);
    const [nerve, first, second] = shown[0];
    expect(bodyColour(first)).toBe('#00ff00');
    store.update((state) => ({ implants: [{ ...state.implants[0], apex: [1, 0, 0] }, state.implants[1]] }));
    expect(shown[1][0]).toBe(nerve);
    expect(shown[1][1]).not.toBe(first);
    expect(shown[1][2]).toBe(second);
    // Moved onto the canal, the implant turns the collision colour.
    store.update((state) => ({ implants: [{ ...state.implants[0], apex: [0, 5, -8] }, state.implants[1]] }));
    expect(bodyColour(shown[2][1])).toBe('#fd0000');
    expect(shown[2][2]).toBe(second);
  });

  it('colours the implants again when the settings change', () => {
    const { settings, shown } = connected([implant(35, 0)]);
    settings.setSettings({ ...settings.settings(), colors: { ...settings.settings().colors, implant: '#123456' } });
    expect(bodyColour(shown[shown.length - 1][1])).toBe('#123456');
  });
});
