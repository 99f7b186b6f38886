import {
  useRef,
  type FocusEvent,
  type Key,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type SelectHTMLAttributes,
} from "react";
import { Field } from "./Field";
import { SelectInput } from "./SelectInput";
import { LongChoiceList } from "./LongChoiceList";
import { useLongSelect } from "./useLongSelect";
import { valueChange } from "./valueChange";

// A row with an id and a name (a class, a subject…) or a plain text, offered as one option.
export type Choice = string | { id: number | string; name: string };

export type ChoiceOptionsProps<T> = {
  choices: readonly T[];
  // The first option, of value "", such as "Sélectionner…"; none when left out.
  placeholder?: ReactNode;
  choiceValue?: (choice: T) => string | number;
  choiceLabel?: (choice: T) => ReactNode;
  choiceKey?: (choice: T) => Key;
  // Choices shown but not to be picked.
  choiceDisabled?: (choice: T) => boolean;
};

function plainValue(choice: unknown): string | number {
  if (typeof choice === "string" || typeof choice === "number") return choice;
  return (choice as { id: number | string }).id;
}

function plainLabel(choice: unknown): ReactNode {
  if (typeof choice === "string" || typeof choice === "number") return choice;
  return (choice as { name: string }).name;
}

// The options of a select fed by a list of rows or texts.
export function ChoiceOptions<T>({
  choices,
  placeholder,
  choiceValue = plainValue,
  choiceLabel = plainLabel,
  choiceKey = choiceValue,
  choiceDisabled,
}: ChoiceOptionsProps<T>) {
  return (
    <>
      {placeholder !== undefined ? <option value="">{placeholder}</option> : null}
      {choices.map((choice) => (
        <option key={choiceKey(choice)} value={choiceValue(choice)} disabled={choiceDisabled?.(choice)}>
          {choiceLabel(choice)}
        </option>
      ))}
    </>
  );
}

export type SelectFieldProps<T> = Omit<SelectHTMLAttributes<HTMLSelectElement>, "placeholder"> &
  Partial<ChoiceOptionsProps<T>> & {
    label: ReactNode;
    hint?: ReactNode;
    fieldClassName?: string;
    onValue?: (value: string) => void;
  };

// A list this long is never put in the select: the select holds its chosen option, and a press
// opens the list drawn by the page (`useLongSelect`).
export const longChoiceList = 200;

const isText = (label: unknown): label is string | number => typeof label === "string" || typeof label === "number";

// A labelled select: a class or subject picker when fed with `choices`; `children` add options
// after them.
export function SelectField<T = Choice>({
  label,
  hint,
  fieldClassName,
  onValue,
  onChange,
  required,
  choices,
  placeholder,
  choiceValue = plainValue,
  choiceLabel = plainLabel,
  choiceKey,
  choiceDisabled,
  children,
  ...select
}: SelectFieldProps<T>) {
  const all = choices ?? [];
  const ref = useRef<HTMLSelectElement>(null);
  // (A select without a value of its own keeps every option: which one it shows is its own. A
  // list with options of its own or labels other than texts is drawn by React.)
  const long =
    all.length >= longChoiceList &&
    (typeof select.value === "string" || typeof select.value === "number") &&
    children === undefined &&
    (placeholder === undefined || typeof placeholder === "string") &&
    isText(choiceLabel(all[0]));
  const longSelect = useLongSelect(ref, long, {
    choices: all,
    placeholder: placeholder as string | undefined,
    value: select.value as string | number,
    choiceValue,
    choiceLabel: choiceLabel as (choice: T) => string | number,
    choiceDisabled,
  });
  return (
    <Field label={label} hint={hint} required={required} className={fieldClassName}>
      <SelectInput
        {...select}
        ref={ref}
        required={required}
        onChange={valueChange(onChange, onValue)}
        {...(long
          ? {
              "aria-expanded": longSelect.expanded,
              "aria-controls": longSelect.expanded ? longSelect.listId : undefined,
              onMouseDown: (event: MouseEvent<HTMLSelectElement>) => {
                longSelect.onMouseDown(event);
                select.onMouseDown?.(event);
              },
              onKeyDown: (event: KeyboardEvent<HTMLSelectElement>) => {
                longSelect.onKeyDown(event);
                select.onKeyDown?.(event);
              },
              onBlur: (event: FocusEvent<HTMLSelectElement>) => {
                longSelect.onBlur();
                select.onBlur?.(event);
              },
            }
          : {})}
      >
        {long ? null : (
          <>
            <ChoiceOptions
              choices={all}
              placeholder={placeholder}
              choiceValue={choiceValue}
              choiceLabel={choiceLabel}
              choiceKey={choiceKey}
              choiceDisabled={choiceDisabled}
            />
            {children}
          </>
        )}
      </SelectInput>
      {longSelect.list ? <LongChoiceList anchor={ref} {...longSelect.list} /> : null}
    </Field>
  );
}

export type PickerProps<T> = Omit<SelectFieldProps<T>, "label"> & { label?: ReactNode };

// The year's classes to choose from, "Sélectionner…" first.
export function ClassPicker<T = Choice>({ label = "Classe", placeholder = "Sélectionner…", ...props }: PickerProps<T>) {
  return <SelectField<T> label={label} placeholder={placeholder} {...props} />;
}

// The subjects taught in the chosen class, "Sélectionner…" first.
export function SubjectPicker<T = Choice>({
  label = "Matière de la classe",
  placeholder = "Sélectionner…",
  ...props
}: PickerProps<T>) {
  return <SelectField<T> label={label} placeholder={placeholder} {...props} />;
}
