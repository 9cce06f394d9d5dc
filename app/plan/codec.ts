// The plan codec autosave and case opening use: the store written as a plan document, and a kept plan
// read and put back into the store as the opened case's plan.

import type { PlanCodec, PlanDocument } from '../store/keeper';
import { applyPlan } from './apply';
import { namesUsed } from './plan-files';
import { readPlan } from './read';
import { writePlan } from './write';

export const planCodec: PlanCodec = {
  write: (state) => writePlan(state) as PlanDocument | null,
  read(stored, warnings) {
    const plan = readPlan(stored, warnings);
    return {
      boneIso: plan.view?.boneIso,
      jaw: plan.arch,
      usedFiles: namesUsed(plan),
      removedFiles: plan.removed ?? [],
      volumeOps: plan.volumeOps ?? [],
      restore: (store, extraScans) => void applyPlan(store, plan, false, extraScans),
    };
  },
};
