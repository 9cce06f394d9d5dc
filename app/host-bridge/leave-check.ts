// The page's side of the desktop host's leave check: before anything would lose unsaved work,
// the host calls `window.__veltraneLeaveCheck(n)` and waits for the answer to check n.

/** The desktop host's call bridge, present on the window only inside the desktop app. */
export interface DesktopBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

interface HostWindow {
  __veltraneDesktop?: DesktopBridge;
  __veltraneLeaveCheck?: (request: number) => void;
}

/**
 * Defines the leave check when the page runs in the desktop host: each check is answered
 * with whether the plan is unsaved; a failing answer is left to the host's own wait.
 */
export function installLeaveCheck(target: HostWindow, unsaved: () => boolean): boolean {
  const bridge = target.__veltraneDesktop;
  if (!bridge) return false;
  target.__veltraneLeaveCheck = (request: number) => {
    bridge.invoke('leave_answer', { request, unsaved: unsaved() }).catch(() => undefined);
  };
  return true;
}
