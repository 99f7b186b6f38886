import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { holdCommand } from "../expenses/holdCommand";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { AccountingScreen } from "./AccountingScreen";

const open = academicYear(1, "2025–2026", { is_active: 1, start_date: "2025-09-01", end_date: "2026-07-31" });
const next = academicYear(2, "2026–2027", { start_date: "2026-09-01", end_date: "2027-07-15" });
const closed = academicYear(3, "2024–2025", { status: "closed" });

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  // The figures follow the period the screen asks for: a period out of order holds nothing.
  host.on("accounting.totals", ({ from, to }) =>
    from && to && String(from) > String(to)
      ? [{ receipts: 0, expenses: 0, salaries: 0, balance: 0 }]
      : [{ receipts: 75000, expenses: 105000, salaries: 550000, balance: -580000 }],
  );
  host.on("accounting.report", true);
});
afterEach(() => host.uninstall());

const dateField = (label: string) =>
  screen.getByText(label, { selector: "label > span" }).closest("label")!.querySelector("input") as HTMLInputElement;
const tileValue = (label: string) =>
  (screen.getByText(label, { selector: ".stat-card span" }).closest(".stat-card") as HTMLElement).querySelector("strong")!
    .textContent;
const tile = (label: string) => screen.getByText(label, { selector: ".stat-card span" }).closest(".stat-card") as HTMLElement;
const generateButton = () => screen.getByRole("button", { name: /PDF comptable|Génération…/ });
const lastTotalsCall = () => host.callsOf("accounting.totals").at(-1);

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<AccountingScreen {...props} />);
  await waitFor(() => expect(host.callsOf("accounting.totals").length).toBeGreaterThan(0));
  await waitFor(() => expect(tileValue("Recettes")).not.toBe("0 Ar"));
  return { props, view };
}

describe("AccountingScreen", () => {
  it("starts on the viewed year's dates and shows the period's figures and balance", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(lastTotalsCall()).toEqual({ yearId: 1, from: "2025-09-01", to: "2026-07-31" });
    expect(dateField("Du").value).toBe("2025-09-01");
    expect(dateField("Au").value).toBe("2026-07-31");
    expect([dateField("Du").min, dateField("Du").max]).toEqual(["2025-09-01", "2026-07-31"]);
    expect([dateField("Au").min, dateField("Au").max]).toEqual(["2025-09-01", "2026-07-31"]);
    expect(tileValue("Recettes")).toBe("75.000 Ar");
    expect(tileValue("Dépenses")).toBe("105.000 Ar");
    expect(tileValue("Salaires")).toBe("550.000 Ar");
    expect(tileValue("Solde")).toBe("-580.000 Ar");
    expect(tile("Recettes").className).toBe("stat-card green");
    expect(tile("Dépenses").className).toBe("stat-card red");
    expect(tile("Salaires").className).toBe("stat-card blue");
    expect(tile("Solde").className).toBe("stat-card red");
    const box = document.querySelector(".accounting-balance") as HTMLElement;
    expect(box.className).toBe("accounting-balance negative");
    expect(within(box).getByText("Recettes - dépenses - salaires")).toBeInTheDocument();
    expect(within(box).getByText("-580.000 Ar")).toBeInTheDocument();
  });

  it("asks again for each change of a bound, each bound limiting the other", async () => {
    await show(screenProps({ actualActiveYear: open }));
    fireEvent.change(dateField("Du"), { target: { value: "2026-01-01" } });
    await waitFor(() => expect(lastTotalsCall()).toEqual({ yearId: 1, from: "2026-01-01", to: "2026-07-31" }));
    expect(dateField("Au").min).toBe("2026-01-01");
    fireEvent.change(dateField("Au"), { target: { value: "" } });
    await waitFor(() => expect(lastTotalsCall()).toEqual({ yearId: 1, from: "2026-01-01", to: "" }));
    expect(dateField("Du").max).toBe("2026-07-31");
    fireEvent.change(dateField("Du"), { target: { value: "" } });
    await waitFor(() => expect(lastTotalsCall()).toEqual({ yearId: 1, from: "", to: "" }));
    expect(dateField("Au").min).toBe("2025-09-01");
  });

  it("generates the report for the period and tells when it is saved", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    fireEvent.change(dateField("Du"), { target: { value: "2025-10-01" } });
    const release = holdCommand("accounting.report");
    await userEvent.click(generateButton());
    expect(await screen.findByRole("button", { name: "Génération…" })).toBeDisabled();
    release();
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Comptabilité générale PDF générée.", "success"));
    expect(host.callsOf("accounting.report")).toEqual([{ yearId: 1, from: "2025-10-01", to: "2026-07-31" }]);
    expect(generateButton()).toHaveTextContent("Générer le PDF comptable");
    expect(generateButton()).toBeEnabled();

    // A cancelled dialog shows nothing; a failure shows its text.
    props.notify.mockClear();
    host.on("accounting.report", false);
    await userEvent.click(generateButton());
    await waitFor(() => expect(host.callsOf("accounting.report")).toHaveLength(2));
    expect(props.notify).not.toHaveBeenCalled();
    host.fail("accounting.report", "Le PDF a été créé, mais son écriture a échoué : disque plein");
    await userEvent.click(generateButton());
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Le PDF a été créé, mais son écriture a échoué : disque plein", "error"),
    );
  });

  it("refuses a period out of order before asking for the report, with every tile at zero", async () => {
    const { props } = await show(screenProps({ actualActiveYear: open }));
    fireEvent.change(dateField("Du"), { target: { value: "2026-05-01" } });
    fireEvent.change(dateField("Au"), { target: { value: "2026-04-01" } });
    await waitFor(() => expect(tileValue("Recettes")).toBe("0 Ar"));
    expect(tileValue("Solde")).toBe("0 Ar");
    expect(tile("Solde").className).toBe("stat-card green");
    expect((document.querySelector(".accounting-balance") as HTMLElement).className).toBe("accounting-balance positive");
    await userEvent.click(generateButton());
    expect(props.notify).toHaveBeenCalledWith("La date de début doit précéder la date de fin.", "error");
    expect(host.callsOf("accounting.report")).toEqual([]);
  });

  it("puts the period back on the dates of a newly viewed year, but not on a refresh", async () => {
    const { props, view } = await show(screenProps({ actualActiveYear: open }));
    fireEvent.change(dateField("Du"), { target: { value: "2026-02-01" } });
    view.rerender(<AccountingScreen {...props} refreshKey={1} />);
    expect(dateField("Du").value).toBe("2026-02-01");
    view.rerender(<AccountingScreen {...props} activeYear={next} viewedYear={next} />);
    await waitFor(() => expect(dateField("Du").value).toBe("2026-09-01"));
    expect(dateField("Au").value).toBe("2027-07-15");
    await waitFor(() => expect(lastTotalsCall()).toEqual({ yearId: 2, from: "2026-09-01", to: "2027-07-15" }));
  });

  it("keeps the figures and the report for a closed year, and offers nothing without a year", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(generateButton()).toBeEnabled();
    expect(tileValue("Recettes")).toBe("75.000 Ar");
  });

  it("without a viewed year", () => {
    render(<AccountingScreen {...screenProps({ viewedYear: null })} />);
    expect(generateButton()).toBeDisabled();
    expect(dateField("Du").value).toBe("");
    expect(host.callsOf("accounting.totals")).toEqual([]);
  });
});
