import { useCallback, useEffect, useRef, useState } from "react";
import { assumedViewport } from "../../../shell/kit";

// The height of one row of a card grid (a card and the gap under it) and its number of columns.
export type CardRows = { rowHeight: number; columns: number };

// Cards drawn at first while no grid has been measured yet.
export const unmeasuredStep = 40;

// Every grid of the gallery has the same cards: the last measure serves the next grid drawn, and
// the next showing of the screen (the window is rarely resized).
let lastMeasure: CardRows | null = null;

// How many cards, in whole rows, fill the `below` pixels of the view that lie below the grid's
// top (more than the view's height when the top is above the view, none when it is below it,
// where one row is still drawn): the first step of a grid drawn by steps. A key typed in a search
// then draws only the cards it can show, not more below the view, each painted on the processor.
export function cardsFillingView(rows: CardRows | null, below: number): number {
  if (!rows || rows.rowHeight <= 0 || rows.columns <= 0) return unmeasuredStep;
  return rows.columns * Math.max(1, Math.ceil(below / rows.rowHeight));
}

function measure(grid: HTMLElement): CardRows | null {
  const card = grid.firstElementChild;
  if (!(card instanceof HTMLElement)) return null;
  const style = getComputedStyle(grid);
  const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
  const rowHeight = card.getBoundingClientRect().height + (parseFloat(style.rowGap) || 0);
  return rowHeight > 0 && columns > 0 ? { rowHeight: Math.round(rowHeight), columns } : null;
}

// The step of the grid given to `grid` (a callback ref): the cards that fill the window's height
// below the grid's top. The cards are measured on the first one each time the grid is laid out
// with another size, and the grid's place when the page scrolls or the window is resized, both
// where the layout is already done, never forced; `unmeasuredStep` until a grid has been measured.
// The place counts at the next drawing (a new search, a new step), without drawing again for it.
export function useCardsFillingView(): { step: number; grid: (element: HTMLElement | null) => void } {
  const [rows, setRows] = useState<CardRows | null>(lastMeasure);
  const [element, setElement] = useState<HTMLElement | null>(null);
  const top = useRef(0);

  useEffect(() => {
    if (!element) return;
    const place = () => {
      top.current = element.getBoundingClientRect().top;
    };
    document.addEventListener("scroll", place, { capture: true, passive: true });
    window.addEventListener("resize", place);
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            place();
            const found = measure(element);
            if (!found) return;
            lastMeasure = found;
            setRows((current) => (current && current.rowHeight === found.rowHeight && current.columns === found.columns ? current : found));
          });
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      document.removeEventListener("scroll", place, { capture: true });
      window.removeEventListener("resize", place);
    };
  }, [element]);

  const grid = useCallback((found: HTMLElement | null) => setElement(found), []);
  const viewHeight = window.innerHeight || assumedViewport;
  return { step: cardsFillingView(rows, viewHeight - top.current), grid };
}
