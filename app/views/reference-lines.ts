// Reference lines: how a view draws another view's plane through the centre in the user's crosshair
// style, where its turn and slide handles sit, and how far dragging a turn handle turns the plane.

export type Pixel = [number, number];
export type CrosshairStyle = 'full' | 'centered' | 'small' | 'invisible';

/** Gap left round the centre by the "centered" style, px. */
export const CENTRE_GAP = 40;
/** Where the "small" pieces end and the turn handles sit, as fractions of the line. */
export const HANDLE_AT = [0.15, 0.85] as const;
export const TURN_HANDLE_RADIUS = 8;
export const SLIDE_HANDLE_RADIUS = 6;

const along = (a: Pixel, b: Pixel, t: number): Pixel => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];

/** Position of the centre along the line from a to b, as a fraction. */
function fractionOf(a: Pixel, b: Pixel, centre: Pixel): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  return len2 > 0 ? ((centre[0] - a[0]) * dx + (centre[1] - a[1]) * dy) / len2 : 0;
}

/** The pieces drawn of the line from a to b across the view, through the centre. */
export function linePieces(a: Pixel, b: Pixel, centre: Pixel, style: CrosshairStyle): [Pixel, Pixel][] {
  if (style === 'invisible') return [];
  if (style === 'small') return [[a, along(a, b, HANDLE_AT[0])], [along(a, b, HANDLE_AT[1]), b]];
  if (style === 'full') return [[a, b]];
  const half = CENTRE_GAP / 2 / Math.max(Math.hypot(b[0] - a[0], b[1] - a[1]), 1e-9);
  const c = fractionOf(a, b, centre);
  const pieces: [Pixel, Pixel][] = [];
  if (c - half > 0) pieces.push([a, along(a, b, Math.min(1, c - half))]);
  if (c + half < 1) pieces.push([along(a, b, Math.max(0, c + half)), b]);
  return pieces;
}

/** The turn handles (at 15 % and 85 % of the line) and slide handles (at its ends). */
export function lineHandles(a: Pixel, b: Pixel): { turn: [Pixel, Pixel]; slide: [Pixel, Pixel] } {
  return { turn: [along(a, b, HANDLE_AT[0]), along(a, b, HANDLE_AT[1])], slide: [a, b] };
}

/** The turn in degrees (wrapped to ±180) from dragging a turn handle from one pointer position to another. */
export function dragTurn(centre: Pixel, from: Pixel, to: Pixel): number {
  const angle = (p: Pixel) => Math.atan2(p[1] - centre[1], p[0] - centre[0]);
  const degrees = ((angle(to) - angle(from)) * 180) / Math.PI;
  return degrees > 180 ? degrees - 360 : degrees <= -180 ? degrees + 360 : degrees;
}
