import { Badge, formatAriary, formatDate } from "../../../shell/kit";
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

export function receiptsTotal(receipts: ReceiptSummary[]): number {
  return receipts.reduce((sum, receipt) => sum + Number(receipt.amount || 0), 0);
}

export function ReceiptsTable({ receipts }: { receipts: ReceiptSummary[] }) {
  return (
    <div className="table-wrap receipts-table">
      <table>
        <thead>
          <tr>
            <th>Reçu</th>
            <th>Date</th>
            <th>Élève</th>
            <th>Classe</th>
            <th>Frais payés</th>
            <th>Mode</th>
            <th>Montant total</th>
          </tr>
        </thead>
        <tbody>
          {receipts.map((receipt) => (
            <tr key={receipt.receipt_key}>
              <td>
                <code>{receipt.receipt_number}</code>
              </td>
              <td>{formatDate(receipt.payment_date)}</td>
              <td>
                <strong>{receipt.student}</strong>
              </td>
              <td>
                <Badge tone="blue">{receipt.class_name}</Badge>
              </td>
              <td>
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
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={6}>Total affiché</td>
            <td>
              <strong>{formatAriary(receiptsTotal(receipts))}</strong>
            </td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
