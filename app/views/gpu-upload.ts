// Uploading to the GPU with its failure caught: WebGL reports an exhausted graphics memory through
// getError (OUT_OF_MEMORY) and some drivers throw, both of which would otherwise leave a blank view.

interface ErrorSource {
  getError(): number;
  readonly NO_ERROR: number;
  readonly OUT_OF_MEMORY: number;
}

export const GPU_MEMORY_NOTE = "The 3D view can't show this scan: the graphics card has not enough memory for it.";
export const GPU_UPLOAD_NOTE = "The 3D view can't show this scan: the graphics card refused its volume";

/** Runs `upload` and answers null when it went through, else the sentence to show the user. */
export function checkedUpload(gl: ErrorSource, upload: () => void): string | null {
  // Errors of earlier calls are not this upload's: clear them first (at most a handful are queued).
  for (let i = 0; i < 16 && gl.getError() !== gl.NO_ERROR; i++);
  try {
    upload();
  } catch (error) {
    return `${GPU_UPLOAD_NOTE} (${(error as Error).message}).`;
  }
  let failed = false;
  for (let error = gl.getError(), i = 0; error !== gl.NO_ERROR && i < 16; error = gl.getError(), i++) {
    if (error === gl.OUT_OF_MEMORY) return GPU_MEMORY_NOTE;
    failed = true;
  }
  return failed ? `${GPU_UPLOAD_NOTE}.` : null;
}
