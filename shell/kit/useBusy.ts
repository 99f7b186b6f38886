import { useCallback, useRef, useState } from "react";

export type Busy = {
  busy: boolean;
  // Runs the action unless one is still pending; a failing action is left to report itself.
  run: (action: () => unknown) => Promise<void>;
};

// One action at a time: the ref answers at once, before React has rendered the disabled state,
// so a double click runs the action only once.
export function useBusy(): Busy {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(async (action: () => unknown) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } catch {
      // The action shows its own failure; the busy state just ends.
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}
