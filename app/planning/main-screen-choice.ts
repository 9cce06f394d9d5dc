// A question of the main screen with a few answers ("Please select the PANO region": "Maxilla" or
// "Mandible"); answers the value of the button chosen, or null for "Cancel", Escape, or the question
// being withdrawn (the signal aborted).

export interface Choice {
  label: string;
  value: string;
}

export function askChoice(root: HTMLElement, question: string, choices: Choice[], signal?: AbortSignal): Promise<string | null> {
  const dialog = Object.assign(document.createElement('dialog'), { className: 'choice-dialog' });
  const form = Object.assign(document.createElement('form'), { method: 'dialog' });
  const buttons = [...choices, { label: 'Cancel', value: '' }].map(({ label, value }) =>
    Object.assign(document.createElement('button'), { value, textContent: label }));
  form.append(Object.assign(document.createElement('p'), { textContent: question }), ...buttons);
  dialog.append(form);
  root.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue === '' ? null : dialog.returnValue);
      dialog.remove();
    });
    dialog.showModal();
    if (signal?.aborted) dialog.close();
    else signal?.addEventListener('abort', () => dialog.close(), { once: true });
  });
}
