// User settings: preferences that outlive cases, kept in local storage under "veltrane:settings".
// Every field is checked when read; a value out of its range or of the wrong kind takes its default.

export const SETTINGS_KEY = 'veltrane:settings';

export type Crosshair = 'full' | 'centered' | 'small' | 'invisible';

export interface SettingColors {
  implant: string;
  abutment: string;
  securityZone: string;
  sleeves: string;
  nerves: string;
  collision: string;
  modelTools: string;
  teeth: string;
  prosthesisScan: string;
  teethScan: string;
  guides: string;
  cpr: string;
}

export interface Settings {
  measurementFont: number;
  crossSectionSize: number;
  topCenterline: number;
  bottomCenterline: number;
  usTeeth: boolean;
  snapToImplant: boolean;
  refreshWhileMoving: boolean;
  cprScoutPlane: boolean;
  leftRotates3d: boolean;
  crosshair: Crosshair;
  defaultWindow: { width: number; center: number };
  nerveWarning: boolean;
  nerveDistance: number;
  securityZone: boolean;
  securityZoneSize: number;
  securityZoneTransparency: number;
  stepButtons: boolean;
  blAngle: boolean;
  moveStep: number;
  rotateStep: number;
  warningsPopup: boolean;
  colors: SettingColors;
  xrayUser: [[number, number], [number, number]];
}

type NumberField = {
  [K in keyof Settings]: Settings[K] extends number ? K : never;
}[keyof Settings];
type BooleanField = {
  [K in keyof Settings]: Settings[K] extends boolean ? K : never;
}[keyof Settings];

/** Accepted range of each number setting, inclusive. */
export const NUMBER_RANGES: Record<NumberField, [number, number]> = {
  measurementFont: [6, 72],
  crossSectionSize: [5, 99.99],
  topCenterline: [0, 99.99],
  bottomCenterline: [0, 99.99],
  nerveDistance: [0, 99.99],
  securityZoneSize: [0, 99.99],
  securityZoneTransparency: [0, 1],
  moveStep: [0.01, 10],
  rotateStep: [0.1, 9.99],
};

const BOOLEAN_FIELDS: readonly BooleanField[] = [
  'usTeeth', 'snapToImplant', 'refreshWhileMoving', 'cprScoutPlane', 'leftRotates3d', 'nerveWarning',
  'securityZone', 'stepButtons', 'blAngle', 'warningsPopup',
];

const CROSSHAIRS: readonly Crosshair[] = ['full', 'centered', 'small', 'invisible'];
const WINDOW_WIDTH: [number, number] = [1, 10000];
const WINDOW_CENTER: [number, number] = [-10000, 10000];
const XRAY_RANGE: [number, number] = [-10000, 10000];

export function defaultSettings(): Settings {
  return {
    measurementFont: 24,
    crossSectionSize: 50,
    topCenterline: 1.5,
    bottomCenterline: 0.5,
    usTeeth: false,
    snapToImplant: false,
    refreshWhileMoving: true,
    cprScoutPlane: false,
    leftRotates3d: true,
    crosshair: 'full',
    defaultWindow: { width: 4000, center: 1000 },
    nerveWarning: true,
    nerveDistance: 2,
    securityZone: true,
    securityZoneSize: 1.5,
    securityZoneTransparency: 0.4,
    stepButtons: true,
    blAngle: false,
    moveStep: 0.25,
    rotateStep: 0.2,
    warningsPopup: true,
    colors: {
      implant: '#00ff00',
      abutment: '#ffaa00',
      securityZone: '#aaff7f',
      sleeves: '#00aa00',
      nerves: '#ff55ff',
      collision: '#fd0000',
      modelTools: '#0000ff',
      teeth: '#ffffff',
      prosthesisScan: '#ffffff',
      teethScan: '#ffaa7f',
      guides: '#ecb409',
      cpr: '#ff00ff',
    },
    xrayUser: [[1000, 2500], [150, 900]],
  };
}

const inRange = (value: unknown, [low, high]: [number, number]): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= low && value <= high;

const numberOr = (value: unknown, range: [number, number], fallback: number) =>
  inRange(value, range) ? value : fallback;

const colorOr = (value: unknown, fallback: string) =>
  typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : fallback;

const asRecord = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

function xrayOr(value: unknown, fallback: Settings['xrayUser']): Settings['xrayUser'] {
  const isPair = (pair: unknown) =>
    Array.isArray(pair) && pair.length === 2 && pair.every((n) => inRange(n, XRAY_RANGE));
  if (!Array.isArray(value) || value.length !== 2 || !value.every(isPair)) return fallback;
  return [[value[0][0], value[0][1]], [value[1][0], value[1][1]]];
}

/** Settings from any parsed value: each field checked on its own, defaults where it fails. */
export function validSettings(raw: unknown): Settings {
  const given = asRecord(raw);
  const settings = defaultSettings();
  const fields = settings as unknown as Record<string, unknown>;
  for (const [field, range] of Object.entries(NUMBER_RANGES)) {
    fields[field] = numberOr(given[field], range, fields[field] as number);
  }
  for (const field of BOOLEAN_FIELDS) {
    if (typeof given[field] === 'boolean') fields[field] = given[field];
  }
  if (CROSSHAIRS.includes(given.crosshair as Crosshair)) settings.crosshair = given.crosshair as Crosshair;
  const window = asRecord(given.defaultWindow);
  settings.defaultWindow = {
    width: numberOr(window.width, WINDOW_WIDTH, settings.defaultWindow.width),
    center: numberOr(window.center, WINDOW_CENTER, settings.defaultWindow.center),
  };
  const colors = asRecord(given.colors);
  for (const name of Object.keys(settings.colors) as Array<keyof SettingColors>) {
    settings.colors[name] = colorOr(colors[name], settings.colors[name]);
  }
  settings.xrayUser = xrayOr(given.xrayUser, settings.xrayUser);
  return settings;
}

/** Settings from the stored text; unreadable text gives the defaults. */
export function parseSettings(text: string | null): Settings {
  if (text === null) return defaultSettings();
  try {
    return validSettings(JSON.parse(text));
  } catch {
    return defaultSettings();
  }
}

/** A stepper's next value: the step added, rounded to two decimals and kept in the field's range. */
export function stepSetting(field: NumberField, value: number, step: number): number {
  const [low, high] = NUMBER_RANGES[field];
  const rounded = Math.round((value + step) * 100) / 100;
  return Math.min(high, Math.max(low, rounded));
}

export interface SettingsStore {
  settings(): Settings;
  /** Keeps the settings (checked as when read) in local storage, then tells subscribers. */
  setSettings(record: Settings): void;
  subscribe(listener: (settings: Settings) => void): () => void;
}

type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

function readStored(storage: KeyValueStorage | null): string | null {
  try {
    return storage?.getItem(SETTINGS_KEY) ?? null;
  } catch {
    return null;
  }
}

export function createSettingsStore(storage: KeyValueStorage | null): SettingsStore {
  let current = parseSettings(readStored(storage));
  const listeners = new Set<(settings: Settings) => void>();
  return {
    settings: () => current,
    setSettings(record) {
      current = validSettings(record);
      try {
        storage?.setItem(SETTINGS_KEY, JSON.stringify(current));
      } catch (error) {
        console.warn("Veltrane couldn't keep the settings in this browser's storage:", error);
      }
      for (const listener of [...listeners]) listener(current);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
