// The case generation check: work started for one case keeps the generation it started under and
// drops its result once another case has opened or the case was closed; and waiting, before it writes, until
// no interactive edit is open.

import type { CaseStore } from './case-store';
import type { CaseState } from './state';

export interface GenerationGuard {
  generation: number;
  /** True while no case has opened or closed since the guard was taken. */
  holds(): boolean;
}

export function generationGuard(store: { read(): CaseState }): GenerationGuard {
  const generation = store.read().generation;
  return { generation, holds: () => store.read().generation === generation };
}

/** Resolves true once no interactive edit is open, false if the case changes first. */
export async function whenIdle(store: CaseStore, guard: GenerationGuard): Promise<boolean> {
  while (guard.holds() && !store.history.isIdle()) await store.nextChange();
  return guard.holds();
}
