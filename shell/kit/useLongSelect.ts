import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type RefObject,
} from "react";
import type { LongChoice, LongChoiceListProps } from "./LongChoiceList";

// A select over a long list (a year's receipts, its pupils) whose options the engine never holds.
//
// The engine measures the text of every option of a select each time any option changes (about
// 25 µs each here: a second for 36,000 receipts), and its own popup then takes longer still. So
// the select holds only its placeholder and its chosen option, and pressing it opens a list drawn
// by the page (`LongChoiceList`) that makes only the lines in view. The keys of a select work as
// they do on the engine's own: arrows, page keys, Home and End move the choice, typed letters find
// the next choice that starts with them, and Space, Enter, Alt+Down or F4 open the list, where
// Enter picks and Escape leaves.
export type LongSelectSource<T> = {
  choices: readonly T[];
  placeholder: string | undefined;
  value: string | number;
  choiceValue: (choice: T) => string | number;
  choiceLabel: (choice: T) => string | number;
  choiceDisabled?: (choice: T) => boolean;
};

export type LongSelect = {
  // Handlers of the select, the attributes that tie it to its list, and the open list's props.
  onMouseDown: (event: MouseEvent<HTMLSelectElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLSelectElement>) => void;
  onBlur: () => void;
  expanded: boolean;
  listId: string;
  list: Omit<LongChoiceListProps, "anchor"> | null;
};

// Letters typed within this time of each other make one search, as on the engine's select.
const typeAheadMs = 1000;
const pageStep = 10;

const placeholderOption = (text: string | undefined) => (text === undefined ? [] : [new Option(text, "")]);

// Selects the option of `value`, else (as React does for a value no option has) the first one
// that may be picked.
function selectValue(node: HTMLSelectElement, value: string | number) {
  node.value = String(value);
  if (node.selectedIndex !== -1) return;
  const first = Array.prototype.find.call(node.options, (option: HTMLOptionElement) => !option.disabled) as
    | HTMLOptionElement
    | undefined;
  if (first !== undefined) first.selected = true;
}

// Folds case and accents, for the typed search (a text in plain ASCII only has its case folded).
const folded = (text: string) =>
  /[^\x20-\x7e]/.test(text) ? text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase() : text.toLowerCase();

export function useLongSelect<T>(select: RefObject<HTMLSelectElement>, enabled: boolean, source: LongSelectSource<T>): LongSelect {
  const latest = useRef(source);
  latest.current = source;
  const { choices, placeholder, value } = source;
  const listId = useId();
  const [open, setOpenState] = useState(false);
  const [active, setActiveState] = useState(-1);
  // The same, and the line the select holds, as the keys left them: keys that come before the
  // page is drawn again (one task after another) go on from there.
  const now = useRef({ open: false, active: -1, held: -1 });
  const setOpen = useCallback((value: boolean) => {
    now.current.open = value;
    setOpenState(value);
  }, []);
  const setActive = useCallback((value: number) => {
    now.current.active = value;
    setActiveState(value);
  }, []);
  const typed = useRef({ text: "", at: 0 });
  // The folded texts of the lines, made as the typed search first reads them.
  const foldedLines = useRef<{ of: unknown; texts: string[] }>({ of: null, texts: [] });

  // The list's lines: the placeholder first (value ""), then every choice.
  const offset = placeholder === undefined ? 0 : 1;
  const count = choices.length + offset;
  const choiceAt = useCallback(
    (index: number): LongChoice => {
      const { choiceValue, choiceLabel, choiceDisabled } = latest.current;
      if (index < offset) return { value: "", label: placeholder ?? "", disabled: false };
      const choice = choices[index - offset] as T;
      return { value: String(choiceValue(choice)), label: String(choiceLabel(choice)), disabled: choiceDisabled?.(choice) ?? false };
    },
    [choices, offset, placeholder],
  );
  const chosen = useMemo(() => {
    const wanted = String(value);
    if (offset === 1 && wanted === "") return 0;
    const { choiceValue } = latest.current;
    const at = choices.findIndex((choice) => String(choiceValue(choice)) === wanted);
    return at === -1 ? -1 : at + offset;
  }, [choices, offset, value]);

  useLayoutEffect(() => {
    now.current.held = chosen;
  }, [chosen]);

  // The select holds the placeholder and the chosen option, whichever list it is given.
  useLayoutEffect(() => {
    const node = select.current;
    if (!enabled || node === null) return;
    const shown = placeholderOption(placeholder);
    if (chosen >= offset) {
      const line = choiceAt(chosen);
      const option = new Option(line.label, line.value);
      option.disabled = line.disabled;
      shown.push(option);
    }
    node.replaceChildren(...shown);
    selectValue(node, value);
  }, [enabled, chosen, offset, placeholder, value, choiceAt, select]);

  // A list that stops being long leaves React's options alone in the select: this runs once React
  // has put them after this hook's, and the chosen value is selected again among them.
  useLayoutEffect(() => {
    if (!enabled) return;
    const node = select.current;
    return () => {
      if (node === null) return;
      for (const option of Array.from(node.options)) if (!Object.keys(option).some((key) => key.startsWith("__react"))) option.remove();
      const { value } = latest.current;
      if (typeof value === "string" || typeof value === "number") selectValue(node, value);
    };
  }, [enabled, select]);

  // A new list, or a list no longer long, closes.
  useEffect(() => {
    setOpen(false);
  }, [enabled, choices, setOpen]);

  // Hands a line over as the user's pick: the select shows it and says "change", as a pick on the
  // engine's own list does; the screen's new value then comes back as `value`.
  const pick = useCallback(
    (index: number) => {
      const node = select.current;
      if (node === null || index < 0 || index >= count) return;
      const line = choiceAt(index);
      if (line.disabled) return;
      setOpen(false);
      now.current.held = index;
      if (line.value === node.value) return;
      let option = Array.from(node.options).find((candidate) => candidate.value === line.value);
      if (option === undefined) {
        option = new Option(line.label, line.value);
        node.appendChild(option);
      }
      option.selected = true;
      node.dispatchEvent(new Event("change", { bubbles: true }));
    },
    [choiceAt, count, select, setOpen],
  );

  // The first line from `index` on in `direction` that may be picked, -1 when none.
  const pickable = useCallback(
    (index: number, direction: number) => {
      for (let line = index; line >= 0 && line < count; line += direction) if (!choiceAt(line).disabled) return line;
      return -1;
    },
    [choiceAt, count],
  );

  // Where a moving key leads from `from` (-1: no line yet): arrows and page keys move by their
  // step past the lines that may not be picked, Home and End go to the first and last that may.
  const moved = useCallback(
    (key: string, from: number): number | null => {
      if (key === "Home") return pickable(0, 1);
      if (key === "End") return pickable(count - 1, -1);
      const steps: Record<string, number> = { ArrowDown: 1, ArrowUp: -1, PageDown: pageStep, PageUp: -pageStep };
      const step = steps[key];
      if (step === undefined) return null;
      if (from < 0) return step > 0 ? pickable(0, 1) : pickable(count - 1, -1);
      const target = pickable(Math.max(0, Math.min(count - 1, from + step)), Math.sign(step));
      return target === -1 ? from : target;
    },
    [count, pickable],
  );

  // The line a typed letter leads to: the first after `from` (from `from` itself while a search is
  // being typed) whose text starts with what was typed, going round to the top.
  const found = useCallback(
    (key: string, from: number) => {
      const now = Date.now();
      const going = now - typed.current.at < typeAheadMs;
      typed.current = { text: going ? typed.current.text + key : key, at: now };
      const wanted = folded(typed.current.text);
      const start = going && typed.current.text.length > 1 ? Math.max(from, 0) : from + 1;
      if (foldedLines.current.of !== choiceAt) foldedLines.current = { of: choiceAt, texts: [] };
      const texts = foldedLines.current.texts;
      for (let step = 0; step < count; step++) {
        const index = (((start + step) % count) + count) % count;
        const line = choiceAt(index);
        texts[index] ??= folded(line.label);
        if (!line.disabled && (texts[index] as string).startsWith(wanted)) return index;
      }
      return -1;
    },
    [choiceAt, count],
  );

  const openList = useCallback(() => {
    const held = now.current.held;
    setActive(held >= 0 ? held : pickable(0, 1));
    setOpen(true);
  }, [pickable, setActive, setOpen]);

  const onMouseDown = useCallback(
    (event: MouseEvent<HTMLSelectElement>) => {
      const node = select.current;
      if (!enabled || event.button !== 0 || node === null || node.disabled) return;
      event.preventDefault();
      node.focus({ preventScroll: true });
      if (now.current.open) setOpen(false);
      else openList();
    },
    [enabled, openList, select, setOpen],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLSelectElement>) => {
      if (!enabled) return;
      const { key, altKey, ctrlKey, metaKey } = event;
      const { open, active, held } = now.current;
      const from = open ? active : held;
      const typing = Date.now() - typed.current.at < typeAheadMs;
      let target: number | null = null;
      if (altKey && (key === "ArrowDown" || key === "ArrowUp")) {
        if (open) setOpen(false);
        else openList();
      } else if (key === "F4" || (!open && (key === "Enter" || (key === " " && !typing)))) {
        openList();
      } else if (open && (key === "Enter" || (key === " " && !typing))) {
        pick(active);
      } else if (open && key === "Escape") {
        setOpen(false);
      } else if (key === "Tab") {
        setOpen(false);
        return;
      } else if (moved(key, from) !== null) {
        target = moved(key, from);
      } else if (key.length === 1 && !ctrlKey && !metaKey && !altKey) {
        const index = found(key, from);
        if (index !== -1) target = index;
      } else {
        return;
      }
      event.preventDefault();
      if (target === null || target < 0) return;
      if (open) setActive(target);
      else pick(target);
    },
    [enabled, moved, found, openList, pick, setActive, setOpen],
  );

  const onBlur = useCallback(() => setOpen(false), [setOpen]);

  // The page's scrolls and resizes move the select away from its list: the list closes, as the
  // engine's own does.
  useEffect(() => {
    if (!open) return;
    const list = () => document.getElementById(listId);
    const outside = (event: Event) => {
      const target = event.target as Node | null;
      if (target && (list()?.contains(target) || select.current?.contains(target))) return;
      setOpen(false);
    };
    const close = () => setOpen(false);
    document.addEventListener("mousedown", outside, true);
    document.addEventListener("scroll", outside, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", outside, true);
      document.removeEventListener("scroll", outside, true);
      window.removeEventListener("resize", close);
    };
  }, [open, listId, select, setOpen]);

  const list = open && enabled ? { id: listId, count, choiceAt, active, chosen, onActive: setActive, onPick: pick } : null;
  return { onMouseDown, onKeyDown, onBlur, expanded: list !== null, listId, list };
}
