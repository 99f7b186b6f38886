import type { ReceiptSummary } from "./paymentTypes";

// The year's receipts come newest first: by the date of their newest line, then by that line's
// id, both descending, as the database sorts them (an empty date last, a number before any text).
function dateRank(date: unknown): number {
  if (date === null || date === undefined) return 0;
  return typeof date === "number" ? 1 : 2;
}

function comesBefore(a: ReceiptSummary, b: ReceiptSummary): boolean {
  const rankA = dateRank(a.payment_date);
  const rankB = dateRank(b.payment_date);
  if (rankA !== rankB) return rankA > rankB;
  if (a.payment_date !== b.payment_date) return a.payment_date > b.payment_date;
  return a.id > b.id;
}

// The receipts as a full reload would answer them once `recorded` is saved: a new receipt adds
// no line to another, so the others keep their summaries and their order, and the new one takes
// its place by date. Null when the list already holds that receipt (the caller reloads it all).
export function withRecordedReceipt(receipts: ReceiptSummary[], recorded: ReceiptSummary): ReceiptSummary[] | null {
  if (receipts.some((row) => row.receipt_key === recorded.receipt_key)) return null;
  const at = receipts.findIndex((row) => comesBefore(recorded, row));
  const place = at < 0 ? receipts.length : at;
  return [...receipts.slice(0, place), recorded, ...receipts.slice(place)];
}
