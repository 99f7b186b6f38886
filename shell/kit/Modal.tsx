import { X } from "lucide-react";
import { useEffect, useRef, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";

// The controls a user types in or picks from; buttons are not fields. A field marked
// `data-no-first-focus` is passed over.
const fieldSelector =
  ".modal-body :is(input:not([type=hidden], [type=file], [type=button], [type=submit], [type=reset]), select, textarea):not(:disabled, [data-no-first-focus])";

export type ModalProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  wide?: boolean;
  children?: ReactNode;
};

// Closes only through its close button or a mouse-down on the backdrop itself: a press that
// starts inside the panel (a text selection dragged outside, say) never closes it, nor does a key.
// On opening it puts the focus on its first field (one that took it itself, by `autoFocus`, keeps
// it), or on the panel when it has none, so that keys no longer reach the button behind it.
// Drawn at the end of the document's body, outside the application's root, so that the root can be
// blurred under it (see .modal-backdrop in components.css).
export function Modal({ title, subtitle, onClose, wide = false, children }: ModalProps) {
  const panel = useRef<HTMLElement>(null);
  useEffect(() => {
    const element = panel.current;
    if (!element || element.contains(document.activeElement)) return;
    const field = [...element.querySelectorAll<HTMLElement>(fieldSelector)].find((candidate) => !candidate.closest("[hidden]"));
    (field ?? element).focus();
  }, []);
  const closeOnBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  return createPortal(
    <div className="modal-backdrop" onMouseDown={closeOnBackdrop}>
      <section ref={panel} className={wide ? "modal wide" : "modal"} role="dialog" aria-modal="true" tabIndex={-1}>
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
