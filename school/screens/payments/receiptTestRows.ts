import { act } from "@testing-library/react";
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

type Poster = { postMessage: (message: string) => Promise<string> };

// Holds the answers of the whole year's receipts, not those of its newest, until the returned
// function is called (after installFakeHost). Each is read when asked (before a payment recorded
// meanwhile, say) and handed over only then.
export function holdWholeYear(): () => void {
  const handler = (window as unknown as { webkit: { messageHandlers: { tavelune: Poster } } }).webkit.messageHandlers.tavelune;
  const post = handler.postMessage;
  let release = () => {};
  const released = new Promise<void>((ok) => (release = ok));
  handler.postMessage = async (message: string) => {
    const { name, args } = JSON.parse(message) as { name: string; args: Record<string, unknown> };
    const answer = post(message);
    // A refusal is the caller's to handle once handed over.
    answer.catch(() => undefined);
    if (name === "payments.receipts" && args.newest === undefined) await released;
    return answer;
  };
  return () => act(() => release());
}
