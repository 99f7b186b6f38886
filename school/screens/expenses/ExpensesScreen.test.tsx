import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { holdCommand } from "./holdCommand";
import { ExpensesScreen, expenseCategories, matchingExpenses, type ExpenseRow } from "./ExpensesScreen";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });
const today = new Date().toISOString().slice(0, 10);

function expense(id: number, description: string, changes: Partial<ExpenseRow> = {}): ExpenseRow {
  return {
    id,
    academic_year_id: 1,
    expense_date: "2025-10-03",
    category: "Fonctionnement",
    description,
    amount: 45000,
    reference: "",
    ...changes,
  };
}

const rows: ExpenseRow[] = [
  expense(3, "Ramettes de papier", { expense_date: "2025-11-20", category: "Fournitures", amount: 60000, reference: "F-12" }),
  expense(2, "Facture d’eau"),
  expense(1, "Réparation du portail", { category: "Entretien", amount: 15500 }),
];

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("expenses.list", rows);
  host.on("expenses.create", { id: 9 });
  host.on("expenses.delete", null);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  render(<ExpensesScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return props;
}

const tile = () => screen.getByText("Dépenses affichées").closest(".stat-card") as HTMLElement;
const bodyRows = () => Array.from(document.querySelectorAll<HTMLTableRowElement>("tbody tr"));
const footer = () => document.querySelector("tfoot tr") as HTMLElement;
const field = (label: string) =>
  within(screen.getByRole("dialog")).getByText(label, { selector: "span, label > span" }).closest("label")!
    .querySelector("input, select") as HTMLInputElement;

describe("matchingExpenses", () => {
  it("looks in the category, description and reference, in lower case and untrimmed", () => {
    expect(matchingExpenses(rows, "FOURNI").map((row) => row.id)).toEqual([3]);
    expect(matchingExpenses(rows, "f-12").map((row) => row.id)).toEqual([3]);
    expect(matchingExpenses(rows, "entretien réparation").map((row) => row.id)).toEqual([1]);
    expect(matchingExpenses(rows, " eau ").map((row) => row.id)).toEqual([]);
    expect(matchingExpenses(rows, "").map((row) => row.id)).toEqual([3, 2, 1]);
  });
});

describe("ExpensesScreen", () => {
  it("lists the viewed year's expenses with their total, and the search narrows both", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("expenses.list")).toEqual([{ yearId: 1 }]);
    expect(bodyRows().map((row) => Array.from(row.cells).slice(0, 5).map((cell) => cell.textContent))).toEqual([
      ["20/11/2025", "Fournitures", "Ramettes de papier", "F-12", "60.000 Ar"],
      ["03/10/2025", "Fonctionnement", "Facture d’eau", "—", "45.000 Ar"],
      ["03/10/2025", "Entretien", "Réparation du portail", "—", "15.500 Ar"],
    ]);
    expect(within(tile()).getByText("120.500 Ar")).toBeInTheDocument();
    expect(footer().textContent).toBe("Total120.500 Ar");
    expect(within(bodyRows()[0]).getByText("Fournitures").className).toBe("badge neutral");

    await userEvent.type(screen.getByPlaceholderText("Rechercher…"), "eau");
    expect(bodyRows()).toHaveLength(1);
    expect(within(tile()).getByText("45.000 Ar")).toBeInTheDocument();
    expect(footer().textContent).toBe("Total45.000 Ar");

    await userEvent.type(screen.getByPlaceholderText("Rechercher…"), "zzz");
    expect(screen.getByText("Aucune dépense")).toBeInTheDocument();
    expect(within(tile()).getByText("0 Ar")).toBeInTheDocument();
  });

  it("records an expense with the form's values, then resets the form", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle dépense" }));
    expect(field("Date").value).toBe(today);
    expect(field("Catégorie").value).toBe("Fonctionnement");
    expect(Array.from((field("Catégorie") as unknown as HTMLSelectElement).options).map((o) => o.value)).toEqual(
      expenseCategories,
    );
    fireEvent.change(field("Date"), { target: { value: "2025-12-01" } });
    await userEvent.selectOptions(field("Catégorie"), "Transport");
    await userEvent.type(field("Description"), "Carburant du bus");
    await userEvent.type(field("Montant (Ar)"), "80000");
    await userEvent.type(field("Référence"), " BL-7 ");
    expect(field("Montant (Ar)").min).toBe("1");
    expect(field("Montant (Ar)").required).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));

    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Dépense enregistrée avec succès."));
    expect(host.callsOf("expenses.create")).toEqual([
      {
        yearId: 1,
        expense_date: "2025-12-01",
        category: "Transport",
        description: "Carburant du bus",
        amount: "80000",
        reference: " BL-7 ",
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle dépense" }));
    expect(field("Description").value).toBe("");
    expect(field("Catégorie").value).toBe("Fonctionnement");
  });

  it("keeps the modal and what was typed when the save fails or the modal is closed", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    host.fail("expenses.create", "Saisissez la description de la dépense.");
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle dépense" }));
    await userEvent.type(field("Description"), "   ");
    await userEvent.type(field("Montant (Ar)"), "100");
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Saisissez la description de la dépense.", "error"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(props.refresh).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle dépense" }));
    expect(field("Montant (Ar)").value).toBe("100");
  });

  it("ignores a second submit and the modal's close while saving", async () => {
    const release = holdCommand("expenses.create");
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Nouvelle dépense" }));
    await userEvent.type(field("Description"), "Eau");
    await userEvent.type(field("Montant (Ar)"), "100");
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    const busy = await screen.findByRole("button", { name: "Enregistrement…" });
    expect(busy).toBeDisabled();
    expect(screen.getByRole("button", { name: "Annuler" })).toBeDisabled();
    fireEvent.submit(busy.closest("form")!);
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    release();
    await waitFor(() => expect(props.refresh).toHaveBeenCalledTimes(1));
    expect(host.callsOf("expenses.create")).toHaveLength(1);
  });

  it("deletes a row at once and shows a failure in an error toast", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(within(bodyRows()[1]).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Dépense supprimée."));
    expect(host.callsOf("expenses.delete")).toEqual([{ id: 2 }]);

    host.fail("expenses.delete", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(within(bodyRows()[0]).getByRole("button", { name: "Supprimer" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Cette année est clôturée et ne peut plus être modifiée.", "error"),
    );
  });

  it("deletes once for two fast clicks on a row's trash", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const release = host.hold("expenses.delete");
    const trash = within(bodyRows()[1]).getByRole("button", { name: "Supprimer" });
    fireEvent.click(trash);
    fireEvent.click(trash);
    release();
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Dépense supprimée."));
    expect(host.callsOf("expenses.delete")).toEqual([{ id: 2 }]);
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it("is read-only for a closed viewed year and asks for nothing without a year", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByRole("button", { name: "Nouvelle dépense" })).toBeDisabled();
    expect(screen.queryAllByRole("button", { name: "Supprimer" })).toHaveLength(0);
    expect(bodyRows()).toHaveLength(3);
  });

  it("without a viewed year", async () => {
    await show(screenProps({ viewedYear: null }));
    expect(screen.getByRole("button", { name: "Nouvelle dépense" })).toBeDisabled();
    expect(host.callsOf("expenses.list")).toEqual([]);
    expect(screen.getByText("Aucune dépense")).toBeInTheDocument();
  });
});
