// French number, money and date texts shown on every screen. The C++ side (school/shared/formatting.cpp)
// writes numbers by the same rule; both read tests/cases/numbers.json in their tests.

// A number as the screens receive it: a numeric text converts, an empty text is 0, anything that
// does not convert (a missing value, a text that is not a number, an infinite value) counts as 0.
export function toNumberOrZero(value: unknown): number {
  let number: number;
  if (typeof value === "number") number = value;
  else if (typeof value === "string" || typeof value === "boolean" || typeof value === "bigint") number = Number(value);
  else number = 0;
  return Number.isFinite(number) ? number : 0;
}

// The value's shortest round-trip decimal digits, rounded half away from zero to `maxDecimals`
// decimals: rounding the digits rather than the binary value makes 1.005 give 1,01 as it reads.
function roundedParts(magnitude: number, maxDecimals: number): { whole: string; fraction: string } {
  const [mantissa, exponentText] = magnitude.toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const pointAt = Number(exponentText) + 1; // digits before the decimal point
  let whole: string;
  let fraction: string;
  if (pointAt <= 0) {
    whole = "0";
    fraction = "0".repeat(-pointAt) + digits;
  } else if (pointAt >= digits.length) {
    whole = digits + "0".repeat(pointAt - digits.length);
    fraction = "";
  } else {
    whole = digits.slice(0, pointAt);
    fraction = digits.slice(pointAt);
  }
  if (fraction.length > maxDecimals) {
    const roundUp = fraction.charCodeAt(maxDecimals) >= 53; // "5" or more
    fraction = fraction.slice(0, maxDecimals);
    if (roundUp) {
      const carried = incrementDigits(whole + fraction);
      whole = carried.slice(0, carried.length - fraction.length);
      fraction = carried.slice(carried.length - fraction.length);
    }
  }
  return { whole, fraction: fraction.replace(/0+$/, "") };
}

function incrementDigits(digits: string): string {
  const out = digits.split("");
  for (let i = out.length - 1; i >= 0; i--) {
    if (out[i] !== "9") {
      out[i] = String.fromCharCode(out[i].charCodeAt(0) + 1);
      return out.join("");
    }
    out[i] = "0";
  }
  return "1" + out.join("");
}

function groupThousands(whole: string): string {
  let grouped = "";
  for (let end = whole.length; end > 0; end -= 3) {
    const chunk = whole.slice(Math.max(0, end - 3), end);
    grouped = grouped ? chunk + "." + grouped : chunk;
  }
  return grouped;
}

// French digits: "." between thousands, "," before at most `maxDecimals` decimals, trailing zeros
// dropped, "-" before a negative number. A negative value that rounds to zero shows "0", not "-0".
export function formatNumber(value: unknown, maxDecimals = 2): string {
  const number = toNumberOrZero(value);
  const decimals = Math.max(0, Math.min(20, Math.trunc(toNumberOrZero(maxDecimals))));
  const { whole, fraction } = roundedParts(Math.abs(number), decimals);
  const isZero = /^0*$/.test(whole) && fraction === "";
  const sign = number < 0 && !isZero ? "-" : "";
  return sign + groupThousands(whole) + (fraction ? "," + fraction : "");
}

export function formatAriary(value: unknown): string {
  return formatNumber(value) + " Ar";
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

// The day written in the ISO text, as day/month/year. It is read from the text itself, never
// through a clock or a time zone, so no machine setting can move it to another day.
// A text that is not a date is shown as it stands.
export function formatDate(isoDate: string | null | undefined): string {
  if (isoDate === null || isoDate === undefined || isoDate === "") return "—";
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(isoDate);
  if (!match) return isoDate;
  const [, yearText, monthText, dayText] = match;
  const year = Number(yearText);
  const month = Number(monthText);
  const day = Number(dayText);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return isoDate;
  return `${dayText}/${monthText}/${yearText}`;
}
