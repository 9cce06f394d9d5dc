// The grid step the 3D view loads its volume at: coarser on a device that reports little memory, and
// coarse enough that the texture fits the GPU's 3D texture limit and the texture budget.

/** The largest byte texture the 3D view uploads when the device does not say how much memory it has. */
export const TEXTURE_BUDGET_BYTES = 512 * 1024 * 1024;

export interface StrideChoice {
  stride: number;
  /** Why the volume is shown coarser than it was built, or '' when it is not. */
  note: string;
}

/**
 * The stride for a volume of `dims`: 2 when the device reports less than 8 GB, else 1; when the device
 * reports nothing, the texture must stay within the budget; raised until the largest dimension fits
 * `maxTextureSize`.
 */
export function chooseStride(dims: readonly number[], maxTextureSize: number, deviceMemoryGb: number | undefined): StrideChoice {
  let stride = deviceMemoryGb !== undefined && deviceMemoryGb < 8 ? 2 : 1;
  const texels = (s: number) => dims.reduce((product, n) => product * Math.ceil(n / s), 1);
  let budgetRaised = false;
  while (deviceMemoryGb === undefined && texels(stride) > TEXTURE_BUDGET_BYTES) {
    stride++;
    budgetRaised = true;
  }
  let limitRaised = false;
  while (Math.max(...dims) / stride > maxTextureSize) {
    stride++;
    limitRaised = true;
  }
  if (!budgetRaised && !limitRaised) return { stride, note: '' };
  const reason = limitRaised ? "the graphics card's 3D texture limit" : 'the graphics memory this computer can spare';
  return { stride, note: `The 3D view shows every ${ordinal(stride)} voxel of this scan to fit ${reason}.` };
}

function ordinal(n: number): string {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] ?? 'th';
  return `${n}${suffix}`;
}

/** The device's memory in GB when the browser reports it (WebKitGTK does not). */
export const deviceMemoryGb = (): number | undefined =>
  (globalThis.navigator as { deviceMemory?: number } | undefined)?.deviceMemory;
