import { describe, expect, it } from 'vitest';
import { GPU_MEMORY_NOTE, checkedUpload } from '../gpu-upload';

/** A context whose error queue holds `before` ahead of the upload and `after` once it ran. */
function fakeGl(before: number[], after: number[]) {
  const queue = [...before];
  return {
    NO_ERROR: 0, OUT_OF_MEMORY: 0x0505,
    getError: () => queue.shift() ?? 0,
    upload: () => queue.push(...after),
  };
}

describe('the checked GPU upload', () => {
  it.each([
    ['a clean upload', [], [], null],
    ['an error left by an earlier call', [0x0502], [], null],
    ['graphics memory running out', [], [0x0505], GPU_MEMORY_NOTE],
    ['memory running out behind another error', [], [0x0501, 0x0505], GPU_MEMORY_NOTE],
    ['another refusal', [], [0x0501], "The 3D view can't show this scan: the graphics card refused its volume."],
  ])('after %s answers %j', (_case, before, after, expected) => {
    const gl = fakeGl(before, after);
    expect(checkedUpload(gl, gl.upload)).toBe(expected);
  });

  it('turns an exception of the upload into a sentence', () => {
    const gl = fakeGl([], []);
    const note = checkedUpload(gl, () => {
      throw new Error('texture too large');
    });
    expect(note).toBe("The 3D view can't show this scan: the graphics card refused its volume (texture too large).");
  });
});
