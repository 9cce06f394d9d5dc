import { describe, expect, it } from 'vitest';
import { type DesktopBridge, installLeaveCheck } from '../leave-check';

function recordingBridge(fail = false) {
  const calls: [string, unknown][] = [];
  const bridge: DesktopBridge = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return fail ? Promise.reject(new Error('the host went away')) : Promise.resolve(null);
    },
  };
  return { bridge, calls };
}

describe('leave check', () => {
  it('answers each check with its number and whether the plan is unsaved at that moment', () => {
    const { bridge, calls } = recordingBridge();
    const page: Parameters<typeof installLeaveCheck>[0] = { __veltraneDesktop: bridge };
    let unsaved = true;
    expect(installLeaveCheck(page, () => unsaved)).toBe(true);
    page.__veltraneLeaveCheck!(7);
    unsaved = false;
    page.__veltraneLeaveCheck!(8);
    expect(calls).toEqual([
      ['leave_answer', { request: 7, unsaved: true }],
      ['leave_answer', { request: 8, unsaved: false }],
    ]);
  });

  it('is not defined outside the desktop app', () => {
    const page: Parameters<typeof installLeaveCheck>[0] = {};
    expect(installLeaveCheck(page, () => true)).toBe(false);
    expect(page.__veltraneLeaveCheck).toBeUndefined();
  });

  it('ignores a failing answer', async () => {
    const { bridge, calls } = recordingBridge(true);
    const page: Parameters<typeof installLeaveCheck>[0] = { __veltraneDesktop: bridge };
    installLeaveCheck(page, () => true);
    expect(() => page.__veltraneLeaveCheck!(1)).not.toThrow();
    await Promise.resolve();
    expect(calls).toHaveLength(1);
  });
});
