import { Pencil, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import type { IconType } from "./icons";
import { useBusy } from "./useBusy";

export type IconActionProps = {
  icon: IconType;
  // The accessible name; the tooltip is the same unless `title` says otherwise.
  label: string;
  title?: string;
  className?: string;
  // An action that returns a promise holds the button until it settles.
  onClick: () => unknown;
};

// A small icon button of a row. It runs its action once at a time, as the forms do: a second click
// while the first action is pending is ignored and the button is disabled meanwhile.
export function IconAction({ icon: Icon, label, title = label, className, onClick }: IconActionProps) {
  const { busy, run } = useBusy();
  return (
    <button
      type="button"
      className={className}
      title={title}
      aria-label={label}
      aria-busy={busy || undefined}
      disabled={busy}
      onClick={() => void run(onClick)}
    >
      <Icon aria-hidden="true" />
    </button>
  );
}

export type RowActionsProps = {
  // Actions that return a promise run once at a time (see IconAction).
  onEdit?: () => unknown;
  onDelete?: () => unknown;
  editLabel?: string;
  deleteLabel?: string;
  children?: ReactNode;
};

// The pencil and the trash at the end of a row, each shown only when it has a handler;
// `children` come after them.
export function RowActions({ onEdit, onDelete, editLabel = "Modifier", deleteLabel = "Supprimer", children }: RowActionsProps) {
  return (
    <div className="row-actions">
      {onEdit ? <IconAction icon={Pencil} label={editLabel} onClick={onEdit} /> : null}
      {onDelete ? <IconAction icon={Trash2} label={deleteLabel} className="danger" onClick={onDelete} /> : null}
      {children}
    </div>
  );
}

export type ActionsCellProps = RowActionsProps & { shown?: boolean };

// The last cell of a table row, empty where the row may not be changed.
export function ActionsCell({ shown = true, ...actions }: ActionsCellProps) {
  return <td className="actions-cell">{shown ? <RowActions {...actions} /> : null}</td>;
}
