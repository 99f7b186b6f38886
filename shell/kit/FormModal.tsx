import type { FormEvent, ReactNode } from "react";
import { Button } from "./Button";
import type { IconType } from "./icons";
import { Modal } from "./Modal";
import { useBusy } from "./useBusy";

export type FormModalProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  wide?: boolean;
  onClose: () => void;
  // Reports its own failures; the form stays open unless it closes it.
  onSubmit: () => unknown;
  submitText?: ReactNode;
  busyText?: ReactNode;
  submitIcon?: IconType;
  submitDisabled?: boolean;
  // A form that must be completed: no "Annuler", and the close button does nothing.
  closable?: boolean;
  // The form's own error box, above its fields.
  error?: ReactNode;
  className?: string;
  children?: ReactNode;
};

// A modal holding one form with its "Annuler" / submit footer. While the submit is pending both
// buttons are disabled and the modal does not close, so a save runs once and ends where it began.
export function FormModal({
  title,
  subtitle,
  wide,
  onClose,
  onSubmit,
  submitText = "Enregistrer",
  busyText = "Enregistrement…",
  submitIcon,
  submitDisabled = false,
  closable = true,
  error,
  className = "",
  children,
}: FormModalProps) {
  const { busy, run } = useBusy();
  const close = () => {
    if (closable && !busy) onClose();
  };
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void run(onSubmit);
  };
  return (
    <Modal title={title} subtitle={subtitle} wide={wide} onClose={close}>
      <form className={className ? "form-stack " + className : "form-stack"} onSubmit={submit}>
        {error ? <div className="form-error">{error}</div> : null}
        {children}
        <FormActions
          onCancel={closable ? close : undefined}
          busy={busy}
          submitText={busy ? busyText : submitText}
          submitIcon={submitIcon}
          submitDisabled={submitDisabled}
        />
      </form>
    </Modal>
  );
}

export type FormActionsProps = {
  // Without it there is no "Annuler".
  onCancel?: () => void;
  // Outside a form: the confirm button runs this instead of submitting.
  onConfirm?: () => void;
  busy?: boolean;
  submitText?: ReactNode;
  submitIcon?: IconType;
  submitDisabled?: boolean;
};

// The footer of a form: a ghost "Annuler" and the submit button.
export function FormActions({
  onCancel,
  onConfirm,
  busy = false,
  submitText = "Enregistrer",
  submitIcon,
  submitDisabled = false,
}: FormActionsProps) {
  return (
    <div className="form-actions">
      {onCancel ? (
        <Button type="button" variant="ghost" disabled={busy} onClick={onCancel}>
          Annuler
        </Button>
      ) : null}
      <Button type={onConfirm ? "button" : "submit"} icon={submitIcon} disabled={busy || submitDisabled} onClick={onConfirm}>
        {submitText}
      </Button>
    </div>
  );
}
