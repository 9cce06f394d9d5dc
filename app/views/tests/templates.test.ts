import { describe, expect, it } from 'vitest';
import { startState } from '../../store/state';
import { withWindow } from '../transfer';
import {
  BUILT_IN_TEMPLATES, TEMPLATES_KEY, type Template3d, applyTemplate, matchesTemplate, parseUserTemplates, templateShelf,
} from '../templates';

const builtIn = (name: string) => BUILT_IN_TEMPLATES.find((template) => template.name === name)!;

/** Local storage in a map, optionally refusing every write as a full storage does. */
function fakeStorage(refuse = false) {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (refuse) throw new DOMException('full', 'QuotaExceededError');
      items.set(key, value);
    },
  };
}

const stored = (hu: number, alpha = 0.5, color: unknown = [0.1, 0.2, 0.3]) => ({ hu, alpha, color });
const goodPoints = [stored(-1024, 0), stored(100), stored(900), stored(3071, 1)];

describe('built-in templates', () => {
  it('lists the ten templates in menu order', () => {
    expect(BUILT_IN_TEMPLATES.map((t) => t.name)).toEqual([
      'Airways', 'Bone Vessels', 'Bones', 'Default', 'MIP', 'Soft Tissues', 'Teeth', 'Vessels', 'Vessels Bones Airways', 'X-Ray',
    ]);
  });

  it('builds the composed templates from the vessel, bone and airway points', () => {
    expect(builtIn('Bone Vessels').points.map((p) => p.hu)).toEqual([-1024, 250, 370, 500, 526, 1105, 3071]);
    const vba = builtIn('Vessels Bones Airways').points;
    expect(vba.map((p) => p.hu)).toEqual([-1024, -808, -463, -170, 250, 370, 500, 526, 1105, 3071]);
    expect(vba[2].alpha).toBe(0.25);
    expect(builtIn('Airways').points[2].alpha).toBe(0.54);
    expect(builtIn('Vessels').points[2].rgb).toEqual([214 / 255, 40 / 255, 32 / 255]);
  });

  it('matches the start transfer function to Bones and Default', () => {
    const matching = BUILT_IN_TEMPLATES.filter((t) => matchesTemplate(startState().tf, t)).map((t) => t.name);
    expect(matching).toEqual(['Bones', 'Default']);
  });
});

describe('applying a template', () => {
  it('chosen by name: copies points and mode, sets bright shading and remembers the name', () => {
    const tf = applyTemplate({ ...startState().tf, shading: 'dark' }, builtIn('MIP'), true);
    expect(tf).toMatchObject({ mode: 'mip', shading: 'bright', template: 'MIP' });
    expect(matchesTemplate(tf, builtIn('MIP'))).toBe(true);
    tf.points[1].rgb[0] = 0.5;
    expect(builtIn('MIP').points[1].rgb[0]).toBe(0);
  });

  it('otherwise keeps the shading and the name it had, and a window edit ends the match', () => {
    const tf = applyTemplate({ ...startState().tf, shading: 'dark' }, builtIn('Teeth'), false);
    expect(tf).toMatchObject({ mode: 'composite', shading: 'dark', template: null });
    expect(matchesTemplate(withWindow(tf, 500, 1000), builtIn('Teeth'))).toBe(false);
  });
});

describe('reading user templates', () => {
  const read = (entries: unknown) => parseUserTemplates(JSON.stringify(entries));

  it('reads a good entry, with its mode, and keeps only image data URLs as thumbnails', () => {
    const [mip, plain] = read([
      { name: 'Mine', points: goodPoints, thumb: 'data:image/png;base64,AAAA', mode: 'mip' },
      { name: 'Other', points: goodPoints, thumb: 'https://example.invalid/x.png' },
    ]);
    expect(mip).toMatchObject({ name: 'Mine', mode: 'mip', thumb: 'data:image/png;base64,AAAA' });
    expect(mip.points[1]).toEqual({ hu: 100, alpha: 0.5, rgb: [0.1, 0.2, 0.3] });
    expect(plain.thumb).toBeUndefined();
    expect(plain.mode).toBeUndefined();
  });

  it.each([
    ['interior points out of order', { name: 'x', points: [stored(-1024), stored(900), stored(100), stored(3071)] }],
    ['fewer than four points', { name: 'x', points: goodPoints.slice(0, 3) }],
    ['an alpha above 1', { name: 'x', points: [...goodPoints.slice(0, 3), stored(3071, 1.5)] }],
    ['a colour of two numbers', { name: 'x', points: [...goodPoints.slice(0, 3), stored(3071, 1, [1, 1])] }],
    ['a colour component above 1', { name: 'x', points: [...goodPoints.slice(0, 3), stored(3071, 1, [1, 2, 1])] }],
    ['a grey that is not a number', { name: 'x', points: [...goodPoints.slice(0, 3), { hu: '3071', alpha: 1, color: [1, 1, 1] }] }],
    ['a name that is not text', { name: 7, points: goodPoints }],
    ['points that are not a list', { name: 'x', points: {} }],
  ])('ignores an entry with %s', (_case, entry) => {
    expect(read([entry, { name: 'kept', points: goodPoints }]).map((t) => t.name)).toEqual(['kept']);
  });

  it('gives no templates for text that does not parse or is not a list', () => {
    expect(parseUserTemplates('[{"name": ')).toEqual([]);
    expect(parseUserTemplates('{"name": "x"}')).toEqual([]);
    expect(parseUserTemplates(null)).toEqual([]);
  });
});

describe('the user template shelf', () => {
  const mine = (name: string, mode?: string): Template3d => ({ name, points: builtIn('Teeth').points, mode });

  it('names copies with " (copy)" until the name is free, comparing without case', () => {
    const shelf = templateShelf(fakeStorage());
    expect(shelf.copy('Bones')).toBe('Bones (copy)');
    expect(shelf.copy('Bones')).toBe('Bones (copy) (copy)');
    shelf.save(mine('TEETH (COPY)'));
    expect(shelf.copy('Teeth')).toBe('Teeth (copy) (copy)');
    expect(shelf.list().map((t) => t.name)).toEqual(['Bones (copy)', 'Bones (copy) (copy)', 'TEETH (COPY)', 'Teeth (copy) (copy)']);
  });

  it('stores points with colour, leaves out a composite mode, replaces by name and removes by name', () => {
    const storage = fakeStorage();
    const shelf = templateShelf(storage);
    shelf.save(mine('A', 'mip'));
    shelf.save(mine('B', 'composite'));
    shelf.save({ ...mine('A'), points: builtIn('Bones').points });
    const raw = JSON.parse(storage.items.get(TEMPLATES_KEY)!);
    expect(raw.map((t: { name: string }) => t.name)).toEqual(['B', 'A']);
    expect(raw[0]).not.toHaveProperty('mode');
    expect(raw[1].points[2]).toEqual({ hu: 1105, color: [253 / 255, 248 / 255, 232 / 255], alpha: 1 });
    expect(shelf.remove('B')).toBe(true);
    expect(shelf.list().map((t) => t.name)).toEqual(['A']);
  });

  it('answers false when the storage refuses the write', () => {
    const shelf = templateShelf(fakeStorage(true));
    expect(shelf.save(mine('A'))).toBe(false);
    expect(shelf.copy('Bones')).toBeNull();
    expect(shelf.list()).toEqual([]);
  });

  it('keeps templates in memory when there is no storage', () => {
    const shelf = templateShelf(null);
    expect(shelf.save(mine('A'))).toBe(true);
    expect(shelf.list().map((t) => t.name)).toEqual(['A']);
  });

  it('drops a save whose thumbnail arrives after the list was reset', async () => {
    const shelf = templateShelf(fakeStorage());
    let finish: (thumb: string) => void = () => {};
    const late = shelf.saveWithThumbnail(mine('Late'), () => new Promise((resolve) => { finish = resolve; }));
    shelf.reset();
    finish('data:image/png;base64,AAAA');
    expect(await late).toBe(false);
    expect(await shelf.saveWithThumbnail(mine('Kept'), async () => 'data:image/png;base64,BBBB')).toBe(true);
    expect(shelf.list()).toMatchObject([{ name: 'Kept', thumb: 'data:image/png;base64,BBBB' }]);
  });
});
