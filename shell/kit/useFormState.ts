import { useCallback, useState } from "react";

type TextKey<T> = { [K in keyof T]: T[K] extends string ? K : never }[keyof T] & string;

export type FormState<T> = {
  values: T;
  setValues: (next: T | ((current: T) => T)) => void;
  // A setter for one field, for controls that hand over their new value.
  setField: <K extends keyof T>(key: K) => (value: T[K]) => void;
  // The name, value and change handler of a text field, to spread on TextField or SelectField.
  bind: (key: TextKey<T>) => { name: string; value: string; onValue: (value: string) => void };
};

export type TextBinder<T> = FormState<T>["bind"];

// Binds the text fields of a record held elsewhere: each change hands over the key and the new text.
export function textBinder<T extends object>(values: T, change: (key: TextKey<T>, value: string) => void): TextBinder<T> {
  return (key) => ({ name: key, value: values[key] as string, onValue: (value: string) => change(key, value) });
}

export function useFormState<T extends object>(initial: T | (() => T)): FormState<T> {
  const [values, setValues] = useState<T>(initial);
  const setField = useCallback(
    <K extends keyof T>(key: K) =>
      (value: T[K]) =>
        setValues((current) => ({ ...current, [key]: value })),
    [],
  );
  const bind = textBinder(values, (key, value) => setField(key)(value as T[typeof key]));
  return { values, setValues, setField, bind };
}
