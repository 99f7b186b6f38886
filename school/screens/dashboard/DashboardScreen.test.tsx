import { render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, sessionUser, type FakeHost } from "../years/screenTestSupport";
import { DashboardScreen, type ComingEvent, type PaymentLine } from "./DashboardScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const directorFigures = { students: 1234, teachers: 3, classes: 2, income: 250000, expenses: 60000, payroll: 150000, balance: 40000 };
const secretaryFigures = { students: 1234, teachers: 3, classes: 2, income: 250000 };

const payments: PaymentLine[] = [
  { id: 8, payment_date: "2025-10-07", amount: 80000, method: "Espèces", student: "Rasoa Lova", category: "Football" },
  { id: 7, payment_date: "2025-10-05", amount: 120000.5, method: "Mobile Money", student: "Rakoto Hery", category: "Paiement" },
];

const events: ComingEvent[] = [
  { id: 1, title: "Réunion des parents", category: "Réunion", event_date: "2025-11-03", location: "Salle 3", description: "Bilan" },
  { id: 2, title: "Cross", category: "", event_date: "2025-11-10", location: "", description: "Tenue de sport" },
  { id: 3, title: "Pâques", category: null, event_date: "2026-04-06", location: null, description: null },
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("dashboard.figures", [directorFigures]);
  host.on("dashboard.latestPayments", payments);
  host.on("dashboard.nextEvents", events);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  const view = render(<DashboardScreen {...props} />);
  if (props.activeYear) await screen.findByText("Élèves inscrits");
  return { props, view };
}

// Each tile's label, value and tone.
function tiles() {
  return [...document.querySelectorAll(".stat-card")].map((tile) => ({
    label: tile.querySelector("span")?.textContent,
    value: tile.querySelector("strong")?.textContent,
    tone: tile.className.replace("stat-card ", ""),
  }));
}

function financeRows() {
  return [...document.querySelectorAll(".finance-summary > *")].map((row) => [
    row.className,
    ...[...row.children].map((cell) => cell.textContent),
  ]);
}

const card = (title: string) => screen.getByRole("heading", { name: title, level: 2 }).closest("section") as HTMLElement;

describe("DashboardScreen", () => {
  it("shows the director the year's counts, the balance and every financial row", async () => {
    await show(screenProps({ actualActiveYear: open }));
    for (const name of ["dashboard.figures", "dashboard.latestPayments", "dashboard.nextEvents"]) {
      expect(host.callsOf(name)).toEqual([{ yearId: 1 }]);
    }
    expect(screen.getByText("Vue d’ensemble de l’année 2025–2026")).toBeInTheDocument();
    expect(tiles()).toEqual([
      { label: "Élèves inscrits", value: "1234", tone: "green" },
      { label: "Professeurs actifs", value: "3", tone: "blue" },
      { label: "Classes", value: "2", tone: "purple" },
      { label: "Solde de l’année", value: "40.000 Ar", tone: "cyan" },
    ]);
    expect(within(card("Situation financière")).getByText("Encaissements et décaissements de l’année affichée")).toBeInTheDocument();
    expect(financeRows()).toEqual([
      ["", "Paiements reçus", "250.000 Ar"],
      ["", "Dépenses générales", "60.000 Ar"],
      ["", "Salaires nets", "150.000 Ar"],
      ["total", "Solde", "40.000 Ar"],
    ]);
    expect(screen.getByText("250.000 Ar", { selector: ".finance-summary strong" })).toHaveClass("positive");
  });

  it("shows a secretary the payments received only", async () => {
    host.on("dashboard.figures", [secretaryFigures]);
    await show(screenProps({ user: sessionUser("secretaire"), actualActiveYear: open }));
    expect(tiles()[3]).toEqual({ label: "Paiements reçus", value: "250.000 Ar", tone: "cyan" });
    expect(within(card("Situation des encaissements")).getByText("Paiements enregistrés pour l’année affichée")).toBeInTheDocument();
    expect(financeRows()).toEqual([["", "Paiements reçus", "250.000 Ar"]]);
    for (const hidden of ["Solde de l’année", "Situation financière", "Dépenses générales", "Salaires nets", "Solde"]) {
      expect(screen.queryByText(hidden)).toBeNull();
    }
  });

  it("shows a negative balance in red", async () => {
    host.on("dashboard.figures", [{ ...directorFigures, expenses: 200000, balance: -100000 }]);
    await show(screenProps({ actualActiveYear: open }));
    expect(tiles()[3]).toEqual({ label: "Solde de l’année", value: "-100.000 Ar", tone: "red" });
    expect(financeRows()[3]).toEqual(["total", "Solde", "-100.000 Ar"]);
  });

  it("lists the latest payments and the coming events", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const lines = [...card("Derniers paiements").querySelectorAll(".activity-list > li")];
    expect(within(card("Derniers paiements")).getByText("Les six encaissements les plus récents")).toBeInTheDocument();
    expect(lines.map((line) => [...line.querySelectorAll("strong, small")].map((t) => t.textContent))).toEqual([
      ["Rasoa Lova", "Football · 07/10/2025"],
      ["Rakoto Hery", "Paiement · 05/10/2025"],
    ]);
    expect(lines.map((line) => line.lastElementChild?.textContent)).toEqual(["80.000 Ar", "120.000,5 Ar"]);
    expect(lines[0].firstElementChild).toHaveClass("activity-dot");

    const eventsCard = card("Prochains événements de l’école");
    expect(within(eventsCard).getByText("Calendrier de l’année scolaire affichée")).toBeInTheDocument();
    const tilesOfEvents = [...eventsCard.querySelectorAll(".dashboard-events > article")].map((tile) => ({
      date: tile.firstElementChild?.textContent,
      badge: tile.querySelector(".badge")?.textContent,
      title: tile.querySelector("strong")?.textContent,
      line: tile.querySelector("small")?.textContent,
    }));
    expect(tilesOfEvents).toEqual([
      { date: "03/11/2025", badge: "Réunion", title: "Réunion des parents", line: "Salle 3" },
      { date: "10/11/2025", badge: "Événement", title: "Cross", line: "Tenue de sport" },
      { date: "06/04/2026", badge: "Événement", title: "Pâques", line: "Événement scolaire" },
    ]);
    expect(eventsCard.querySelector(".badge")).toHaveClass("blue");
  });

  it("shows the empty lists of a year without payments or coming events", async () => {
    host.on("dashboard.latestPayments", []);
    host.on("dashboard.nextEvents", []);
    host.on("dashboard.figures", [{ students: 0, teachers: 0, classes: 0, income: 0, expenses: 0, payroll: 0, balance: 0 }]);
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("dashboard.figures")).toEqual([{ yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText("Aucun paiement")).toBeInTheDocument());
    expect(screen.getByText("Les nouveaux paiements apparaîtront ici.")).toBeInTheDocument();
    expect(screen.getByText("Aucun événement à venir")).toBeInTheDocument();
    expect(screen.getByText("Ajoutez un événement depuis le module dédié.")).toBeInTheDocument();
    expect(tiles()[3]).toEqual({ label: "Solde de l’année", value: "0 Ar", tone: "cyan" });
  });

  it("shows zeros and reads nothing without a viewed year", async () => {
    await show(screenProps());
    expect(screen.getByText("Commencez par créer une année scolaire.")).toBeInTheDocument();
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toHaveClass("notice", "warning");
    expect(tiles().map((tile) => tile.value)).toEqual(["0", "0", "0", "0 Ar"]);
    expect(screen.getByText("Aucun paiement")).toBeInTheDocument();
    expect(screen.getByText("Aucun événement à venir")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it("shows the loading indicator in place of everything while the figures load", async () => {
    render(<DashboardScreen {...screenProps({ actualActiveYear: open })} />);
    expect(screen.getByText("Chargement…")).toBeInTheDocument();
    expect(document.querySelector(".stat-card")).toBeNull();
    expect(screen.queryByText("Derniers paiements")).toBeNull();
    await screen.findByText("Élèves inscrits");
    expect(screen.queryByText("Chargement…")).toBeNull();
  });

  it("reloads after a refresh", async () => {
    const { props, view } = await show(screenProps({ actualActiveYear: open }));
    host.on("dashboard.figures", [{ ...directorFigures, students: 5 }]);
    view.rerender(<DashboardScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(tiles()[0].value).toBe("5"));
    expect(host.callsOf("dashboard.nextEvents")).toHaveLength(2);
  });
});
