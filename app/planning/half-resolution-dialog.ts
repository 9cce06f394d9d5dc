// The "Volume too large" question: open a scan at half resolution when it doesn't fit at full detail.

export const HALF_RESOLUTION_QUESTION =
  'This scan is too large to open at full detail on this computer. Open it at half resolution?';

/** Asks the user; answers true for "Open at half resolution", false for "Cancel" or Escape. */
export function askHalfResolution(root: HTMLElement): Promise<boolean> {
  const dialog = document.createElement('dialog');
  dialog.id = 'half-resolution';
  const form = document.createElement('form');
  form.method = 'dialog';
  const title = document.createElement('h3');
  title.textContent = 'Volume too large';
  const question = document.createElement('p');
  question.textContent = HALF_RESOLUTION_QUESTION;
  const buttons = ['Cancel', 'Open at half resolution'].map((label, i) => {
    const button = document.createElement('button');
    button.value = i === 0 ? 'cancel' : 'half';
    button.textContent = label;
    return button;
  });
  form.append(title, question, ...buttons);
  dialog.append(form);
  root.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue === 'half');
      dialog.remove();
    });
    dialog.showModal();
  });
}
