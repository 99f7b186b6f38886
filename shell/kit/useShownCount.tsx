import { useCallback, useEffect, useRef, useState } from "react";
import { assumedViewport } from "./useRowWindow";

export type ShownCount = {
  // How many of the items to draw now, out of `total`.
  count: number;
  total: number;
  // Goes on an element drawn after the last item while some remain (see `MoreOnScroll`).
  sentinel: (element: Element | null) => void;
};

// The area that scrolls the screens (the kit's workspace).
const scrollingAreaSelector = ".workspace";

// A long list of cards drawn by steps: the first `step` items, then `step` more each time the
// end of what is drawn comes near the view, so that the screen shows its first cards at once
// whatever the length. A new `resetKey` (another search, another order) starts from the first
// step again; a new `step` alone counts from the next step on, without taking back what is drawn.
// Where the browser cannot tell what is in view, every item is drawn.
export function useShownCount(total: number, resetKey: unknown, step = 40): ShownCount {
  const observable = typeof IntersectionObserver !== "undefined";
  const [steps, setSteps] = useState({ resetKey, count: step });
  const [element, setElement] = useState<Element | null>(null);

  // A new key starts again in the drawing that brings it, not in an effect after it: the items of
  // the old count would be drawn once for nothing, and taken away in the frame after.
  let count = steps.count;
  if (!Object.is(steps.resetKey, resetKey)) {
    count = step;
    setSteps({ resetKey, count });
  }
  const setCount = useCallback(
    (next: (current: number) => number) => setSteps((current) => ({ ...current, count: next(current.count) })),
    [],
  );

  // A new observer each time the count grows: its first report tells whether the end is still in
  // view, and if so the next step follows. "Near" is measured in the workspace that scrolls the
  // screen: watched from the window, an end below the workspace's visible part is clipped away and
  // never near, so the next step would wait until the end itself is seen.
  // The report comes once a frame is laid out; the next step waits for the frame after it, so that
  // the frame that shows the first step (the answer to a typed key) is painted without waiting
  // for items below the view, and a key typed meanwhile starts again without drawing them at all.
  useEffect(() => {
    if (!observable || !element || count >= total) return;
    let nextFrame = 0;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          observer.disconnect();
          nextFrame = requestAnimationFrame(() => setCount((current) => Math.min(total, current + step)));
        }
      },
      { root: element.closest(scrollingAreaSelector), rootMargin: "600px" },
    );
    observer.observe(element);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(nextFrame);
    };
    // A new key watches anew, so that a step asked for the previous key is not drawn for it.
  }, [observable, element, count, total, step, steps.resetKey]);

  const sentinel = useCallback((found: Element | null) => setElement(found), []);
  return { count: observable ? Math.min(count, total) : total, total, sentinel };
}

// How many blocks, from the first, it takes to fill a view of `viewHeight` pixels (at least one):
// each block counts its header (`chrome` pixels, taken low) and its `lines`, as high as
// `lineHeight` each. A screen of blocks drawn by steps takes it as its step, from the data alone.
export function blocksFillingView(lines: readonly number[], viewHeight: number, chrome: number, lineHeight: number): number {
  let height = 0;
  for (let index = 0; index < lines.length; index++) {
    height += chrome + lines[index] * lineHeight;
    if (height >= viewHeight) return index + 1;
  }
  return Math.max(1, lines.length);
}

// False until `loading` is first over, then true: in a reset key of `useShownCount`, the steps start
// again once the first rows have all come (and their step is known), not at every reload.
function useFirstLoadDone(loading: boolean): boolean {
  const done = useRef(false);
  if (!loading) done.current = true;
  return done.current;
}

// Blocks of lines (a card per class, per month) drawn by steps of as many as fill the window's
// view, the step known from the data alone (`blocksFillingView`). The steps start again for a new
// `resetKey` and once the first load is over, not at every reload.
export function useBlocksInView(lines: readonly number[], resetKey: unknown, loading: boolean, chrome: number, lineHeight: number): ShownCount {
  const loaded = useFirstLoadDone(loading);
  const step = blocksFillingView(lines, window.innerHeight || assumedViewport, chrome, lineHeight);
  return useShownCount(lines.length, JSON.stringify([resetKey, loaded]), step);
}

// The element that stands after the drawn cards while more remain.
export function MoreOnScroll({ count, total, sentinel }: ShownCount) {
  return count < total ? <div ref={sentinel} className="more-on-scroll" aria-hidden="true" /> : null;
}
