import { useEffect, useMemo, useRef } from "react";
import { Badge, DataTable, formatAriary, formatDate, useRowWindow } from "../../../shell/kit";
import type { ReceiptSummary } from "./paymentTypes";

// The text a receipt is searched by: number, pupil, class, labels and reference; the method and
// the operator are not part of it.
export function receiptSearchText(receipt: ReceiptSummary): string {
  return [receipt.receipt_number, receipt.student, receipt.class_name, receipt.categories.join(" "), receipt.reference]
    .map((part) => part ?? "")
    .join(" ")
    .toLowerCase();
}

export function matchingReceipts(receipts: ReceiptSummary[], search: string): ReceiptSummary[] {
  const wanted = search.toLowerCase();
  return receipts.filter((receipt) => receiptSearchText(receipt).includes(wanted));
}

// The same, with each receipt's search text made once per load rather than at every key. A year's
// texts take a while to make: they are made in the task after the loaded list is drawn (or at the
// first key typed before that), not before the list can be drawn.
export function useMatchingReceipts(receipts: ReceiptSummary[], search: string): ReceiptSummary[] {
  const made = useRef<{ receipts: ReceiptSummary[]; texts: string[] } | null>(null);
  const textsOf = (list: ReceiptSummary[]) => {
    if (made.current?.receipts !== list) made.current = { receipts: list, texts: list.map(receiptSearchText) };
    return made.current.texts;
  };
  useEffect(() => {
    const soon = setTimeout(() => textsOf(receipts), 0);
    return () => clearTimeout(soon);
  }, [receipts]);
  return useMemo(() => {
    if (search === "") return receipts;
    const texts = textsOf(receipts);
    const wanted = search.toLowerCase();
    return receipts.filter((_, index) => texts[index].includes(wanted));
    // textsOf reads only the cache kept for `receipts`.
  }, [receipts, search]);
}

export function receiptsTotal(receipts: ReceiptSummary[]): number {
  return receipts.reduce((sum, receipt) => sum + Number(receipt.amount || 0), 0);
}

// The table draws only the receipts in view and what lies just around them: each row is as high
// as the others (one line of labels, one of small print).
export const receiptRowHeight = 58;

const receiptsHead = ["Reçu", "Date", "Élève", "Classe", "Frais payés", "Mode", "Montant total"];

export type ReceiptsTableProps = {
  receipts: ReceiptSummary[];
  // False while the receipts are only the year's newest: the footer's total then waits for the
  // whole year.
  whole?: boolean;
};

export function ReceiptsTable({ receipts, whole = true }: ReceiptsTableProps) {
  const { ref, onScroll, first, last, before, after } = useRowWindow(receipts.length, receiptRowHeight, receipts);
  const total = useMemo(() => (whole ? receiptsTotal(receipts) : null), [receipts, whole]);

  return (
    <DataTable
      wrapRef={ref}
      onScroll={onScroll}
      wrapClassName="receipts-table"
      head={receiptsHead}
      foot={
        <tr>
          <td colSpan={6}>Total affiché</td>
          <td>
            {total === null ? (
              <span className="receipts-total-pending" aria-busy="true">
                …
              </span>
            ) : (
              <strong>{formatAriary(total)}</strong>
            )}
          </td>
        </tr>
      }
    >
      {first > 0 ? <tr className="receipts-spacer" aria-hidden="true" style={{ height: before }} /> : null}
      {receipts.slice(first, last).map((receipt) => (
        <tr key={receipt.receipt_key} className="receipt-row">
          <td>
            <code>{receipt.receipt_number}</code>
          </td>
          <td>{formatDate(receipt.payment_date)}</td>
          <td className="receipt-student" title={receipt.student ?? undefined}>
            <strong>{receipt.student}</strong>
          </td>
          <td className="receipt-class" title={receipt.class_name ?? undefined}>
            <Badge tone="blue">{receipt.class_name}</Badge>
          </td>
          <td className="receipt-labels" title={receipt.categories.join(" · ")}>
            {receipt.categories.join(" · ")}
            {receipt.reference ? <small>{receipt.reference}</small> : null}
          </td>
          <td>
            {receipt.method}
            {receipt.mobile_operator ? <small>{receipt.mobile_operator}</small> : null}
          </td>
          <td>
            <strong className="positive">{formatAriary(receipt.amount)}</strong>
          </td>
        </tr>
      ))}
      {last < receipts.length ? (
        <tr className="receipts-spacer" aria-hidden="true" style={{ height: after }} />
      ) : null}
    </DataTable>
  );
}
