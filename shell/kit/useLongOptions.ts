import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

// The options of a long select, written by the page itself rather than drawn by React.
//
// The browser measures every option of a select each time it lays the select out (a year's
// 10,000 receipts took 0.4 s), so the list holds only its placeholder and its chosen option until
// it is about to be used. Filling it then through React cost far more than the engine's own
// select: React made a fiber per option and put the options into the live select one at a time
// (8.9 s for 36,000 receipts). Here the options are made as plain elements, a few thousand per
// task, outside the document, once the list has stayed the same for a moment; `fill` only moves
// them into the select at once.
export type LongOptionsSource<T> = {
  choices: readonly T[];
  placeholder: string | undefined;
  value: string | number;
  choiceValue: (choice: T) => string | number;
  choiceLabel: (choice: T) => string | number;
  choiceDisabled?: (choice: T) => boolean;
};

// Options made per task while the list waits to be used, and how long a new list waits first (a
// search typed in the pupils of a picker changes the list at every key).
const optionsPerStep = 2000;
const waitBeforeMakingMs = 150;

type Made = { choices: readonly unknown[]; options: DocumentFragment; next: number };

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

// The select's options while `enabled` (the select is long; React draws none of its options);
// `fill` puts every option in it, for the focus and the press that open it. The chosen value
// stays selected through every change. Labels and values are read again only when `choices`
// change: functions that would give other texts for the same choices are not followed.
export function useLongOptions<T>(
  select: RefObject<HTMLSelectElement>,
  enabled: boolean,
  source: LongOptionsSource<T>,
): { fill: () => void } {
  const latest = useRef(source);
  latest.current = source;
  const made = useRef<Made | null>(null);
  const filled = useRef(false);
  // How many of the select's first options are this hook's (React's come after them).
  const own = useRef(0);
  const { choices, placeholder, value } = source;

  const makeOption = useCallback((choice: T) => {
    const { choiceValue, choiceLabel, choiceDisabled } = latest.current;
    const option = new Option(String(choiceLabel(choice)), String(choiceValue(choice)));
    if (choiceDisabled?.(choice)) option.disabled = true;
    return option;
  }, []);

  // Makes the options of the current list, up to `until` of them, outside the document.
  const makeUpTo = useCallback(
    (until: number) => {
      const current = latest.current.choices;
      if (made.current === null || made.current.choices !== current) {
        made.current = { choices: current, options: document.createDocumentFragment(), next: 0 };
      }
      const progress = made.current;
      const end = Math.min(until, current.length);
      for (; progress.next < end; progress.next++) progress.options.appendChild(makeOption(current[progress.next] as T));
      return progress;
    },
    [makeOption],
  );

  const fill = useCallback(() => {
    const node = select.current;
    if (!enabled || filled.current || node === null) return;
    const progress = makeUpTo(Infinity);
    own.current = progress.options.childNodes.length;
    node.replaceChildren(...placeholderOption(latest.current.placeholder), progress.options);
    own.current += latest.current.placeholder === undefined ? 0 : 1;
    made.current = null;
    filled.current = true;
    selectValue(node, latest.current.value);
  }, [enabled, makeUpTo, select]);

  // A new list holds its placeholder and chosen option again, and its options are made anew in
  // the background; a list changed while the select has the focus (keys move through it) is
  // filled again at once.
  useLayoutEffect(() => {
    filled.current = false;
    made.current = null;
    if (!enabled) return;
    const node = select.current;
    if (node !== null && document.activeElement === node) {
      fill();
      return;
    }
    let timer = setTimeout(function step() {
      const progress = makeUpTo((made.current?.next ?? 0) + optionsPerStep);
      if (progress.next < progress.choices.length) timer = setTimeout(step, 0);
    }, waitBeforeMakingMs);
    return () => clearTimeout(timer);
  }, [enabled, choices, placeholder, fill, makeUpTo, select]);

  // Until it is filled, the select holds the placeholder and the chosen option only; then the
  // chosen value is selected among all.
  useLayoutEffect(() => {
    const node = select.current;
    if (!enabled || node === null) return;
    if (!filled.current) {
      const { choiceValue } = latest.current;
      const chosen = choices.find((choice) => String(choiceValue(choice)) === String(value));
      const shown = [...placeholderOption(placeholder), ...(chosen === undefined ? [] : [makeOption(chosen)])];
      node.replaceChildren(...shown);
      own.current = shown.length;
    }
    selectValue(node, value);
  }, [enabled, choices, placeholder, value, makeOption, select]);

  // A list that stops being long leaves React's options alone in the select: this runs once
  // React has put them after this hook's, and the chosen value is selected again among them.
  useLayoutEffect(() => {
    if (!enabled) return;
    const node = select.current;
    return () => {
      if (node === null) return;
      for (; own.current > 0; own.current--) node.firstChild?.remove();
      filled.current = false;
      made.current = null;
      const { value } = latest.current;
      if (typeof value === "string" || typeof value === "number") selectValue(node, value);
    };
  }, [enabled, select]);

  return { fill };
}
