import { TriangleAlert } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { Button } from "./Button";
import { Modal } from "./Modal";

export type ConfirmDialogProps = {
  title: ReactNode;
  message: ReactNode;
  confirmText?: ReactNode;
  danger?: boolean;
  onConfirm: () => unknown;
  onClose: () => void;
};

// Never closes itself: the caller closes it from its confirm handler. While the promise returned
// by `onConfirm` is pending the confirm button is disabled, so a double click runs the action once.
// A failing handler leaves the dialog open; reporting the failure is the handler's own business.
export function ConfirmDialog({
  title,
  message,
  confirmText = "Confirmer",
  danger = false,
  onConfirm,
  onClose,
}: ConfirmDialogProps) {
  const [pending, setPending] = useState(false);
  const running = useRef(false);

  const confirm = async () => {
    if (running.current) return;
    running.current = true;
    setPending(true);
    try {
      await onConfirm();
    } catch {
      // The handler reports its own failures; the dialog just stays open.
    } finally {
      running.current = false;
      setPending(false);
    }
  };

  return (
    <Modal title={title} onClose={onClose}>
      <div className={danger ? "confirm-box danger" : "confirm-box"}>
        <TriangleAlert aria-hidden="true" />
        <p>{message}</p>
      </div>
      <div className="form-actions">
        <Button type="button" variant="ghost" onClick={onClose}>
          Annuler
        </Button>
        <Button type="button" variant={danger ? "danger" : "primary"} disabled={pending} onClick={() => void confirm()}>
          {confirmText}
        </Button>
      </div>
    </Modal>
  );
}
