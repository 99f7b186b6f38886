import { useCallback, useEffect, useRef, useState } from "react";
import { invokeHost, useQuery } from "../../../shell/kit";
import type { ReceiptSummary } from "./paymentTypes";
import { withRecordedReceipt } from "./recordedReceipt";

// How many of the newest receipts are read ahead of the whole year: enough to fill the table's
// first view and a scroll or two below it.
export const newestReceiptsCount = 40;

export type Receipts = {
  // Every receipt of the year, as the last whole load read it (and those recorded since).
  rows: ReceiptSummary[];
  // The whole year is on its way.
  loading: boolean;
  // Meanwhile, the year's newest receipts once read (the first of the list the load will give),
  // else null. Nothing counted over the year may be counted over them.
  newest: ReceiptSummary[] | null;
  // After a payment is recorded and before the screen's refresh: reads that receipt alone and
  // puts it in its place, so that the refresh that follows need not load the whole year again.
  addRecorded: (receiptKey: string) => Promise<void>;
};

// The year's receipts, newest first. A screen refresh loads them all again, except the refresh
// that follows a receipt recorded here, whose one new receipt is read by itself. Each load first
// asks the newest receipts, which come long before the whole year, then the whole year.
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

  // Asked before the whole year, so that it is not queued behind it.
  const [newest, setNewest] = useState<ReceiptSummary[] | null>(null);
  useEffect(() => {
    setNewest(null);
    if (!enabled) return;
    let current = true;
    invokeHost<ReceiptSummary[]>("payments.receipts", { yearId, newest: newestReceiptsCount }).then(
      (found) => {
        if (current && Array.isArray(found)) setNewest(found);
      },
      // Without them the table waits for the whole year.
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [yearId, loadedFor.current, enabled]);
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
        // Read after the receipt was written, the whole year covers the skipped refresh too; the
        // newest read before it may lack the receipt.
        setNewest(null);
        await current.current.query.reload();
      }
    },
    [yearId],
  );

  return { rows, loading: query.loading, newest: query.loading ? newest : null, addRecorded };
}
