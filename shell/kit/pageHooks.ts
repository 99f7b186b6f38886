import { invokeHost } from "./bridge";
import { compressImage } from "./compressImage";

declare global {
  interface Window {
    tavelunePage?: { compressImage: typeof compressImage; invokeHost: typeof invokeHost };
  }
}

// Hooks the end-to-end tests call from a script in the real web view.
export function exposePageHooks(): void {
  window.tavelunePage = { compressImage, invokeHost };
}
