// Runs an action that reloads part of the screen and puts the scrolling area back where it was,
// at once and once more on the next frame, after the reloaded content has been laid out.
export async function preserveScroll<T>(
  container: HTMLElement | null,
  action: () => Promise<T>,
  schedule: (callback: () => void) => void = (callback) => void requestAnimationFrame(callback),
): Promise<T> {
  const offset = container?.scrollTop;
  const result = await action();
  if (container && typeof offset === "number" && Number.isFinite(offset)) {
    container.scrollTop = offset;
    schedule(() => {
      container.scrollTop = offset;
    });
  }
  return result;
}

// The frame's one scrolling area.
export function workspaceElement(): HTMLElement | null {
  return document.querySelector<HTMLElement>(".workspace");
}
