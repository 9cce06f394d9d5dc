// Tooth labels: teeth are FDI numbers in all data; the user's numbering setting changes only labels.

function isFdi(tooth: number): boolean {
  const quadrant = Math.floor(tooth / 10);
  const unit = tooth % 10;
  return Number.isInteger(tooth) && quadrant >= 1 && quadrant <= 4 && unit >= 1 && unit <= 8;
}

/** The Universal number of an FDI tooth (11 → 8, 21 → 9, 31 → 24, 41 → 25); other numbers unchanged. */
export function universalNumber(tooth: number): number {
  if (!isFdi(tooth)) return tooth;
  const unit = tooth % 10;
  return [9 - unit, 8 + unit, 25 - unit, 24 + unit][Math.floor(tooth / 10) - 1];
}

/** The label shown for a tooth under the user's numbering setting. */
export function toothLabel(tooth: number, usTeeth: boolean): string {
  return String(usTeeth ? universalNumber(tooth) : tooth);
}
