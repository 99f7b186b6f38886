import type { NotifyType } from "./screenProps";

type RootHooks = { notify: (message: string, type?: NotifyType) => void };

declare global {
  interface Window {
    tavelunePageRoot?: RootHooks;
  }
}

// What the end-to-end tests reach from a script in the real web view: the root's toasts.
export function exposeRootHooks(hooks: RootHooks): () => void {
  window.tavelunePageRoot = hooks;
  return () => {
    if (window.tavelunePageRoot === hooks) delete window.tavelunePageRoot;
  };
}
