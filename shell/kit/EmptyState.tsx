import { Inbox } from "lucide-react";
import type { ReactNode } from "react";

export type EmptyStateProps = { title?: ReactNode; text?: ReactNode };

export function EmptyState({
  title = "Aucune donnée",
  text = "Ajoutez un premier élément pour commencer.",
}: EmptyStateProps) {
  return (
    <div className="empty">
      <Inbox size={34} aria-hidden="true" />
      <strong>{title}</strong>
      <span>{text}</span>
    </div>
  );
}
