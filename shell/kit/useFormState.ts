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

export function useFormState<T extends object>(initial: T | (() => T)): FormState<T> {
  const [values, setValues] = useState<T>(initial);
  const setField = useCallback(
    <K extends keyof T>(key: K) =>
      (value: T[K]) =>
        setValues((current) => ({ ...current, [key]: value })),
    [],
  );
  const bind = (key: TextKey<T>) => ({
    name: key,
    value: values[key] as string,
    onValue: setField(key) as (value: string) => void,
  });
  return { values, setValues, setField, bind };
}
