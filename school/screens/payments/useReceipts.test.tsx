import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "../years/screenTestSupport";
import type { ReceiptSummary } from "./paymentTypes";
import { holdWholeYear, receiptSummary } from "./receiptTestRows";
import { newestReceiptsCount, useReceipts } from "./useReceipts";

const first = receiptSummary(1, "2025-10-01");
const second = receiptSummary(2, "2025-10-02");
const third = receiptSummary(3, "2025-10-03");

let host: FakeHost;
let stored: ReceiptSummary[];

beforeEach(() => {
  host = installFakeHost();
  stored = [first];
  host.on("payments.receipts", (args) => (typeof args.newest === "number" ? stored.slice(0, args.newest) : stored));
  host.on("payments.receipt", (args) => stored.filter((row) => row.receipt_key === args.receiptKey));
});
afterEach(() => host.uninstall());

function setup() {
  return renderHook(({ refreshKey }: { refreshKey: number }) => useReceipts(1, refreshKey, true), {
    initialProps: { refreshKey: 0 },
  });
}

// The loads of the whole year, apart from the reads of its newest receipts.
const wholeYearLoads = () => host.callsOf("payments.receipts").filter((args) => args.newest === undefined);
const keys = (rows: ReceiptSummary[]) => rows.map((row) => row.receipt_key);

// What the screen does once a receipt is written: the receipt read alone, a render of its own
// (the form closing) before the screen's refresh comes, then the refresh.
async function record(view: ReturnType<typeof setup>, row: ReceiptSummary, refreshKey: number) {
  stored = [row, ...stored];
  let added: Promise<void> = Promise.resolve();
  act(() => {
    added = view.result.current.addRecorded(row.receipt_key);
  });
  view.rerender({ refreshKey: refreshKey - 1 });
  view.rerender({ refreshKey });
  await act(() => added);
}

describe("useReceipts", () => {
  it("reads each receipt recorded alone, one after another, and any other refresh loads the year", async () => {
    const view = setup();
    await waitFor(() => expect(keys(view.result.current.rows)).toEqual(["b-1"]));

    await record(view, second, 1);
    await record(view, third, 2);
    await waitFor(() => expect(keys(view.result.current.rows)).toEqual(["b-3", "b-2", "b-1"]));
    expect(host.callsOf("payments.receipt")).toEqual([
      { yearId: 1, receiptKey: "b-2" },
      { yearId: 1, receiptKey: "b-3" },
    ]);
    expect(wholeYearLoads()).toHaveLength(1);

    view.rerender({ refreshKey: 3 });
    await waitFor(() => expect(wholeYearLoads()).toHaveLength(2));
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    expect(keys(view.result.current.rows)).toEqual(["b-3", "b-2", "b-1"]);
  });

  it("loads the year once when the receipt cannot be read alone", async () => {
    const view = setup();
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    host.fail("payments.receipt", "Base de données occupée.");

    await record(view, second, 1);
    await waitFor(() => expect(keys(view.result.current.rows)).toEqual(["b-2", "b-1"]));
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    expect(wholeYearLoads()).toHaveLength(2);
  });
});

describe("useReceipts' newest receipts", () => {
  it("asks them before the whole year and offers them only while the whole year of the same load is on its way", async () => {
    stored = [third, second, first];
    let release = holdWholeYear();
    const view = setup();
    await waitFor(() => expect(view.result.current.newest).not.toBeNull());
    expect(host.callsOf("payments.receipts")).toEqual([{ yearId: 1, newest: newestReceiptsCount }, { yearId: 1 }]);
    expect(keys(view.result.current.newest ?? [])).toEqual(["b-3", "b-2", "b-1"]);
    expect(view.result.current.loading).toBe(true);
    expect(view.result.current.rows).toEqual([]);

    await release();
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    expect(view.result.current.newest).toBeNull();
    expect(keys(view.result.current.rows)).toEqual(["b-3", "b-2", "b-1"]);

    // Another load: the newest of the load before are not offered for it, nor are those of a
    // read that failed.
    release = holdWholeYear();
    host.fail("payments.receipts", "Base de données occupée.");
    view.rerender({ refreshKey: 1 });
    await waitFor(() => expect(view.result.current.loading).toBe(true));
    expect(view.result.current.newest).toBeNull();
    await release();
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    expect(view.result.current.newest).toBeNull();
    // A failed load keeps the rows of the load before.
    expect(keys(view.result.current.rows)).toEqual(["b-3", "b-2", "b-1"]);
  });
});
