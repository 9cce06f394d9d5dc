// Makes the 3D view once a case is open and keeps it fed from the case store (the volume, the plan's
// objects, the scans and the measurements); the main screen's layouts place its element. The browser tests reach it through `window.__veltrane3d` (a view asked for there
// before any layout placed it goes at the end of the page root).

import { Plane, Vector3 } from 'three';
import type { CaseStore } from '../store/case-store';
import type { Vec3 } from '../store/state';
import { BUILT_IN_TEMPLATES, applyTemplate, userTemplateShelf } from './templates';
import { View3d } from './view3d';
import { mountView3dToolbar } from './view3d-toolbar';
import './view3d.css';
import { type VolumeSource, connectView3d } from './view3d-feed';
import { type Plan3dDeps, connectPlan3d } from './view3d-plan';
import { connectScans3d } from './view3d-scans';
import { connectMeasure3d } from './view3d-measure';

/** The 3D view's handle for browser tests and the developer console. */
export interface View3dHandle {
  view(): View3d;
  /** Sets the section plane n · x + w = 0 (the side n · x + w ≥ 0 stays), or none. */
  section(normal: Vec3 | null, w?: number): void;
  /** Applies a built-in template by name to the case's transfer function. */
  template(name: string): void;
}

declare global {
  interface Window {
    __veltrane3d?: View3dHandle;
  }
}

/** Answers the 3D view, made on first use. */
export function mountView3dWhenOpen(root: HTMLElement, store: CaseStore, source: VolumeSource,
  plan: Omit<Plan3dDeps, 'store'>): () => View3d {
  let view: View3d | null = null;
  const ensureView = () => {
    if (!view) {
      view = new View3d();
      mountView3dToolbar(view, store, userTemplateShelf());
      connectView3d(view, store, source);
      connectPlan3d(view, { ...plan, store });
      connectScans3d(view, { store, settings: plan.settings });
      connectMeasure3d(view, { store, settings: plan.settings });
    }
    return view;
  };
  const shownView = () => {
    const made = ensureView();
    if (!made.element.isConnected) root.append(made.element);
    return made;
  };
  window.__veltrane3d = {
    view: shownView,
    section: (normal, w = 0) => shownView().setSection(normal ? new Plane(new Vector3(...normal), w) : null),
    template: (name) => {
      const template = BUILT_IN_TEMPLATES.find((candidate) => candidate.name === name);
      if (template) store.update({ tf: applyTemplate(store.read().tf, template, true) });
    },
  };
  const unsubscribe = store.subscribe((state) => {
    if (!state.volume) return;
    ensureView();
    unsubscribe();
  });
  return ensureView;
}
