import { Check, TriangleAlert, X } from "lucide-react";
import { createPortal } from "react-dom";

export type ToastType = "success" | "error";

export type ToastMessage = { message: string; type?: ToastType };

export type ToastProps = { toast: ToastMessage | null | undefined; onClose: () => void };

// Shows the current message; the application root owns its timer. Drawn outside the root, as the
// dialogs are, so that it stays sharp and above them while a dialog blurs the root.
export function Toast({ toast, onClose }: ToastProps) {
  if (!toast) return null;
  const type = toast.type ?? "success";
  const Icon = type === "error" ? TriangleAlert : Check;
  return createPortal(
    <div className={"toast " + type} role={type === "error" ? "alert" : "status"}>
      <Icon size={19} aria-hidden="true" />
      <span>{toast.message}</span>
      <button type="button" aria-label="Fermer" onClick={onClose}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>,
    document.body,
  );
}
