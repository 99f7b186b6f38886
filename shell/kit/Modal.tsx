import { X } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { createPortal } from "react-dom";

export type ModalProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  wide?: boolean;
  children?: ReactNode;
};

// Closes only through its close button or a mouse-down on the backdrop itself: a press that
// starts inside the panel (a text selection dragged outside, say) never closes it, nor does a key.
// Drawn at the end of the document's body, outside the application's root, so that the root can be
// blurred under it (see .modal-backdrop in components.css).
export function Modal({ title, subtitle, onClose, wide = false, children }: ModalProps) {
  const closeOnBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  return createPortal(
    <div className="modal-backdrop" onMouseDown={closeOnBackdrop}>
      <section className={wide ? "modal wide" : "modal"} role="dialog" aria-modal="true">
        <header>
          <div>
            <h2>{title}</h2>
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          <button type="button" className="icon-button" aria-label="Fermer" onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </header>
        <div className="modal-body">{children}</div>
      </section>
    </div>,
    document.body,
  );
}
