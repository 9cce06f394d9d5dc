// 3D templates: named transfer functions, the ten built in and the user's own kept in local storage,
// with applying, matching, copy naming and the checks a stored template must pass to be read.

import type { TransferFunction, TransferPoint, Vec3 } from '../store/state';

export interface Template3d {
  name: string;
  points: TransferPoint[];
  /** Absent means composite. */
  mode?: string;
  /** A user template's thumbnail, an image data URL. */
  thumb?: string;
}

export const TEMPLATES_KEY = 'veltrane:3d-templates';

type Row = [hu: number, alpha: number, colour: Vec3 | 'black' | 'white'];

const WHITE: Vec3 = [255, 255, 255];
const BLACK: Vec3 = [0, 0, 0];

function pointsOf(rows: Row[]): TransferPoint[] {
  return rows.map(([hu, alpha, colour]) => {
    const rgb = colour === 'black' ? BLACK : colour === 'white' ? WHITE : colour;
    return { hu, alpha, rgb: rgb.map((c) => c / 255) as Vec3 };
  });
}

const AIRWAYS: Row[] = [
  [-1024, 0, [0, 51, 153]], [-808, 0, [170, 84, 255]], [-463, 0.54, [170, 170, 255]], [-170, 0, 'white'], [3071, 0, 'white'],
];
const BONES: Row[] = [[-1024, 0, 'black'], [526, 0, [150, 116, 14]], [1105, 1, [253, 248, 232]], [3071, 1, 'white']];
const VESSELS: Row[] = [[250, 0, [120, 0, 0]], [370, 0.5, [214, 40, 32]], [500, 0, [255, 120, 100]]];
const BLACK_START: Row = [-1024, 0, 'black'];
const faintAirways = AIRWAYS.slice(0, 4).map(([hu, alpha, colour]): Row => [hu, hu === -463 ? 0.25 : alpha, colour]);

/** The built-in templates, in the order the template menu lists them. */
export const BUILT_IN_TEMPLATES: readonly Template3d[] = [
  { name: 'Airways', points: pointsOf(AIRWAYS) },
  { name: 'Bone Vessels', points: pointsOf([BLACK_START, ...VESSELS, ...BONES.slice(1)]) },
  { name: 'Bones', points: pointsOf(BONES) },
  { name: 'Default', points: pointsOf(BONES) },
  { name: 'MIP', points: pointsOf([BLACK_START, [200, 0, 'black'], [2600, 1, 'white'], [3071, 1, 'white']]), mode: 'mip' },
  {
    name: 'Soft Tissues',
    points: pointsOf([BLACK_START, [-574, 0, [255, 212, 203]], [16, 0.989, [255, 0, 0]], [635, 0, 'white'],
      [1106, 1, [253, 248, 232]], [3071, 1, 'white']]),
  },
  {
    name: 'Teeth',
    points: pointsOf([BLACK_START, [266, 0, [54, 54, 54]], [766, 0.4, 'white'], [1262, 0, 'white'],
      [1562, 0, [131, 130, 6]], [2406, 1, [251, 224, 171]], [3071, 1, 'white']]),
  },
  { name: 'Vessels', points: pointsOf([BLACK_START, ...VESSELS, [3071, 0, 'white']]) },
  { name: 'Vessels Bones Airways', points: pointsOf([...faintAirways, ...VESSELS, ...BONES.slice(1)]) },
  { name: 'X-Ray', points: pointsOf([BLACK_START, [173, 0, 'black'], [1066, 0.383, 'white'], [3071, 0.383, 'white']]) },
];

const copyPoints = (points: readonly TransferPoint[]): TransferPoint[] =>
  points.map((point) => ({ hu: point.hu, alpha: point.alpha, rgb: [...point.rgb] as Vec3 }));

/**
 * The transfer function with a template's points and mode; a template chosen by name also sets the
 * shading to bright and is remembered by name.
 */
export function applyTemplate(tf: TransferFunction, template: Template3d, byName: boolean): TransferFunction {
  const applied = { ...tf, points: copyPoints(template.points), mode: template.mode ?? 'composite' };
  return byName ? { ...applied, shading: 'bright', template: template.name } : applied;
}

/** Whether a transfer function has exactly a template's mode and points. */
export function matchesTemplate(tf: TransferFunction, template: Template3d): boolean {
  if (tf.mode !== (template.mode ?? 'composite') || tf.points.length !== template.points.length) return false;
  return tf.points.every((point, i) => {
    const other = template.points[i];
    return point.hu === other.hu && point.alpha === other.alpha && point.rgb.every((c, j) => c === other.rgb[j]);
  });
}

/** The name of a copy of `name`: " (copy)" added until no template (compared without case) has it. */
export function copyName(name: string, taken: readonly string[]): string {
  const lower = new Set(taken.map((other) => other.toLowerCase()));
  let copy = `${name} (copy)`;
  while (lower.has(copy.toLowerCase())) copy += ' (copy)';
  return copy;
}

const isUnit = (value: unknown): value is number => typeof value === 'number' && value >= 0 && value <= 1;

/** A stored point `{ hu, alpha, color }` as a transfer point, or null when it is not one. */
function storedPoint(value: unknown): TransferPoint | null {
  const point = value as { hu?: unknown; alpha?: unknown; color?: unknown } | null;
  if (typeof point !== 'object' || point === null) return null;
  const { hu, alpha, color } = point;
  if (typeof hu !== 'number' || !Number.isFinite(hu) || !isUnit(alpha)) return null;
  if (!Array.isArray(color) || color.length !== 3 || !color.every(isUnit)) return null;
  return { hu, alpha, rgb: [color[0], color[1], color[2]] };
}

/** A stored entry as a user template, or null when it fails any of the checks. */
function storedTemplate(value: unknown): Template3d | null {
  const entry = value as { name?: unknown; points?: unknown; thumb?: unknown; mode?: unknown } | null;
  if (typeof entry !== 'object' || entry === null || typeof entry.name !== 'string') return null;
  if (!Array.isArray(entry.points) || entry.points.length < 4) return null;
  const points = entry.points.map(storedPoint);
  if (points.some((point) => point === null)) return null;
  const sorted = points as TransferPoint[];
  for (let i = 1; i < sorted.length - 1; i++) if (sorted[i].hu < sorted[i - 1].hu) return null;
  const template: Template3d = { name: entry.name, points: sorted };
  if (typeof entry.mode === 'string' && entry.mode !== 'composite') template.mode = entry.mode;
  if (typeof entry.thumb === 'string' && entry.thumb.startsWith('data:image/')) template.thumb = entry.thumb;
  return template;
}

/** The user templates a stored text holds; any parse error gives none. */
export function parseUserTemplates(text: string | null): Template3d[] {
  if (text === null) return [];
  try {
    const stored: unknown = JSON.parse(text);
    if (!Array.isArray(stored)) return [];
    return stored.map(storedTemplate).filter((template): template is Template3d => template !== null);
  } catch {
    return [];
  }
}

/** The stored form of user templates: points with `color`, mode left out when composite. */
export function storedText(templates: readonly Template3d[]): string {
  return JSON.stringify(templates.map((template) => ({
    name: template.name,
    points: template.points.map((point) => ({ hu: point.hu, color: [...point.rgb], alpha: point.alpha })),
    thumb: template.thumb,
    ...(template.mode && template.mode !== 'composite' ? { mode: template.mode } : {}),
  })));
}

/** Where user templates are kept: local storage, or memory only (a page opened for one patient from the web). */
export interface TemplateShelf {
  list(): Template3d[];
  /** Replaces a user template of the same name; false when the storage refused the write. */
  save(template: Template3d): boolean;
  /** Saves a copy under the next free copy name and answers that name, or null when the write was refused. */
  copy(name: string): string | null;
  remove(name: string): boolean;
  /** Saves with a thumbnail made asynchronously; dropped when the list was reset meanwhile. */
  saveWithThumbnail(template: Template3d, thumbnail: () => Promise<string>): Promise<boolean>;
  /** Forgets pending thumbnail saves (a new case or a new list). */
  reset(): void;
}

type TextStore = Pick<Storage, 'getItem' | 'setItem'>;

function memoryStore(): TextStore {
  let text: string | null = null;
  return { getItem: () => text, setItem: (_key, value) => { text = value; } };
}

export function templateShelf(storage: TextStore | null): TemplateShelf {
  const store = storage ?? memoryStore();
  let epoch = 0;
  const list = () => {
    try {
      return parseUserTemplates(store.getItem(TEMPLATES_KEY));
    } catch {
      return [];
    }
  };
  const write = (templates: Template3d[]) => {
    try {
      store.setItem(TEMPLATES_KEY, storedText(templates));
      return true;
    } catch {
      return false;
    }
  };
  const save = (template: Template3d) => write([...list().filter((other) => other.name !== template.name), template]);
  return {
    list,
    save,
    copy(name) {
      const templates = list();
      const original = templates.find((other) => other.name === name) ?? BUILT_IN_TEMPLATES.find((other) => other.name === name);
      if (!original) return null;
      const taken = [...BUILT_IN_TEMPLATES, ...templates].map((other) => other.name);
      const copied = { ...original, name: copyName(name, taken), points: copyPoints(original.points) };
      return write([...templates, copied]) ? copied.name : null;
    },
    remove: (name) => write(list().filter((other) => other.name !== name)),
    async saveWithThumbnail(template, thumbnail) {
      const started = epoch;
      const thumb = await thumbnail();
      if (started !== epoch) return false;
      return save({ ...template, thumb });
    },
    reset() {
      epoch++;
    },
  };
}

/** The user's template shelf: in memory when the page was opened for one patient from the web. */
export function userTemplateShelf(): TemplateShelf {
  const forOnePatient = new URLSearchParams(globalThis.location?.search ?? '').has('patient');
  let storage: TextStore | null = null;
  try {
    storage = forOnePatient ? null : globalThis.localStorage ?? null;
  } catch {
    storage = null;
  }
  return templateShelf(storage);
}
