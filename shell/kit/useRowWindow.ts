import { useCallback, useEffect, useRef, useState, type RefObject, type UIEvent } from "react";

// A long table draws only the rows in view of its scroll area and a few around them; every row is
// as high as the others, and two spacers (`before`, `after`, in pixels) stand for the rest, so
// that thousands of rows scroll as one table.
export type RowWindow = { first: number; last: number; before: number; after: number };

// Rows drawn beyond each edge of the view, so that a quick scroll shows no blank.
const rowsAround = 12;
// The height of the scroll area while the browser cannot tell it (before layout, in tests).
export const assumedViewport = 720;

// The rows [first, last) of `count` rows of `rowHeight` pixels that meet the view from `scrollTop`
// over `viewport` pixels, widened by `rowsAround` on each side.
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewport: number): RowWindow {
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + rowsAround);
  const first = Math.min(Math.max(0, Math.floor(scrollTop / rowHeight) - rowsAround), last);
  return { first, last, before: first * rowHeight, after: (count - last) * rowHeight };
}

export type RowWindowState = RowWindow & {
  // The scroll area: give it to the element that scrolls, with `onScroll`.
  ref: RefObject<HTMLDivElement>;
  onScroll: (event: UIEvent<HTMLElement>) => void;
};

// The window over `count` rows in the scroll area `ref`. When `rows` changes (a new load, a
// search that keeps other rows), the area goes back to the top.
export function useRowWindow(count: number, rowHeight: number, rows: unknown): RowWindowState {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(assumedViewport);

  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setViewport(element.clientHeight || assumedViewport));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (ref.current) ref.current.scrollTop = 0;
    setScrollTop(0);
  }, [rows]);

  const onScroll = useCallback((event: UIEvent<HTMLElement>) => setScrollTop(event.currentTarget.scrollTop), []);
  return { ...rowWindow(count, rowHeight, scrollTop, viewport), ref, onScroll };
}
