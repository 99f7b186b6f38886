import { useCallback, useRef, useState } from "react";
import { invokeHost, useQuery } from "../../../shell/kit";
import type { ReceiptSummary } from "./paymentTypes";
import { withRecordedReceipt } from "./recordedReceipt";

export type Receipts = {
  rows: ReceiptSummary[];
  loading: boolean;
  // After a payment is recorded and before the screen's refresh: reads that receipt alone and
  // puts it in its place, so that the refresh that follows need not load the whole year again.
  addRecorded: (receiptKey: string) => Promise<void>;
};

// The year's receipts, newest first. A screen refresh loads them all again, except the refresh
// that follows a receipt recorded here, whose one new receipt is read by itself.
export function useReceipts(yearId: number, refreshKey: number, enabled: boolean): Receipts {
  // The refresh that a recorded receipt stands for; the newest refresh the rows stand for; and the
  // refresh the list was last loaded for. A refresh is judged once, when it comes: a skipped one
  // stays covered after the next receipt recorded names the refresh after it.
  const skipped = useRef<number | null>(null);
  const covered = useRef(refreshKey);
  const loadedFor = useRef(refreshKey);
  if (refreshKey !== covered.current) {
    covered.current = refreshKey;
    if (refreshKey !== skipped.current) loadedFor.current = refreshKey;
  }

  const query = useQuery<ReceiptSummary>("payments.receipts", { yearId }, [loadedFor.current], enabled);
  // Receipts recorded since the last full load, over the rows of that load.
  const [added, setAdded] = useState<{ base: ReceiptSummary[]; rows: ReceiptSummary[] } | null>(null);
  const rows = added && added.base === query.rows ? added.rows : query.rows;
  const current = useRef({ query, rows, refreshKey });
  current.current = { query, rows, refreshKey };

  const addRecorded = useCallback(
    async (receiptKey: string) => {
      const { query: before, refreshKey: key } = current.current;
      // A load already on its way may or may not have the receipt: the refresh loads it all.
      if (before.loading) return;
      skipped.current = key + 1;
      try {
        const found = await invokeHost<ReceiptSummary[]>("payments.receipt", { yearId, receiptKey });
        const { query: now, rows: shown } = current.current;
        const merged = Array.isArray(found) && found.length === 1 ? withRecordedReceipt(shown, found[0]) : null;
        if (now.rows !== before.rows || now.loading || !merged) throw new Error("reload");
        setAdded({ base: now.rows, rows: merged });
      } catch {
        // Read after the receipt was written, the whole year covers the skipped refresh too.
        await current.current.query.reload();
      }
    },
    [yearId],
  );

  return { rows, loading: query.loading, addRecorded };
}
