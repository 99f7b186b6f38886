import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { formatAriary } from "../../../shell/kit";
import { PaymentsScreen } from "./PaymentsScreen";
import { receiptRowHeight } from "./ReceiptsTable";
import { holdWholeYear } from "./receiptTestRows";
import { newestReceiptsCount } from "./useReceipts";
import type { FeeTypeRow, MonthRow, PaymentChoice, PaymentClass, PaymentPupil, ReceiptLine, ReceiptSummary } from "./paymentTypes";

const open = academicYear(1, "2025–2026", { is_active: 1, end_date: "2025-12-31" });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const classes: PaymentClass[] = [
  { id: 11, name: "5e B", room: null },
  { id: 10, name: "6e A", room: "12" },
];
const feeTypes: FeeTypeRow[] = [
  { id: 1, class_id: 11, name: "Écolage", amount: 25000, frequency: "mensuel", class_name: "5e B" },
  { id: 5, class_id: 10, name: "Assurance", amount: 15000, frequency: "trimestriel", class_name: "6e A" },
  { id: 2, class_id: 10, name: "Droit d'inscription", amount: 20000, frequency: "unique", class_name: "6e A" },
  { id: 3, class_id: 10, name: "Tenue", amount: 0, frequency: "unique", class_name: "6e A" },
  { id: 4, class_id: 10, name: "Écolage", amount: 30000, frequency: "mensuel", class_name: "6e A" },
];
const pupils: PaymentPupil[] = [
  { id: 100, class_id: 11, name: "Rabe Soa", class_name: "5e B" },
  { id: 101, class_id: 10, name: "Andria Zoé", class_name: "6e A" },
  { id: 102, class_id: 10, name: "Rakoto Hery", class_name: "6e A" },
];
const months: MonthRow[] = [
  { month: "2025-09", label: "septembre 2025" },
  { month: "2025-10", label: "octobre 2025" },
  { month: "2025-11", label: "novembre 2025" },
  { month: "2025-12", label: "décembre 2025" },
];
const football: PaymentChoice = { key: "activity-7", kind: "activity", id: 7, label: "Football", amount: 5000, frequency: "unique" };
const feeChoices = (classId: unknown): PaymentChoice[] =>
  feeTypes
    .filter((fee) => fee.class_id === classId)
    .map((fee) => ({ key: "fee-" + fee.id, kind: "fee", id: fee.id, label: fee.name, amount: fee.amount, frequency: fee.frequency }));

const receipt = (changes: Partial<ReceiptFixture>): ReceiptFixture => ({
  id: 1,
  receipt_key: "k",
  receipt_number: "REC",
  payment_date: "2025-10-03",
  student: "Rakoto Hery",
  class_name: "6e A",
  method: "Espèces",
  mobile_operator: "",
  reference: "",
  categories: [],
  amount: 0,
  lines: [],
  ...changes,
});
const receipts: ReceiptFixture[] = [
  receipt({
    id: 9,
    receipt_key: "b-1",
    receipt_number: "REC-20251003-000042",
    method: "Mobile Money",
    mobile_operator: "MVola",
    reference: "MP-77",
    categories: ["Écolage · octobre 2025", "Droit d'inscription"],
    amount: 50000,
    lines: [
      { id: 9, label: "Écolage · octobre 2025", amount: 30000 },
      { id: 8, label: "Droit d'inscription", amount: 20000 },
    ],
  }),
  receipt({
    id: 3,
    receipt_key: "LEGACY-3",
    receipt_number: "REC-ANCIEN-3",
    payment_date: "2025-09-10",
    student: "Rabe Soa",
    class_name: "5e B",
    categories: ["Cantine"],
    amount: 15000,
    lines: [{ id: 3, label: "Cantine", amount: 15000 }],
  }),
];

// A receipt as the screen's tests describe it: its summary and the lines the dialog reads apart.
type ReceiptFixture = ReceiptSummary & { lines: ReceiptLine[] };

// Answers the year's receipts without their lines, and each receipt's lines by its key.
function serveReceipts(list: ReceiptFixture[]) {
  const summaries = list.map(({ lines: _lines, ...summary }) => summary);
  host.on("payments.receipts", (args) => (typeof args.newest === "number" ? summaries.slice(0, args.newest) : summaries));
  host.on("payments.receiptLines", (args) => list.find((row) => row.receipt_key === args.receiptKey)?.lines ?? []);
}

let host: FakeHost;
// The loads of the whole year, apart from the reads of its newest receipts.
const wholeYearLoads = () => host.callsOf("payments.receipts").filter((args) => args.newest === undefined);
beforeEach(() => {
  host = installFakeHost();
  serveReceipts(receipts);
  host.on("payments.classes", classes);
  host.on("payments.pupils", pupils);
  host.on("payments.feeTypes", feeTypes);
  host.on("payments.months", months);
  host.on("payments.paidMonths", (args) => (args.enrollmentId === 102 ? ["fee-4:2025-09"] : []));
  host.on("payments.choices", (args) => [...feeChoices(args.classId), ...(args.enrollmentId === 102 ? [football] : [])]);
});
afterEach(() => host.uninstall());

async function show(props: ReturnType<typeof screenProps>) {
  render(<PaymentsScreen {...props} />);
  if (props.activeYear) await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
  return props;
}

const action = (name: string) => screen.getByRole("button", { name });
const dialog = () => screen.getByRole("dialog");
const texts = (selector: string, scope: ParentNode = document) =>
  [...scope.querySelectorAll(selector)].map((element) => element.textContent);
const tableRows = () => [...document.querySelectorAll(".receipts-table tbody tr")].map((row) => texts("td", row));
// The control of the labelled field in the open dialog.
function control<T extends HTMLElement = HTMLSelectElement>(label: string): T {
  const field = [...dialog().querySelectorAll("label.field")].find(
    (f) => (f.querySelector("span")?.textContent ?? "").replace("*", "").trim() === label,
  );
  if (!field) throw new Error("no field " + label);
  return field.querySelector("input, select") as T;
}
const feeCard = (name: string) =>
  [...dialog().querySelectorAll<HTMLElement>(".payment-fee-card")].find((card) => card.querySelector("strong")?.textContent === name)!;
const cartLines = () =>
  [...dialog().querySelectorAll(".payment-cart-line")].map((line) => [
    ...texts(".payment-cart-label > *", line),
    (line.querySelector("input") as HTMLInputElement).value,
  ]);
const total = () => dialog().querySelector(".payment-total strong")?.textContent;

async function openFormFor(pupilId: string) {
  await userEvent.click(action("Nouveau paiement"));
  await userEvent.selectOptions(control("Classe"), "10");
  await userEvent.selectOptions(control("Élève"), pupilId);
  await waitFor(() => expect(feeCard("Football")).toBeDefined());
}

describe("PaymentsScreen", () => {
  it("shows the tiles, the fee catalogue and the year's receipts with their total", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("payments.receipts")).toEqual([{ yearId: 1, newest: newestReceiptsCount }, { yearId: 1 }]);
    for (const name of ["payments.classes", "payments.pupils", "payments.feeTypes"]) {
      expect(host.callsOf(name)).toEqual([{ yearId: 1 }]);
    }
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Paiements frais de scolarités");
    expect(texts(".stat-card strong")).toEqual(["65.000 Ar", "2"]);
    expect(texts(".fee-class-group > header")).toEqual(["5e B1 type(s) de frais", "6e ASalle 12 · 4 type(s) de frais"]);
    expect(texts(".fee-catalog-card")).toEqual([
      "ÉcolageFrais mensuel25.000 ArChoisir l’élève et le mois",
      "AssuranceFrais trimestriel15.000 ArEncaisser",
      "Droit d'inscriptionPaiement unique20.000 ArEncaisser",
      "TenuePaiement unique0 ArEncaisser",
      "ÉcolageFrais mensuel30.000 ArChoisir l’élève et le mois",
    ]);
    expect(tableRows()).toEqual([
      ["REC-20251003-000042", "03/10/2025", "Rakoto Hery", "6e A", "Écolage · octobre 2025 · Droit d'inscriptionMP-77", "Mobile MoneyMVola", "50.000 Ar"],
      ["REC-ANCIEN-3", "10/09/2025", "Rabe Soa", "5e B", "Cantine", "Espèces", "15.000 Ar"],
    ]);
    expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", "65.000 Ar"]);
    for (const name of ["Reçu de paiement", "Types de frais", "Nouveau paiement"]) expect(action(name)).toBeEnabled();
  });

  it("draws only the receipts in view of a large year, with the total of every receipt the search keeps", async () => {
    const many = Array.from({ length: 3000 }, (_, i) =>
      receipt({ id: i + 1, receipt_key: "b-" + i, receipt_number: "REC-" + i, student: i % 2 ? "Rabe Soa" : "Rakoto Hery",
        categories: ["Écolage"], amount: 1000 + i }),
    );
    serveReceipts(many);
    await show(screenProps({ actualActiveYear: open }));
    const drawn = () => document.querySelectorAll(".receipts-table tbody tr.receipt-row");
    expect(drawn().length).toBeGreaterThan(10);
    expect(drawn().length).toBeLessThan(60);
    expect(drawn()[0]).toHaveTextContent("REC-0");
    // The spacer stands for the receipts below, one row height each.
    const spacer = document.querySelector<HTMLElement>(".receipts-table tbody tr.receipts-spacer:last-child");
    expect(spacer?.style.height).toBe(`${(3000 - drawn().length) * receiptRowHeight}px`);
    const all = many.reduce((sum, row) => sum + row.amount, 0);
    expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", formatAriary(all)]);
    expect(texts(".stat-card strong")[0]).toBe(formatAriary(all));

    // Scrolling down draws the receipts there. The drawing's effects run first, as they do long
    // before anyone can scroll: one still pending would take the table back to the top after it.
    await act(async () => {});
    const wrap = document.querySelector(".receipts-table") as HTMLElement;
    wrap.scrollTop = 1000 * receiptRowHeight;
    fireEvent.scroll(wrap);
    await waitFor(() => expect([...drawn()].some((row) => row.textContent?.includes("REC-1000"))).toBe(true));
    expect(drawn()[0]).not.toHaveTextContent("REC-0");

    const [, receiptSearch] = screen.getAllByRole("textbox");
    await userEvent.type(receiptSearch, "rabe");
    const kept = many.filter((row) => row.student === "Rabe Soa");
    await waitFor(() => expect(texts(".stat-card strong")[0]).toBe(formatAriary(kept.reduce((sum, row) => sum + row.amount, 0))));
    expect(drawn()[0]).toHaveTextContent("REC-1");
  });

  it("searches receipts by number, pupil, class, fee or reference, and classes by name or room", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const [classSearch, receiptSearch] = screen.getAllByRole("textbox");
    const cases: [string, string[]][] = [
      ["mp-77", ["REC-20251003-000042"]],
      ["CANTINE", ["REC-ANCIEN-3"]],
      ["5e b", ["REC-ANCIEN-3"]],
      ["mvola", []],
      ["espèces", []],
      ["  cantine", []],
      ["", ["REC-20251003-000042", "REC-ANCIEN-3"]],
    ];
    for (const [text, numbers] of cases) {
      await userEvent.clear(receiptSearch);
      if (text) await userEvent.type(receiptSearch, text);
      expect(texts(".receipts-table tbody code")).toEqual(numbers);
    }
    await userEvent.type(receiptSearch, "personne");
    expect(screen.getByText("Aucun paiement")).toBeInTheDocument();
    expect(texts(".stat-card strong")).toEqual(["0 Ar", "0"]);

    await userEvent.type(classSearch, " a 12 ");
    expect(texts(".fee-class-group h3")).toEqual(["6e A"]);
    await userEvent.type(classSearch, "x");
    expect(screen.getByText("Aucune classe ne correspond à la recherche")).toBeInTheDocument();
  });

  it("keeps a closed year readable and a missing year empty", async () => {
    await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(host.callsOf("payments.receipts")).toEqual([{ yearId: 3, newest: newestReceiptsCount }, { yearId: 3 }]);
    expect(screen.getByText("Année 2024–2025 clôturée : consultation uniquement.")).toBeInTheDocument();
    expect(action("Types de frais")).toBeDisabled();
    expect(action("Nouveau paiement")).toBeDisabled();
    expect(action("Reçu de paiement")).toBeEnabled();
    // A fee card still opens the form; the save is refused by the host.
    await userEvent.click(screen.getAllByRole("button", { name: /Droit d'inscription/ })[0]);
    expect(within(dialog()).getByRole("heading", { name: "Enregistrer un paiement" })).toBeInTheDocument();
  });

  it("shows no year: notice, no list, every header button disabled", async () => {
    await show(screenProps());
    expect(screen.getByText("Créez et activez une année scolaire pour utiliser ce module.")).toBeInTheDocument();
    expect(screen.getByText("Aucun paiement")).toBeInTheDocument();
    for (const name of ["Reçu de paiement", "Types de frais", "Nouveau paiement"]) expect(action(name)).toBeDisabled();
    expect(host.calls).toEqual([]);
  });

  it("cannot start a payment from the header while the year has no pupil", async () => {
    host.on("payments.pupils", []);
    await show(screenProps({ actualActiveYear: open }));
    expect(action("Nouveau paiement")).toBeDisabled();
  });

  it("picks a class and a pupil, builds the receipt's lines and records it", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(action("Nouveau paiement"));
    expect(screen.getByText("Choisissez d’abord une classe")).toBeInTheDocument();
    expect(control("Élève")).toBeDisabled();
    expect(control<HTMLInputElement>("Date du paiement").value).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(total()).toBe("0 Ar");
    expect(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" })).toBeDisabled();

    await userEvent.selectOptions(control("Classe"), "10");
    expect(texts("option", control("Élève"))).toEqual(["Sélectionner…", "Andria Zoé", "Rakoto Hery"]);
    await waitFor(() => expect(feeCard("Écolage")).toBeDefined());
    expect(within(feeCard("Écolage")).getByText("Sélectionnez d’abord l’élève pour afficher les mois.")).toBeInTheDocument();
    await userEvent.click(within(feeCard("Droit d'inscription")).getByRole("button", { name: "Ajouter · 20.000 Ar" }));
    expect(feeCard("Droit d'inscription")).toHaveClass("selected");

    await userEvent.selectOptions(control("Élève"), "102");
    await waitFor(() => expect(feeCard("Football")).toHaveClass("activity"));
    expect(host.callsOf("payments.choices").at(-1)).toEqual({ yearId: 1, classId: 10, enrollmentId: 102 });
    const grid = within(feeCard("Écolage"));
    expect(texts(".month-payment-grid button", feeCard("Écolage"))).toEqual([
      "Septembre 2025Déjà payé",
      "Octobre 202530.000 Ar",
      "Novembre 202530.000 Ar",
      "Décembre 202530.000 Ar",
    ]);
    expect(grid.getByRole("button", { name: /Septembre 2025/ })).toBeDisabled();
    await userEvent.click(grid.getByRole("button", { name: /Octobre 2025/ }));
    await userEvent.click(grid.getByRole("button", { name: /Novembre 2025/ }));
    await userEvent.click(grid.getByRole("button", { name: /Décembre 2025/ }));
    await userEvent.click(grid.getByRole("button", { name: /Décembre 2025/ }));  // a second click takes it back
    expect(grid.getByRole("button", { name: /Octobre 2025/ })).toHaveTextContent("Sélectionné");
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    expect(cartLines()).toEqual([
      ["Droit d'inscription", "Frais scolaire", "20000"],
      ["Écolage", "Octobre 2025", "30000"],
      ["Écolage", "Novembre 2025", "30000"],
      ["Football", "Activité", "5000"],
    ]);
    expect(total()).toBe("85.000 Ar");

    // An amount typed in a line counts in the total; a removed line leaves it.
    const footballAmount = dialog().querySelectorAll<HTMLInputElement>(".payment-cart-line input")[3];
    await userEvent.clear(footballAmount);
    await userEvent.type(footballAmount, "4000");
    expect(total()).toBe("84.000 Ar");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Retirer Droit d'inscription" }));
    expect(total()).toBe("64.000 Ar");

    await userEvent.selectOptions(control("Mode"), "Mobile Money");
    expect(control("Opérateur Mobile Money")).toBeRequired();
    await userEvent.selectOptions(control("Opérateur Mobile Money"), "Airtel Money");
    await userEvent.type(control<HTMLInputElement>("Référence"), " AM-1 ");
    await userEvent.clear(control<HTMLInputElement>("Date du paiement"));
    await userEvent.type(control<HTMLInputElement>("Date du paiement"), "2025-11-04");

    host.on("payments.record", { batchId: "0b4f7c1e-2d3a-4e5f-8a6b-7c8d9e0f1a2b", receiptNumber: "REC-20251104-123456", lineCount: 3 });
    serveReceipts([
      receipt({
        receipt_key: "0b4f7c1e-2d3a-4e5f-8a6b-7c8d9e0f1a2b",
        receipt_number: "REC-20251104-123456",
        amount: 64000,
        lines: [
          { id: 12, label: "Football", amount: 4000 },
          { id: 11, label: "Écolage · novembre 2025", amount: 30000 },
          { id: 10, label: "Écolage · octobre 2025", amount: 30000 },
        ],
      }),
      ...receipts,
    ]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Paiement enregistré · REC-20251104-123456."));
    expect(host.callsOf("payments.record")).toEqual([
      {
        yearId: 1,
        classId: 10,
        enrollmentId: 102,
        paymentDate: "2025-11-04",
        method: "Mobile Money",
        mobileOperator: "Airtel Money",
        reference: " AM-1 ",
        notes: "",
        lines: [
          { key: "fee-4", periodMonth: "2025-10", amount: "30000" },
          { key: "fee-4", periodMonth: "2025-11", amount: "30000" },
          { key: "activity-7", periodMonth: "", amount: "4000" },
        ],
      },
    ]);

    // The form gives way to the receipt just recorded.
    expect(within(dialog()).getByRole("heading", { name: "Paiement enregistré" })).toBeInTheDocument();
    expect(within(dialog()).getByText("REC-20251104-123456")).toBeInTheDocument();
    expect(within(dialog()).getByText("L’encaissement est enregistré.")).toBeInTheDocument();
  });

  it("shows the receipt's lines once the list has it", async () => {
    const props = screenProps({ actualActiveYear: open });
    const { rerender } = render(<PaymentsScreen {...props} />);
    await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
    await openFormFor("102");
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    host.on("payments.record", { batchId: "b-new", receiptNumber: "REC-NEW", lineCount: 1 });
    serveReceipts([receipt({ receipt_key: "b-new", receipt_number: "REC-NEW", amount: 5000, lines: [{ id: 20, label: "Football", amount: 5000 }] })]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalled());
    rerender(<PaymentsScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(texts(".receipt-lines tbody tr")).toEqual(["Football5.000 Ar"]));
    expect(texts(".receipt-lines tfoot td")).toEqual(["Rakoto Hery · 6e A", "5.000 Ar"]);
    // The lines are read for that receipt alone, once the list has it.
    expect(host.callsOf("payments.receiptLines")).toEqual([{ yearId: 1, receiptKey: "b-new" }]);
    expect(within(dialog()).getByRole("button", { name: "Générer le reçu PDF" })).toBeEnabled();
    await userEvent.click(within(dialog()).getByText("Fermer", { selector: "button" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("after a receipt is recorded, reads that receipt alone and shows what a full reload shows", async () => {
    const props = screenProps({ actualActiveYear: open });
    const { rerender } = render(<PaymentsScreen {...props} />);
    await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
    await openFormFor("102");
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    host.on("payments.record", { batchId: "b-new", receiptNumber: "REC-NEW", lineCount: 1 });
    const recorded = receipt({
      id: 20,
      receipt_key: "b-new",
      receipt_number: "REC-NEW",
      payment_date: "2025-09-20",
      categories: ["Football"],
      amount: 5000,
      lines: [{ id: 20, label: "Football", amount: 5000 }],
    });
    const { lines: _lines, ...recordedSummary } = recorded;
    host.on("payments.receipt", (args) => (args.receiptKey === "b-new" ? [recordedSummary] : []));
    // What the year's list answers from now on: the new receipt between the two by its date.
    serveReceipts([receipts[0], recorded, receipts[1]]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Paiement enregistré · REC-NEW."));
    rerender(<PaymentsScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(texts(".receipts-table tbody code")).toEqual(["REC-20251003-000042", "REC-NEW", "REC-ANCIEN-3"]));
    await waitFor(() => expect(texts(".receipt-lines tbody tr")).toEqual(["Football5.000 Ar"]));
    expect(host.callsOf("payments.receipt")).toEqual([{ yearId: 1, receiptKey: "b-new" }]);
    expect(wholeYearLoads()).toHaveLength(1);
    const merged = { rows: tableRows(), stats: texts(".stats-grid"), total: texts(".receipts-table tfoot td") };
    await userEvent.click(within(dialog()).getByText("Fermer", { selector: "button" }));

    // Any other refresh loads the whole year again, and shows the same.
    rerender(<PaymentsScreen {...props} refreshKey={2} />);
    await waitFor(() => expect(wholeYearLoads()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
    expect({ rows: tableRows(), stats: texts(".stats-grid"), total: texts(".receipts-table tfoot td") }).toEqual(merged);
  });

  it("loads the whole year again after a receipt is recorded when that receipt cannot be read alone", async () => {
    const props = screenProps({ actualActiveYear: open });
    const { rerender } = render(<PaymentsScreen {...props} />);
    await waitFor(() => expect(screen.queryByText("Chargement…")).toBeNull());
    await openFormFor("102");
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    host.on("payments.record", { batchId: "b-new", receiptNumber: "REC-NEW", lineCount: 1 });
    host.fail("payments.receipt", "Base de données occupée.");
    serveReceipts([receipt({ receipt_key: "b-new", receipt_number: "REC-NEW", amount: 5000 }), ...receipts]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalled());
    rerender(<PaymentsScreen {...props} refreshKey={1} />);
    await waitFor(() => expect(texts(".receipts-table tbody code")).toEqual(["REC-NEW", "REC-20251003-000042", "REC-ANCIEN-3"]));
    expect(wholeYearLoads().length).toBeGreaterThan(1);
  });

  it("keeps the form and its lines when the host refuses the payment", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await openFormFor("102");
    await userEvent.click(within(feeCard("Tenue")).getByRole("button", { name: "Ajouter · 0 Ar" }));
    expect(cartLines()).toEqual([["Tenue", "Frais scolaire", ""]]);
    expect(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" })).toBeDisabled();
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));

    host.fail("payments.record", "Chaque montant sélectionné doit être supérieur à zéro.");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Chaque montant sélectionné doit être supérieur à zéro.", "error"),
    );
    expect(props.refresh).not.toHaveBeenCalled();
    expect(cartLines()).toEqual([
      ["Tenue", "Frais scolaire", ""],
      ["Football", "Activité", "5000"],
    ]);
  });

  it("keeps one-off lines for another pupil and empties the receipt for another class", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await openFormFor("102");
    await userEvent.click(within(feeCard("Assurance")).getByRole("button", { name: "Ajouter · 15.000 Ar" }));
    await userEvent.click(within(feeCard("Écolage")).getByRole("button", { name: /Octobre 2025/ }));
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    expect(within(feeCard("Assurance")).getByRole("button", { name: "Retirer du reçu" })).toBeInTheDocument();
    await userEvent.selectOptions(control("Élève"), "101");
    expect(cartLines()).toEqual([["Assurance", "Frais scolaire", "15000"]]);
    await userEvent.selectOptions(control("Classe"), "11");
    expect(control("Élève")).toHaveValue("");
    expect(dialog().querySelector(".payment-cart")).toBeNull();
  });

  it("starts from a fee card: a one-off fee already in the receipt, a monthly fee waiting for its month", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getAllByRole("button", { name: /Droit d'inscription/ })[0]);
    expect(control("Classe")).toHaveValue("10");
    expect(control("Élève")).toHaveValue("");
    expect(cartLines()).toEqual([["Droit d'inscription", "Frais scolaire", "20000"]]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Annuler" }));

    const monthlyCards = screen.getAllByRole("button", { name: /Écolage/ });
    await userEvent.click(monthlyCards[0]);
    expect(control("Classe")).toHaveValue("11");
    expect(dialog().querySelector(".payment-cart")).toBeNull();
  });

  it("creates a fee type and keeps the modal open on a refusal", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(action("Types de frais"));
    expect(within(dialog()).getByRole("heading", { name: "Nouveau type de frais" })).toBeInTheDocument();
    expect(control<HTMLInputElement>("Montant indicatif (Ar)")).toHaveValue(0);
    expect(texts("option", control("Fréquence"))).toEqual(["Unique", "Mensuel", "Trimestriel"]);
    await userEvent.selectOptions(control("Classe"), "10");
    await userEvent.type(control<HTMLInputElement>("Libellé"), "Écolage");
    await userEvent.selectOptions(control("Fréquence"), "mensuel");

    host.fail("payments.createFeeType", "Ce type de frais existe déjà pour cette classe.");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Créer pour cette classe" }));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Ce type de frais existe déjà pour cette classe.", "error"),
    );
    expect(dialog()).toBeInTheDocument();

    host.on("payments.createFeeType", { id: 9 });
    await userEvent.clear(control<HTMLInputElement>("Montant indicatif (Ar)"));
    await userEvent.click(within(dialog()).getByRole("button", { name: "Créer pour cette classe" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Type de frais créé pour la classe."));
    expect(host.callsOf("payments.createFeeType").at(-1)).toEqual({
      yearId: 1,
      classId: 10,
      name: "Écolage",
      amount: null,
      frequency: "mensuel",
    });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("picks any receipt of the year, newest first", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.type(screen.getAllByRole("textbox")[1], "cantine");
    await userEvent.click(action("Reçu de paiement"));
    expect(within(dialog()).getByRole("heading", { name: "Générer un reçu de paiement" })).toBeInTheDocument();
    const picker = control("Paiement");
    expect(texts("option", picker)).toEqual([
      "REC-20251003-000042 · Rakoto Hery · 50.000 Ar",
      "REC-ANCIEN-3 · Rabe Soa · 15.000 Ar",
    ]);
    expect(picker).toHaveValue("b-1");
    expect(texts(".receipt-lines tbody tr")).toEqual(["Écolage · octobre 202530.000 Ar", "Droit d'inscription20.000 Ar"]);
    await userEvent.selectOptions(picker, "LEGACY-3");
    expect(within(dialog()).getByText("REC-ANCIEN-3", { selector: "p" })).toBeInTheDocument();
    expect(texts(".receipt-lines tbody tr")).toEqual(["Cantine15.000 Ar"]);
    expect(dialog().querySelector(".receipt-success")).toBeNull();
  });

  it("switches to the tracking tab without the operations' buttons", async () => {
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("tab", { name: "Suivi financier" }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Suivi financier");
    expect(screen.getByText("Analyse des encaissements, restes estimés et soldes par période.")).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "Suivi financier" })).toHaveClass("active");
    expect(screen.queryByRole("button", { name: "Nouveau paiement" })).toBeNull();
    await userEvent.click(screen.getByRole("tab", { name: "Opérations de paiement" }));
    expect(action("Nouveau paiement")).toBeEnabled();
  });
});

describe("PaymentsScreen while the whole year loads", () => {
  // More receipts than the newest read ahead, the last ones a pupil's of their own.
  const year = Array.from({ length: newestReceiptsCount + 5 }, (_, i) =>
    receipt({ id: 1000 - i, receipt_key: "b-" + i, receipt_number: "REC-" + i, categories: ["Écolage"], amount: 1000,
      student: i < newestReceiptsCount ? "Rakoto Hery" : "Zafy Lova" }),
  );
  const yearTotal = formatAriary(year.length * 1000);
  const codes = () => texts(".receipts-table tbody code");

  it("draws the newest receipts first, while the tiles, the total and the picker wait for the whole year", async () => {
    serveReceipts(year);
    const release = holdWholeYear();
    await show(screenProps({ actualActiveYear: open }));
    await waitFor(() => expect(codes()[0]).toBe("REC-0"));
    expect(codes().slice(0, 3)).toEqual(["REC-0", "REC-1", "REC-2"]);
    expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", "…"]);
    expect(texts(".stat-card strong")).toEqual(["0 Ar", "0"]);
    expect(action("Reçu de paiement")).toBeDisabled();

    release();
    await waitFor(() => expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", yearTotal]));
    expect(texts(".stat-card strong")).toEqual([yearTotal, String(year.length)]);
    expect(codes()[0]).toBe("REC-0");
    await userEvent.click(action("Reçu de paiement"));
    expect(texts("option", control("Paiement"))).toHaveLength(year.length);
  });

  it("shows a search typed early once the whole year is in, with every match", async () => {
    serveReceipts(year);
    const release = holdWholeYear();
    await show(screenProps({ actualActiveYear: open }));
    await waitFor(() => expect(codes()[0]).toBe("REC-0"));
    await userEvent.type(screen.getAllByRole("textbox")[1], "zafy");
    // Among the newest alone there is no match: the list waits rather than saying so.
    expect(screen.queryByText("Aucun paiement")).toBeNull();
    expect(screen.getByText("Chargement…")).toBeInTheDocument();
    expect(codes()).toEqual([]);

    release();
    const matches = year.slice(newestReceiptsCount).map((row) => row.receipt_number);
    await waitFor(() => expect(codes()).toEqual(matches));
    expect(texts(".stat-card strong")).toEqual([formatAriary(5000), "5"]);
    expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", formatAriary(5000)]);
  });

  it("shows a receipt recorded while the whole year is on its way, once the year is loaded again", async () => {
    const props = screenProps({ actualActiveYear: open });
    const release = holdWholeYear();
    const { rerender } = render(<PaymentsScreen {...props} />);
    await waitFor(() => expect(codes()).toEqual(["REC-20251003-000042", "REC-ANCIEN-3"]));
    await openFormFor("102");
    await userEvent.click(within(feeCard("Football")).getByRole("button", { name: "Ajouter · 5.000 Ar" }));
    host.on("payments.record", { batchId: "b-new", receiptNumber: "REC-NEW", lineCount: 1 });
    const recorded = receipt({ id: 20, receipt_key: "b-new", receipt_number: "REC-NEW", payment_date: "2025-10-04", amount: 5000,
      categories: ["Football"], lines: [{ id: 20, label: "Football", amount: 5000 }] });
    host.on("payments.receipt", (args) => (args.receiptKey === "b-new" ? [recorded] : []));
    serveReceipts([recorded, ...receipts]);
    await userEvent.click(within(dialog()).getByRole("button", { name: "Enregistrer le paiement" }));
    await waitFor(() => expect(props.refresh).toHaveBeenCalled());
    rerender(<PaymentsScreen {...props} refreshKey={1} />);
    // The newest of the new load already hold it.
    await waitFor(() => expect(codes()).toEqual(["REC-NEW", "REC-20251003-000042", "REC-ANCIEN-3"]));
    expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", "…"]);

    // The whole year read before the payment comes too late to count.
    release();
    await waitFor(() => expect(texts(".receipts-table tfoot td")).toEqual(["Total affiché", formatAriary(70000)]));
    expect(codes()).toEqual(["REC-NEW", "REC-20251003-000042", "REC-ANCIEN-3"]);
    expect(texts(".stat-card strong")).toEqual([formatAriary(70000), "3"]);
    await waitFor(() => expect(texts(".receipt-lines tbody tr")).toEqual(["Football5.000 Ar"]));
    expect(wholeYearLoads()).toHaveLength(2);
  });
});
