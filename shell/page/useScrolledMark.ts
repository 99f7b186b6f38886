import { useCallback, useRef } from "react";

// Marks the workspace `scrolled` while its content has moved up under the top bar. The top bar
// blurs what lies under it only then: at the top, under it lies the workspace's own plain
// background, which a blur leaves as it is, and the blur costs 10–20 ms of every frame where the
// window is composed without a graphics processor. The class is set on the element itself, so
// that a scroll draws nothing of the page again. Give the answer as the element's `ref`.
export function useScrolledMark<E extends HTMLElement>(): (element: E | null) => void {
  const detach = useRef<(() => void) | null>(null);
  return useCallback((element: E | null) => {
    detach.current?.();
    detach.current = null;
    if (!element) return;
    const mark = () => element.classList.toggle("scrolled", element.scrollTop > 0);
    mark();
    element.addEventListener("scroll", mark, { passive: true });
    detach.current = () => element.removeEventListener("scroll", mark);
  }, []);
}
