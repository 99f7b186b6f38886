import { describe, expect, it } from "vitest";
import type { ReceiptSummary } from "./paymentTypes";
import { receiptSummary as summary } from "./receiptTestRows";
import { withRecordedReceipt } from "./recordedReceipt";

const keys = (rows: ReceiptSummary[] | null) => rows?.map((row) => row.receipt_key) ?? null;

// What a full reload answers: every receipt by the date of its newest line, then its id, both
// descending, the receipts without a date last.
function fullReload(rows: ReceiptSummary[]): ReceiptSummary[] {
  return [...rows].sort((a, b) => {
    if ((a.payment_date === null) !== (b.payment_date === null)) return a.payment_date === null ? 1 : -1;
    if (a.payment_date !== b.payment_date) return a.payment_date < b.payment_date ? 1 : -1;
    return b.id - a.id;
  });
}

const year = fullReload([
  summary(40, "2025-11-04"),
  summary(35, "2025-11-04"),
  summary(38, "2025-10-01"),
  summary(20, "2025-09-15"),
  summary(3, null, "LEGACY-3"),
]);

describe("withRecordedReceipt", () => {
  it.each([
    ["a later date goes first", "2025-12-01", ["b-50", "b-40", "b-35", "b-38", "b-20", "LEGACY-3"]],
    ["the same date as the newest goes before it (its lines are newer)", "2025-11-04", ["b-50", "b-40", "b-35", "b-38", "b-20", "LEGACY-3"]],
    ["a date between goes between", "2025-10-01", ["b-40", "b-35", "b-50", "b-38", "b-20", "LEGACY-3"]],
    ["an older date goes before the receipts without a date", "2024-01-01", ["b-40", "b-35", "b-38", "b-20", "b-50", "LEGACY-3"]],
  ])("%s", (_, date, expected) => {
    const recorded = summary(50, date);
    const merged = withRecordedReceipt(year, recorded);
    expect(keys(merged)).toEqual(expected);
    expect(merged).toEqual(fullReload([...year, recorded]));
    // The others are the very same rows.
    expect(merged?.filter((row) => row !== recorded).every((row, index) => row === year[index])).toBe(true);
  });

  it("puts the receipt alone in an empty year, and gives way to a reload for a receipt already listed", () => {
    expect(keys(withRecordedReceipt([], summary(1, "2025-10-01")))).toEqual(["b-1"]);
    expect(withRecordedReceipt(year, summary(51, "2025-10-01", "b-20"))).toBeNull();
  });

  it("matches a full reload on a generated year, receipt after receipt", () => {
    let seed = 7;
    const random = (count: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % count;
    };
    const dateOf = () => "2025-" + String(9 + random(4)).padStart(2, "0") + "-" + String(1 + random(28)).padStart(2, "0");
    let all: ReceiptSummary[] = [];
    let shown: ReceiptSummary[] = [];
    for (let id = 1; id <= 400; id++) {
      // New receipts always have the highest line ids; one in twenty has no date.
      const recorded = summary(id, random(20) === 0 ? null : dateOf());
      all = [...all, recorded];
      shown = withRecordedReceipt(shown, recorded) ?? [];
      expect(keys(shown)).toEqual(keys(fullReload(all)));
    }
  });
});
