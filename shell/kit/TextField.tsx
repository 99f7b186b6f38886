import type { InputHTMLAttributes, ReactNode, TextareaHTMLAttributes } from "react";
import { Field } from "./Field";
import { TextInput } from "./TextInput";
import { valueChange } from "./valueChange";

type LabelledProps = {
  label: ReactNode;
  hint?: ReactNode;
  fieldClassName?: string;
  // Receives the plain text; `onChange` still gets the event when both are given.
  onValue?: (text: string) => void;
};

export type TextFieldProps = InputHTMLAttributes<HTMLInputElement> & LabelledProps;
export type TextAreaFieldProps = TextareaHTMLAttributes<HTMLTextAreaElement> & LabelledProps;

// A labelled input: the field's star and the input's `required` follow the same flag.
export function TextField({ label, hint, fieldClassName, onValue, onChange, required, ...input }: TextFieldProps) {
  return (
    <Field label={label} hint={hint} required={required} className={fieldClassName}>
      <TextInput {...input} required={required} onChange={valueChange(onChange, onValue)} />
    </Field>
  );
}

// A labelled text area, like TextField.
export function TextAreaField({ label, hint, fieldClassName, onValue, onChange, required, ...area }: TextAreaFieldProps) {
  return (
    <Field label={label} hint={hint} required={required} className={fieldClassName}>
      <textarea {...area} required={required} onChange={valueChange(onChange, onValue)} />
    </Field>
  );
}
