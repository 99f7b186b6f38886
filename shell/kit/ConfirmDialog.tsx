import { TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "./Button";
import { Modal } from "./Modal";
import { useBusy } from "./useBusy";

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
  const { busy, run } = useBusy();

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
        <Button type="button" variant={danger ? "danger" : "primary"} disabled={busy} onClick={() => void run(onConfirm)}>
          {confirmText}
        </Button>
      </div>
    </Modal>
  );
}
