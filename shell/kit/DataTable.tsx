import type { ReactNode, Ref, UIEventHandler } from "react";

export type DataTableProps = {
  // The column heads; an empty last column for the row actions when `actions` is set.
  head: readonly ReactNode[];
  actions?: boolean;
  className?: string;
  embedded?: boolean;
  wrapClassName?: string;
  foot?: ReactNode;
  // The body or the scrolling wrapper, for a table that draws only the rows in view.
  bodyRef?: Ref<HTMLTableSectionElement>;
  wrapRef?: Ref<HTMLDivElement>;
  onScroll?: UIEventHandler<HTMLDivElement>;
  children?: ReactNode;
};

// A table in its scrolling wrapper, with its head row; the body rows are the children.
export function DataTable({
  head,
  actions = false,
  className,
  embedded = false,
  wrapClassName,
  foot,
  bodyRef,
  wrapRef,
  onScroll,
  children,
}: DataTableProps) {
  const wrap = ["table-wrap", embedded ? "embedded" : "", wrapClassName ?? ""].filter(Boolean).join(" ");
  return (
    <div ref={wrapRef} className={wrap} onScroll={onScroll}>
      <table className={className}>
        <thead>
          <tr>
            {head.map((title, index) => (
              <th key={index}>{title}</th>
            ))}
            {actions ? <th aria-label="Actions" /> : null}
          </tr>
        </thead>
        <tbody ref={bodyRef}>{children}</tbody>
        {foot ? <tfoot>{foot}</tfoot> : null}
      </table>
    </div>
  );
}
