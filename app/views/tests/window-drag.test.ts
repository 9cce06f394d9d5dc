import { describe, expect, it } from 'vitest';
import { WindowDrag } from '../window-drag';

describe('the window tool drag', () => {
  it.each([
    // [dx, dy] from the press → window, starting from width 579 around level 815.5
    [[0, 0], { width: 579, level: 815.5 }],
    [[10, 0], { width: 479, level: 815.5 }],
    [[-10, 0], { width: 679, level: 815.5 }],
    [[0, 7], { width: 579, level: 885.5 }],
    [[0, -7], { width: 579, level: 745.5 }],
    // The width never drops below 1 nor the level past its field's range.
    [[100, 0], { width: 1, level: 815.5 }],
    [[0, 4000], { width: 579, level: 30000 }],
    [[0, -4000], { width: 579, level: -30000 }],
  ])('moving %j gives %j', ([dx, dy], expected) => {
    const drag = new WindowDrag();
    expect(drag.begin(200, 150, { width: 579, level: 815.5 })).toBe(true);
    expect(drag.move(200 + dx, 150 + dy)).toEqual(expected);
  });

  it('measures from the press, not from the last move, and stops at the release', () => {
    const drag = new WindowDrag();
    drag.begin(50, 50, { width: 1000, level: 0 });
    drag.move(60, 40);
    expect(drag.move(55, 52)).toEqual({ width: 950, level: 20 });
    drag.end();
    expect(drag.active).toBe(false);
    expect(drag.move(90, 90)).toBeNull();
  });

  it('does not start on a transfer function without a window', () => {
    const drag = new WindowDrag();
    expect(drag.begin(0, 0, null)).toBe(false);
    expect(drag.move(10, 10)).toBeNull();
  });
});
