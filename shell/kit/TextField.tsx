import type { ChangeEvent, InputHTMLAttributes, ReactNode, TextareaHTMLAttributes } from "react";
import { Field } from "./Field";
import { TextInput } from "./TextInput";

export type TextFieldProps = InputHTMLAttributes<HTMLInputElement> & {
  label: ReactNode;
  hint?: ReactNode;
  fieldClassName?: string;
  // Receives the plain text; `onChange` still gets the event when both are given.
  onValue?: (text: string) => void;
};

// A labelled input: the field's star and the input's `required` follow the same flag.
export function TextField({ label, hint, fieldClassName, onValue, onChange, required, ...input }: TextFieldProps) {
  const change = (event: ChangeEvent<HTMLInputElement>) => {
    onChange?.(event);
    onValue?.(event.target.value);
  };
  return (
    <Field label={label} hint={hint} required={required} className={fieldClassName}>
      <TextInput {...input} required={required} onChange={change} />
    </Field>
  );
}

export type TextAreaFieldProps = TextareaHTMLAttributes<HTMLTextAreaElement> & {
  label: ReactNode;
  hint?: ReactNode;
  fieldClassName?: string;
  onValue?: (text: string) => void;
};

// A labelled text area, like TextField.
export function TextAreaField({ label, hint, fieldClassName, onValue, onChange, required, ...area }: TextAreaFieldProps) {
  const change = (event: ChangeEvent<HTMLTextAreaElement>) => {
    onChange?.(event);
    onValue?.(event.target.value);
  };
  return (
    <Field label={label} hint={hint} required={required} className={fieldClassName}>
      <textarea {...area} required={required} onChange={change} />
    </Field>
  );
}
