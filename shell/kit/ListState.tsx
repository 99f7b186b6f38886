import type { ReactNode } from "react";
import { EmptyState } from "./EmptyState";
import { Loading } from "./Loading";

export type ListStateProps = {
  loading: boolean;
  empty: boolean;
  emptyTitle?: ReactNode;
  emptyText?: ReactNode;
  children?: ReactNode;
};

// The spinner while a list loads, its empty state when nothing is left, else the list itself.
export function ListState({ loading, empty, emptyTitle, emptyText, children }: ListStateProps) {
  if (loading) return <Loading />;
  if (empty) return <EmptyState title={emptyTitle} text={emptyText} />;
  return <>{children}</>;
}
