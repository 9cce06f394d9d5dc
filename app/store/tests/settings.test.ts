import { describe, expect, it, vi } from 'vitest';
import { createSettingsStore, defaultSettings, parseSettings, SETTINGS_KEY, stepSetting } from '../settings';

describe('reading settings', () => {
  const defaults = defaultSettings();
  const cases: Array<[string, object, (s: ReturnType<typeof parseSettings>) => unknown, unknown]> = [
    ['an unknown crosshair', { crosshair: 'large' }, (s) => s.crosshair, 'full'],
    ['a known crosshair', { crosshair: 'small' }, (s) => s.crosshair, 'small'],
    ['a short colour', { colors: { implant: '#FFF' } }, (s) => s.colors.implant, defaults.colors.implant],
    ['an upper-case colour', { colors: { nerves: '#ABCDEF' } }, (s) => s.colors.nerves, '#abcdef'],
    ['a number above its range', { measurementFont: 73 }, (s) => s.measurementFont, 24],
    ["a number at its range's end", { crossSectionSize: 99.99 }, (s) => s.crossSectionSize, 99.99],
    ['a number as text', { moveStep: '0.5' }, (s) => s.moveStep, 0.25],
    ['a non-boolean switch', { usTeeth: 'yes' }, (s) => s.usTeeth, false],
    ['a boolean switch', { refreshWhileMoving: false }, (s) => s.refreshWhileMoving, false],
    ['a window with a bad width', { defaultWindow: { width: 0, center: 400 } }, (s) => s.defaultWindow, { width: 4000, center: 400 }],
    ['x-ray levels of the wrong shape', { xrayUser: [[1, 2]] }, (s) => s.xrayUser, defaults.xrayUser],
    ['x-ray levels out of range', { xrayUser: [[1, 2], [3, 20000]] }, (s) => s.xrayUser, defaults.xrayUser],
    ['valid x-ray levels', { xrayUser: [[1, 2], [3, 4]] }, (s) => s.xrayUser, [[1, 2], [3, 4]]],
  ];
  it.each(cases)('%s', (_name, stored, pick, expected) => {
    expect(pick(parseSettings(JSON.stringify(stored)))).toEqual(expected);
  });

  it.each([null, '{not json', '[1,2]', '42'])('gives the defaults for %j', (text) => {
    expect(parseSettings(text)).toEqual(defaults);
  });
});

describe('settings store', () => {
  it('reads once, keeps what is set in local storage and tells subscribers', () => {
    const saved = new Map<string, string>([[SETTINGS_KEY, JSON.stringify({ usTeeth: true })]]);
    const storage = { getItem: (key: string) => saved.get(key) ?? null, setItem: (k: string, v: string) => void saved.set(k, v) };
    const settings = createSettingsStore(storage);
    expect(settings.settings().usTeeth).toBe(true);
    const listener = vi.fn();
    settings.subscribe(listener);
    settings.setSettings({ ...settings.settings(), crosshair: 'centered', colors: { ...defaultSettings().colors, cpr: '#AA00BB' } });
    expect(listener).toHaveBeenCalledOnce();
    expect(parseSettings(saved.get(SETTINGS_KEY) ?? null)).toMatchObject({ usTeeth: true, crosshair: 'centered' });
    expect(settings.settings().colors.cpr).toBe('#aa00bb');
  });

  it('works on defaults when the browser refuses storage', () => {
    const storage = {
      getItem: () => { throw new Error('denied'); },
      setItem: () => { throw new Error('denied'); },
    };
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const settings = createSettingsStore(storage);
    expect(settings.settings()).toEqual(defaultSettings());
    settings.setSettings({ ...settings.settings(), blAngle: true });
    expect(settings.settings().blAngle).toBe(true);
  });
});

describe('stepper', () => {
  it.each([
    ['moveStep', 0.25, 0.01, 0.26],
    ['moveStep', 9.999, 0.25, 10],
    ['moveStep', 0.01, -0.25, 0.01],
    ['rotateStep', 0.1, 0.1 + 0.2, 0.4],
  ] as const)('%s %d + %d gives %d', (field, value, step, expected) => {
    expect(stepSetting(field, value, step)).toBe(expected);
  });
});
