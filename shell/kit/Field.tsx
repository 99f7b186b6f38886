import type { ReactNode } from "react";

export type FieldProps = {
  label: ReactNode;
  hint?: ReactNode;
  required?: boolean;
  className?: string;
  children?: ReactNode;
};

// A labelled control. The star only marks the field: the control's own `required` attribute
// drives the browser's validation.
export function Field({ label, hint, required, className = "", children }: FieldProps) {
  return (
    <label className={"field " + className}>
      <span>
        {label} {required ? <b>*</b> : null}
      </span>
      {children}
      {hint ? <small>{hint}</small> : null}
    </label>
  );
}

export type FieldGroupProps = FieldProps;

// A field made of several controls: a labelled group, since a label may hold only one control.
export function FieldGroup({ label, hint, required, className = "", children }: FieldGroupProps) {
  return (
    <div className={"field " + className} role="group" aria-label={typeof label === "string" ? label : undefined}>
      <span>
        {label} {required ? <b>*</b> : null}
      </span>
      {children}
      {hint ? <small>{hint}</small> : null}
    </div>
  );
}
