import type { ReactNode } from "react";
import { DataTable, type DataTableProps } from "./DataTable";
import { ListState } from "./ListState";
import { SearchCard, type SearchCardProps } from "./SearchCard";

export type SearchTableProps = Omit<DataTableProps, "children"> & {
  search: SearchCardProps;
  loading: boolean;
  // How many rows the search left; the table gives way to the empty state at none.
  shown: number;
  emptyTitle?: ReactNode;
  emptyText?: ReactNode;
  rows?: ReactNode;
};

// A searched list: the search card, then the spinner, the empty state or the table.
export function SearchTable({ search, loading, shown, emptyTitle, emptyText, rows, ...table }: SearchTableProps) {
  return (
    <>
      <SearchCard {...search} />
      <ListState loading={loading} empty={shown === 0} emptyTitle={emptyTitle} emptyText={emptyText}>
        <DataTable {...table}>{rows}</DataTable>
      </ListState>
    </>
  );
}
