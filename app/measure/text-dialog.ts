// The text of an annotation or landmark, asked once it has its points: dialog "New annotation" (its field
// prefilled, outside Teeth Setup, with the default name) or "Landmark Name" (field "Name"), at most 500
// characters; "OK" or Enter gives the text, "Cancel", the close button and Escape give none.

import type { CaseStore } from '../store/case-store';
import { giveText } from './commands';
import { defaultName } from './names';
import { TEXT_LIMIT } from './placing';
import { pendingOf, type Pending } from './ruler';

export const ANNOTATION_TITLE = 'New annotation';
export const LANDMARK_TITLE = 'Landmark Name';

const OK = 'ok';

function textDialog(title: string, field: string, prefill: string): { dialog: HTMLDialogElement; input: HTMLInputElement } {
  const dialog = Object.assign(document.createElement('dialog'), { className: 'measure-text-dialog' });
  const form = Object.assign(document.createElement('form'), { method: 'dialog' });
  const heading = Object.assign(document.createElement('h3'), { textContent: title });
  const input = Object.assign(document.createElement('input'), { type: 'text', maxLength: TEXT_LIMIT, value: prefill });
  const label = document.createElement('label');
  label.append(field ? `${field} ` : '', input);
  if (!field) input.setAttribute('aria-label', title);
  const ok = Object.assign(document.createElement('button'), { value: OK, textContent: 'OK' });
  const cancel = Object.assign(document.createElement('button'), { value: '', textContent: 'Cancel' });
  const closeButton = Object.assign(document.createElement('button'), { value: '', textContent: '×', className: 'measure-text-close' });
  closeButton.setAttribute('aria-label', 'Close');
  // The first button takes Enter in the field.
  form.append(heading, label, ok, cancel, closeButton);
  dialog.append(form);
  return { dialog, input };
}

/** Asks the text; answers it, or null for none. `withdraw` closes the dialog unanswered. */
export function askText(root: HTMLElement, pending: Pending, prefill: string): { answer: Promise<string | null>; withdraw(): void } {
  const annotation = pending.kind === 'annotation';
  const { dialog, input } = textDialog(annotation ? ANNOTATION_TITLE : LANDMARK_TITLE, annotation ? '' : 'Name', prefill);
  root.append(dialog);
  const answer = new Promise<string | null>((resolve) => {
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue === OK ? input.value : null);
      dialog.remove();
    });
  });
  dialog.showModal();
  input.select();
  return { answer, withdraw: () => dialog.close('') };
}

/** The field's text at first: an annotation outside Teeth Setup is offered its default name. */
export const prefillOf = (store: CaseStore, pending: Pending): string =>
  pending.kind === 'annotation' && !pending.cad ? defaultName(store.read().measurements, pending) : '';

/** Asks for the text whenever a measurement waits for it, and stores the measurement with the answer. */
export function watchTexts(root: HTMLElement, store: CaseStore): () => void {
  let asking: { id: string; withdraw(): void } | null = null;
  const follow = () => {
    const pending = pendingOf(store.read());
    const waiting = pending?.asking ? pending : null;
    if (asking && asking.id !== waiting?.id) {
      asking.withdraw();
      asking = null;
    }
    if (!waiting || asking) return;
    const dialog = askText(root, waiting, prefillOf(store, waiting));
    const current = { id: waiting.id, withdraw: dialog.withdraw };
    asking = current;
    void dialog.answer.then((text) => {
      if (asking !== current) return;
      asking = null;
      giveText(store, text);
    });
  };
  follow();
  const stop = store.subscribe(follow);
  return () => {
    stop();
    asking?.withdraw();
  };
}
