// What a measurement is called: "{label} {n}", n counting the measurements of its kind made in the same
// kind of step (Teeth Setup or the others) — its place among them, or one more for a new one — with
// "Polygon" for a region made in Teeth Setup; a text given to it is shown instead.

import type { Measurement } from '../store/objects';
import { KINDS } from './kinds';

type Named = Pick<Measurement, 'id' | 'kind' | 'text'> & { cad?: boolean };

const sameFamily = (a: Named, b: Named): boolean => a.kind === b.kind && !!a.cad === !!b.cad;

export function defaultName(list: readonly Measurement[], measurement: Named): string {
  const peers = list.filter((other) => sameFamily(other, measurement));
  const index = peers.findIndex((other) => other.id === measurement.id);
  const n = index >= 0 ? index + 1 : peers.length + 1;
  const label = measurement.cad && measurement.kind === 'roi' ? 'Polygon' : KINDS[measurement.kind].label;
  return `${label} ${n}`;
}

/** The name shown in the objects panel and menus: its text, else its default name. */
export const shownName = (list: readonly Measurement[], measurement: Named): string =>
  measurement.text ? measurement.text : defaultName(list, measurement);
