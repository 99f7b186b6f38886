import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { createPortal } from "react-dom";
import { rowWindow } from "./useRowWindow";

// One line of a long select's list: its value, its text, and whether it may be picked.
export type LongChoice = { value: string; label: string; disabled: boolean };

export type LongChoiceListProps = {
  id: string;
  anchor: RefObject<HTMLSelectElement>;
  count: number;
  choiceAt: (index: number) => LongChoice;
  // The line the keys and the pointer are on, and the one the select holds.
  active: number;
  chosen: number;
  onActive: (index: number) => void;
  onPick: (index: number) => void;
};

export const longChoiceHeight = 32;
const mostLinesShown = 12;
const gapToSelect = 4;
const edgeMargin = 8;

type Placement = { left: number; width: number; top: number; height: number };

// Where the list goes: under the select, or over it where the room below is short, as many lines
// high as fit (at most `mostLinesShown`), at least as wide as the select.
function placeUnder(select: HTMLSelectElement, count: number): Placement {
  const box = select.getBoundingClientRect();
  const wanted = Math.min(count, mostLinesShown) * longChoiceHeight + 2;
  const below = window.innerHeight - box.bottom - gapToSelect - edgeMargin;
  const above = box.top - gapToSelect - edgeMargin;
  const downwards = below >= wanted || below >= above;
  const room = Math.max(longChoiceHeight + 2, downwards ? below : above);
  const height = Math.min(wanted, room);
  const top = downwards ? box.bottom + gapToSelect : box.top - gapToSelect - height;
  const width = Math.min(Math.max(box.width, 240), window.innerWidth - 2 * edgeMargin);
  const left = Math.max(edgeMargin, Math.min(box.left, window.innerWidth - edgeMargin - width));
  return { left, width, top, height };
}

// The open list of a long select, drawn over the page: only the lines in view exist, so that it
// opens as fast with 40,000 choices as with 40. The pointer never takes the focus from the select,
// which keeps the keys.
export function LongChoiceList({ id, anchor, count, choiceAt, active, chosen, onActive, onPick }: LongChoiceListProps) {
  const [placement, setPlacement] = useState<Placement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [list, setList] = useState<HTMLDivElement | null>(null);

  useLayoutEffect(() => {
    if (anchor.current) setPlacement(placeUnder(anchor.current, count));
  }, [anchor, count]);

  // The list opens with the active line in the middle, and keys that move that line past an edge
  // scroll the list by as much.
  const viewport = placement ? placement.height - 2 : mostLinesShown * longChoiceHeight;
  const centred = useRef(false);
  const shownTop = useRef(0);
  useLayoutEffect(() => {
    if (!list || !placement || active < 0) return;
    const top = active * longChoiceHeight;
    let next = shownTop.current;
    if (!centred.current) next = top - (viewport - longChoiceHeight) / 2;
    else if (top < next) next = top;
    else if (top + longChoiceHeight > next + viewport) next = top + longChoiceHeight - viewport;
    centred.current = true;
    next = Math.max(0, Math.min(next, count * longChoiceHeight - viewport));
    if (next === shownTop.current) return;
    shownTop.current = next;
    list.scrollTop = next;
    setScrollTop(next);
  }, [list, placement, active, viewport, count]);

  if (!placement) return null;
  const shown = rowWindow(count, longChoiceHeight, scrollTop, viewport, 4);
  const lines = [];
  for (let index = shown.first; index < shown.last; index++) {
    const choice = choiceAt(index);
    const classes = ["long-choice"];
    if (index === active) classes.push("active");
    if (choice.disabled) classes.push("disabled");
    lines.push(
      <div
        key={index}
        id={`${id}-${index}`}
        role="option"
        className={classes.join(" ")}
        aria-selected={index === chosen}
        aria-disabled={choice.disabled || undefined}
        title={choice.label}
        style={{ top: index * longChoiceHeight }}
        onMouseMove={() => {
          if (index !== active) onActive(index);
        }}
        onClick={() => onPick(index)}
      >
        {choice.label}
      </div>,
    );
  }
  const style: CSSProperties = { ...placement };
  return createPortal(
    <div
      id={id}
      ref={setList}
      role="listbox"
      className="long-choice-list"
      style={style}
      onMouseDown={(event) => event.preventDefault()}
      onScroll={(event) => {
        shownTop.current = event.currentTarget.scrollTop;
        setScrollTop(shownTop.current);
      }}
    >
      <div className="long-choice-lines" style={{ height: count * longChoiceHeight }}>
        {lines}
      </div>
    </div>,
    document.body,
  );
}
