import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../../shell/kit/observerTestSupport";
import type { AcademicYear } from "../../../../shell/page/screenProps";
import { academicYear, installFakeHost, type FakeHost } from "../../years/screenTestSupport";
import { FinanceTrackingPanel } from "./FinanceTrackingPanel";
import type { FinanceFigures } from "./financeTracking";

const open = academicYear(1, "2025–2026", { start_date: "2025-09-01", end_date: "2026-06-30" });
const closed = academicYear(3, "2024–2025", { status: "closed", start_date: "2024-09-01", end_date: "2025-06-30" });

const base: FinanceFigures = {
  director: true,
  from: "2025-09-01",
  to: "2026-06-30",
  reversedPeriod: false,
  monthsOfYear: 10,
  income: 555000,
  target: 1065000,
  paid: 555000,
  remaining: 510000,
  recovery: "52.1 %",
  pupilCount: 2,
  fees: [
    { kind: "fee", id: 4, label: "Écolage", type: "Frais scolaire · 6e A", expected: 400000, collected: 20000, remaining: 380000 },
    { kind: "activity", id: 7, label: "Football", type: "Activité", expected: 5000, collected: 5000, remaining: 0 },
  ],
  months: [
    { month: "2025-09", label: "septembre 2025", income: 50000, expenses: 0, payroll: 0, outgoing: 0, balance: 50000 },
    { month: "2026-01", label: "janvier 2026", income: 5000, expenses: 25000, payroll: 90000, outgoing: 115000, balance: -110000 },
  ],
  pupils: [
    { id: 100, class_id: 10, name: "Rakoto Hery", class_name: "6e A", expected: 435000, paid: 55000, remaining: 380000 },
    { id: 101, class_id: 10, name: "Rabe Soa", class_name: "6e A", expected: 430000, paid: 500000, remaining: 0 },
  ],
  expenses: 25000,
  salaries: 90000,
  spending: 115000,
  balance: -60000,
};

// What a secretary receives: the same without any spending figure.
function secretaryAnswer(): FinanceFigures {
  const { expenses: _e, salaries: _s, spending: _p, balance: _b, ...rest } = base;
  return {
    ...rest,
    director: false,
    months: base.months.map(({ month, label, income }) => ({ month, label, income })),
  };
}

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => host.uninstall());

const texts = (selector: string) => [...document.querySelectorAll(selector)].map((element) => element.textContent);
const rowsOf = (table: string) =>
  [...document.querySelectorAll(table + " tbody tr")].map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent));
const dateField = (label: string) =>
  [...document.querySelectorAll("label.field")]
    .find((field) => field.querySelector("span")?.textContent?.trim() === label)!
    .querySelector("input") as HTMLInputElement;

async function show(
  answer: FinanceFigures | ((args: Record<string, unknown>) => FinanceFigures),
  year: AcademicYear | null = open,
) {
  host.on("financeTracking.summary", (args) => [typeof answer === "function" ? answer(args) : answer]);
  const view = render(<FinanceTrackingPanel year={year} refreshKey={0} />);
  await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return view;
}

describe("FinanceTrackingPanel", () => {
  it("shows the director's tiles, fee rows, monthly movements with spending and each pupil's dues", async () => {
    await show(base);
    expect(host.callsOf("financeTracking.summary")).toEqual([{ yearId: 1, from: "2025-09-01", to: "2026-06-30" }]);
    expect(texts(".stat-card span")).toEqual([
      "Encaissements de la période",
      "Reste annuel estimé",
      "Dépenses + salaires",
      "Solde de la période",
    ]);
    expect(texts(".stat-card strong")).toEqual(["555.000 Ar", "510.000 Ar", "115.000 Ar", "-60.000 Ar"]);
    expect(texts(".stat-card small")).toEqual(["2 élève(s)"]);
    const tones = [...document.querySelectorAll(".stat-card")].map((card) => card.className);
    expect(tones).toEqual(["stat-card green", "stat-card red", "stat-card purple", "stat-card red"]);

    expect(rowsOf(".fee-tracking-table")).toEqual([
      ["ÉcolageFrais scolaire · 6e A", "400.000 Ar", "20.000 Ar", "380.000 Ar"],
      ["FootballActivité", "5.000 Ar", "5.000 Ar", "0 Ar"],
    ]);
    expect(texts(".month-tracking-table th")).toEqual(["Mois", "Entrées", "Sorties", "Solde"]);
    expect(rowsOf(".month-tracking-table")).toEqual([
      ["septembre 2025", "50.000 Ar", "0 Ar", "50.000 Ar"],
      ["janvier 2026", "5.000 Ar", "115.000 Ar", "-110.000 Ar"],
    ]);
    expect(rowsOf(".pupil-dues-table")).toEqual([
      ["Rakoto Hery", "6e A", "435.000 Ar", "55.000 Ar", "380.000 Ar", "À suivre"],
      ["Rabe Soa", "6e A", "430.000 Ar", "500.000 Ar", "0 Ar", "À jour"],
    ]);
    expect([...document.querySelectorAll(".pupil-dues-table .badge")].map((badge) => badge.className)).toEqual([
      "badge blue",
      "badge neutral",
      "badge blue",
      "badge success",
    ]);
    expect(screen.getByText(/Le « reste estimé » est un outil de suivi/)).toHaveClass("notice", "info");
  });

  it("shows a secretary income, target and recovery, and a monthly table of two columns", async () => {
    await show(secretaryAnswer());
    expect(texts(".stat-card span")).toEqual([
      "Encaissements de la période",
      "Reste annuel estimé",
      "Objectif annuel estimé",
      "Recouvrement annuel",
    ]);
    expect(texts(".stat-card strong")).toEqual(["555.000 Ar", "510.000 Ar", "1.065.000 Ar", "52.1 %"]);
    expect(screen.queryByText("Dépenses + salaires")).toBeNull();
    expect(screen.queryByText("Solde de la période")).toBeNull();
    expect(texts(".month-tracking-table th")).toEqual(["Mois", "Entrées"]);
    expect(rowsOf(".month-tracking-table")).toEqual([
      ["septembre 2025", "50.000 Ar"],
      ["janvier 2026", "5.000 Ar"],
    ]);
  });

  it("asks again for each period, warns when Du is after Au and goes back to the whole year", async () => {
    await show((args) => ({
      ...base,
      from: String(args.from),
      to: String(args.to),
      reversedPeriod: args.from !== "" && args.to !== "" && String(args.from) > String(args.to),
      months: String(args.from) > String(args.to) ? [] : base.months,
    }));
    expect(screen.queryByText(/La date de début est après la date de fin/)).toBeNull();

    await userEvent.clear(dateField("Du"));
    await userEvent.type(dateField("Du"), "2026-07-01");
    await waitFor(() =>
      expect(screen.getByText("La date de début est après la date de fin. Corrigez l’une des deux dates.")).toHaveClass(
        "notice",
        "warning",
      ),
    );
    expect(host.callsOf("financeTracking.summary").at(-1)).toEqual({ yearId: 1, from: "2026-07-01", to: "2026-06-30" });
    expect(screen.getByText("Aucun mouvement")).toBeInTheDocument();
    // Figures are still shown beside the warning.
    expect(texts(".stat-card span")).toHaveLength(4);

    await userEvent.click(screen.getByRole("button", { name: "Toute l’année" }));
    expect(dateField("Du")).toHaveValue("2025-09-01");
    expect(dateField("Au")).toHaveValue("2026-06-30");
    await waitFor(() => expect(screen.queryByText(/La date de début est après la date de fin/)).toBeNull());
    expect(host.callsOf("financeTracking.summary").at(-1)).toEqual({ yearId: 1, from: "2025-09-01", to: "2026-06-30" });
  });

  it("keeps its period when the viewed year changes and reloads on refresh", async () => {
    const view = await show(base);
    await userEvent.clear(dateField("Au"));
    await userEvent.type(dateField("Au"), "2025-12-31");
    await waitFor(() => expect(host.callsOf("financeTracking.summary").at(-1)?.to).toBe("2025-12-31"));
    view.rerender(<FinanceTrackingPanel year={closed} refreshKey={1} />);
    await waitFor(() =>
      expect(host.callsOf("financeTracking.summary").at(-1)).toEqual({ yearId: 3, from: "2025-09-01", to: "2025-12-31" }),
    );
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    const calls = host.callsOf("financeTracking.summary").length;
    view.rerender(<FinanceTrackingPanel year={closed} refreshKey={2} />);
    await waitFor(() => expect(host.callsOf("financeTracking.summary")).toHaveLength(calls + 1));
  });

  it("shows the empty states and a cyan remainder without rows, and the year notice without a year", async () => {
    await show(
      { ...base, income: 0, remaining: 0, target: 0, paid: 0, recovery: "0 %", pupilCount: 0, fees: [], months: [], pupils: [], spending: 0, balance: 0 },
      null,
    );
    expect(host.callsOf("financeTracking.summary")).toEqual([{ yearId: 0, from: "", to: "" }]);
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    for (const title of ["Aucun type de frais", "Aucun mouvement", "Aucun élève inscrit"]) {
      expect(screen.getByText(title)).toBeInTheDocument();
    }
    expect(screen.getAllByText("Ajoutez un premier élément pour commencer.")).toHaveLength(3);
    const tones = [...document.querySelectorAll(".stat-card")].map((card) => card.className);
    expect(tones).toEqual(["stat-card green", "stat-card cyan", "stat-card purple", "stat-card cyan"]);
    expect(texts(".stat-card small")).toEqual(["0 élève(s)"]);
  });

  it("draws a school's thousands of pupils by steps, in the answer's order, the next ones as the table's end nears", async () => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    try {
      const pupils = Array.from({ length: 95 }, (_, index) => ({
        id: 1000 + index,
        class_id: 10,
        name: `Élève ${String(index).padStart(3, "0")}`,
        class_name: "6e A",
        expected: 430000,
        paid: index * 1000,
        remaining: 430000 - index * 1000,
      }));
      await show({ ...base, pupils, pupilCount: pupils.length });
      const names = () => texts(".pupil-dues-table tbody td:first-child");
      const all = pupils.map((pupil) => pupil.name);
      expect(names()).toEqual(all.slice(0, 40));
      expect(texts(".stat-card small")).toEqual(["95 élève(s)"]);
      endComesIntoView();
      expect(names()).toEqual(all.slice(0, 80));
      endComesIntoView();
      expect(names()).toEqual(all);
      expect(rowsOf(".pupil-dues-table").at(-1)).toEqual(["Élève 094", "6e A", "430.000 Ar", "94.000 Ar", "336.000 Ar", "À suivre"]);
      expect(document.querySelector(".more-on-scroll")).toBeNull();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  // As C++ packs a long list: keys once, a column per key, the class names shared, and the
  // amounts shared too as C++ now sends them.
  const packedDues = {
    $columns: [
      ["class_id", "class_name", "expected", "id", "name", "paid", "remaining"],
      [10, 11],
      [0, 1],
      [435000, 430000],
      [100, 101],
      ["Rakoto Hery", "Rabe Soa"],
      [55000, 500000],
      [380000, 0],
    ],
    $shared: { class_name: ["6e A", "5e B"] },
  };
  const packedDuesWithAmountsShared = {
    $columns: [...packedDues.$columns.slice(0, 3), [1, 0], ...packedDues.$columns.slice(4, 6), [0, 1], [0, 1]],
    $shared: { class_name: ["6e A", "5e B"], expected: [430000, 435000], paid: [55000, 500000], remaining: [380000, 0] },
  };
  it.each([
    ["the class names shared", packedDues],
    ["the class names and the amounts shared", packedDuesWithAmountsShared],
  ])("shows the same lines from a packed list of dues (%s) as from the plain one", async (_, packed) => {
    const view = await show({ ...base, pupils: packed as unknown as FinanceFigures["pupils"] });
    const fromPacked = rowsOf(".pupil-dues-table");
    view.unmount();
    await show({ ...base, pupils: [base.pupils[0], { ...base.pupils[1], class_id: 11, class_name: "5e B" }] });
    expect(rowsOf(".pupil-dues-table")).toEqual(fromPacked);
    expect(fromPacked).toEqual([
      ["Rakoto Hery", "6e A", "435.000 Ar", "55.000 Ar", "380.000 Ar", "À suivre"],
      ["Rabe Soa", "5e B", "430.000 Ar", "500.000 Ar", "0 Ar", "À jour"],
    ]);
  });
});
