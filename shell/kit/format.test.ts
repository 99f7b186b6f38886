import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { formatAriary, formatDate, formatNumber } from "./format";

type NumberCase = { value: unknown; expected: string; maxDecimals?: number };

// One table for both sides: the C++ formatter (school/shared/formatting_test.cpp) reads it too.
const cases: NumberCase[] = JSON.parse(
  readFileSync(resolve(__dirname, "../../tests/cases/numbers.json"), "utf-8"),
).formatNumber;

describe("formatNumber", () => {
  it("has a shared table of cases", () => {
    expect(cases.length).toBeGreaterThan(40);
  });

  it.each(cases)("formats $value", ({ value, expected, maxDecimals }) => {
    if (maxDecimals !== undefined) {
      expect(formatNumber(value, maxDecimals)).toBe(expected);
      return;
    }
    expect(formatNumber(value)).toBe(expected);
    expect(formatAriary(value)).toBe(expected + " Ar");
  });

  it("treats a missing value as 0", () => {
    expect(formatNumber(undefined)).toBe("0");
    expect(formatAriary(Number.NaN)).toBe("0 Ar");
  });

  // The French convention of the platform, with its group separators turned into ".", must agree
  // with ours on every number except a negative one rounding to zero (it writes "-0", we write "0").
  it("agrees with the fr-FR convention on many numbers", () => {
    const french = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 2 });
    let seed = 20260301;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let i = 0; i < 4000; i++) {
      const scale = 10 ** Math.floor(random() * 16 - 4);
      const value = (random() - 0.5) * scale;
      const rounded = Math.round(value * 100) / 100;
      const sample = i % 2 === 0 ? value : rounded + (i % 4 === 1 ? 0.005 : 0);
      const reference = french.format(sample).replace(/\s/g, ".");
      if (reference === "-0") continue;
      expect(formatNumber(sample), String(sample)).toBe(reference);
    }
  });
});

describe("formatDate", () => {
  it.each([
    ["2026-03-01", "01/03/2026"],
    ["2025-12-31", "31/12/2025"],
    ["2024-02-29", "29/02/2024"],
    ["2026-03-01T00:00:00Z", "01/03/2026"],
  ])("writes %s as %s", (iso, expected) => {
    expect(formatDate(iso)).toBe(expected);
  });

  it("shows a dash for an empty value", () => {
    expect(formatDate("")).toBe("—");
    expect(formatDate(null)).toBe("—");
    expect(formatDate(undefined)).toBe("—");
  });

  it("shows a text that is not a date as it stands", () => {
    expect(formatDate("bientôt")).toBe("bientôt");
    expect(formatDate("2023-02-29")).toBe("2023-02-29");
  });

  it("never moves the day whatever the time zone", () => {
    const saved = process.env.TZ;
    try {
      for (const zone of ["Pacific/Kiritimati", "Pacific/Pago_Pago", "Indian/Antananarivo", "America/St_Johns", "UTC"]) {
        process.env.TZ = zone;
        expect(formatDate("2026-03-01"), zone).toBe("01/03/2026");
        expect(formatDate("2026-01-01"), zone).toBe("01/01/2026");
      }
    } finally {
      process.env.TZ = saved;
    }
  });
});
