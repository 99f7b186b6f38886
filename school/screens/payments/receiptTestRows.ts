import type { ReceiptSummary } from "./paymentTypes";

// One receipt of the year's list, for page tests: one line of 1.000 Ar paid in cash.
export const receiptSummary = (id: number, payment_date: string | null, receipt_key = "b-" + id): ReceiptSummary => ({
  id,
  receipt_key,
  receipt_number: "REC-" + id,
  payment_date: payment_date as string,
  student: "Rakoto Hery",
  class_name: "6e A",
  method: "Espèces",
  mobile_operator: null,
  reference: null,
  categories: ["Écolage"],
  amount: 1000,
});
