import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

// A long table draws only the rows in view of its scroll area and a few around them; every row is
// as high as the others, and two spacers (`before`, `after`, in pixels) stand for the rest, so
// that thousands of rows scroll as one table.
export type RowWindow = { first: number; last: number; before: number; after: number };

// Rows drawn beyond each edge of the view once the area scrolls, so that a quick scroll shows no
// blank. A list drawn anew draws only a few below the view until then: every row more is more for
// the frame that first shows the list to lay out and paint.
const rowsAround = 12;
const rowsBelowAtFirst = 4;
// The height of the scroll area while the browser cannot tell it (before layout, in tests).
export const assumedViewport = 720;

// The rows [first, last) of `count` rows of `rowHeight` pixels that meet the view from `scrollTop`
// over `viewport` pixels, widened by `around` rows on each side. `scrollTop` is how far the first
// row's top lies above the view's top: negative while the rows start below it.
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewport: number, around = rowsAround): RowWindow {
  const last = Math.max(0, Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + around));
  const first = Math.min(Math.max(0, Math.floor(scrollTop / rowHeight) - around), last);
  return { first, last, before: first * rowHeight, after: (count - last) * rowHeight };
}

export type RowWindowState = RowWindow & {
  // The scroll area: give it to the element that scrolls, with `onScroll`.
  ref: RefObject<HTMLDivElement>;
  onScroll: (event: UIEvent<HTMLElement>) => void;
};

// The window over `count` rows in the scroll area `ref`. When `rows` changes (a new load, a
// search that keeps other rows), the area goes back to the top and draws `rowsBelowAtFirst` rows
// below the view until it scrolls. `areaHeight`, when given, is the most the area can be high,
// known from its style before it is laid out (a `max-height` in `vh`); `assumedViewport` else.
export function useRowWindow(count: number, rowHeight: number, rows: unknown, areaHeight = assumedViewport): RowWindowState {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [scrolled, setScrolled] = useState(false);
  const [viewport, setViewport] = useState(areaHeight);

  // The first drawing takes the view as `areaHeight` high, without asking the browser for the
  // area's height: asking it there would lay the page out once for that drawing and once more for
  // the frame. Once the area is laid out, its height counts only when it is taller: a smaller
  // area draws a few rows more below it rather than drawing again.
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setViewport(Math.max(element.clientHeight, areaHeight)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [areaHeight]);

  // Back to the top when the rows change. An area that is already there is left alone: moving it
  // would have the browser lay the page out at once, before the frame does.
  const awayFromTop = useRef(false);
  useEffect(() => {
    if (ref.current && awayFromTop.current) ref.current.scrollTop = 0;
    awayFromTop.current = false;
    setScrollTop(0);
    setScrolled(false);
  }, [rows]);

  const onScroll = useCallback((event: UIEvent<HTMLElement>) => {
    const top = event.currentTarget.scrollTop;
    awayFromTop.current = top !== 0;
    setScrollTop(top);
    setScrolled(true);
  }, []);
  return { ...rowWindow(count, rowHeight, scrollTop, viewport, scrolled ? rowsAround : rowsBelowAtFirst), ref, onScroll };
}

const sameWindow = (a: RowWindow, b: RowWindow) => a.first === b.first && a.last === b.last && a.after === b.after;

// The blocks drawn with the page's scroll share one pair of listeners: a scroll anywhere in the
// page (caught on its way down, as scroll events do not bubble) or a resize of the window measures
// every block once, and the rows they draw again come in one render.
const blocksInPage = new Set<() => void>();
const measureBlocks = () => blocksInPage.forEach((measure) => measure());

function watchPage(measure: () => void): () => void {
  if (blocksInPage.size === 0) {
    document.addEventListener("scroll", measureBlocks, { capture: true, passive: true });
    window.addEventListener("resize", measureBlocks);
  }
  blocksInPage.add(measure);
  return () => {
    blocksInPage.delete(measure);
    if (blocksInPage.size > 0) return;
    document.removeEventListener("scroll", measureBlocks, { capture: true });
    window.removeEventListener("resize", measureBlocks);
  };
}

// The window over `count` rows of a block (`ref`, e.g. a tbody) that scrolls with the page rather
// than in an area of its own, so that several such blocks (one per folder) share the page's
// scroll. The view is the window's: the page's scroll area fills it, and a row the area clips is
// only drawn for nothing. The block is measured at any scroll in the page or resize of the window
// (one listener for all the blocks) and at each drawing (a folder opened above it moves it), and
// draws again only when the rows in view change. Until the page first scrolls or the window is
// resized, it draws only `rowsBelowAtFirst` rows beyond the view, as a list drawn anew does.
export function useRowsInView<E extends HTMLElement>(count: number, rowHeight: number): RowWindow & { ref: RefObject<E> } {
  const ref = useRef<E>(null);
  // A block drawn anew draws at once the rows it would show with its top at the view's top: the
  // most of its rows that can be in view wherever it lies below that top (a folder opened by a
  // search or a click). Its measure, just before the first paint, keeps them when the block does
  // lie in view, so that it is drawn once and not again for its lines; a block that lies wholly
  // below the view (a search that opens many folders) is drawn again without them.
  const [shown, setShown] = useState<RowWindow>(() =>
    rowWindow(count, rowHeight, 0, window.innerHeight || assumedViewport, rowsBelowAtFirst),
  );
  const measured = useRef(false);
  const moved = useRef(false);
  const measure = useRef((_byPage: boolean) => {});
  measure.current = (byPage) => {
    const block = ref.current;
    if (!block) return;
    if (byPage) moved.current = true;
    const around = moved.current ? rowsAround : rowsBelowAtFirst;
    const next = rowWindow(count, rowHeight, -block.getBoundingClientRect().top, window.innerHeight || assumedViewport, around);
    const first = !measured.current;
    measured.current = true;
    setShown((current) => (sameWindow(current, next) || (first && coversInView(current, next)) ? current : next));
  };

  useLayoutEffect(() => measure.current(false));

  useEffect(() => watchPage(() => measure.current(true)), []);

  return { ...shown, ref };
}

// Whether `drawn` holds every row of `needed`, a window that shows at least one row from the first.
const coversInView = (drawn: RowWindow, needed: RowWindow) =>
  needed.last > needed.first && needed.first === drawn.first && needed.last <= drawn.last;
