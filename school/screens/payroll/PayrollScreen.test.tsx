import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { FakeObserver, endComesIntoView, watchesGone } from "../../../shell/kit/observerTestSupport";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { academicYear, installFakeHost, screenProps, sessionUser, type FakeHost } from "../years/screenTestSupport";
import { PayrollScreen } from "./PayrollScreen";
import type { PayrollComputation, PayrollRow, PayrollTeacher } from "./payrollTypes";

const open = academicYear(1, "2025–2026", { is_active: 1 });
const closed = academicYear(3, "2024–2025", { status: "closed" });

const teachers: PayrollTeacher[] = [
  { id: 7, last_name: "Andry", first_name: "Tiana", base_salary: 300000, dependents: 0 },
  { id: 8, last_name: "Rakoto", first_name: "Hery", base_salary: 1000000, dependents: 2 },
];

function pay(id: number, teacher: string, month: string, label: string, net: number): PayrollRow {
  return {
    id,
    teacher_id: id,
    pay_month: month,
    month_label: label,
    teacher,
    gross_salary: 1000000,
    cnaps_employee: 10000,
    ostie_employee: 10000,
    irsa: 99500,
    other_deductions_total: 0,
    net_salary: net,
  };
}

// As the register answers them: newest month first, then by last name.
const pays: PayrollRow[] = [
  pay(1, "Andry Tiana", "2026-03", "mars 2026", 294000),
  pay(2, "Rakoto Hery", "2026-03", "mars 2026", 880500),
  pay(3, "Rakoto Hery", "2026-02", "février 2026", 880500),
];

function computation(changes: Partial<PayrollComputation> = {}): PayrollComputation {
  return {
    gross: 0,
    taxable: 0,
    cnapsEmployee: 0,
    cnapsEmployer: 0,
    ostieEmployee: 0,
    ostieEmployer: 0,
    irsa: 0,
    otherEarnings: 0,
    otherDeductions: 0,
    netBeforeOtherDeductions: 0,
    net: 0,
    employerCost: 0,
    ...changes,
  };
}

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.on("payroll.rates", { rates: {}, month: "2026-04" });
  host.on("payroll.teachers", teachers);
  host.on("payroll.list", pays);
  host.on("payroll.preview", (args) =>
    computation({ gross: Number(args.baseSalary) || 0, net: (Number(args.baseSalary) || 0) - 1, irsa: 3000 }),
  );
  host.on("payroll.save", { id: 4 });
  host.on("payroll.payslip", true);
});
afterEach(() => host.uninstall());

// Holds the answers of one command until the test lets them go.
function holdCommand(name: string) {
  type Bridge = { postMessage: (message: string) => Promise<unknown> };
  const bridge = (window as unknown as { webkit: { messageHandlers: { tavelune: Bridge } } }).webkit.messageHandlers.tavelune;
  const original = bridge.postMessage;
  let release: () => void = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  bridge.postMessage = async (message: string) => {
    if ((JSON.parse(message) as { name: string }).name === name) await gate;
    return original(message);
  };
  return () => release();
}

async function show(props: ReturnType<typeof screenProps>) {
  render(<PayrollScreen {...props} />);
  await waitFor(() => expect(document.querySelector(".loading")).toBeNull());
  await waitFor(() => expect(host.callsOf("payroll.rates").length).toBeGreaterThan(0));
  return props;
}

function folders() {
  return [...document.querySelectorAll(".payroll-month-folders > .card")].map((card) => ({
    title: card.querySelector("h2")?.textContent,
    subtitle: card.querySelector(".card-header p")?.textContent,
    rows: [...card.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)),
  }));
}

const previewCell = (label: string) =>
  [...document.querySelectorAll(".payroll-preview > div")].find((cell) => cell.querySelector("span")?.textContent === label)
    ?.querySelector("strong")?.textContent;

async function openForm() {
  await userEvent.click(screen.getByRole("button", { name: "Calculer une paie" }));
  return screen.findByRole("dialog");
}

describe("PayrollScreen", () => {
  it("lists the year's pays by month, and finds them by name or month", async () => {
    await show(screenProps({ actualActiveYear: open }));
    expect(host.callsOf("payroll.list")).toEqual([{ yearId: 1 }]);
    expect(screen.getByRole("heading", { level: 1, name: "Paie des personnels" })).toBeInTheDocument();
    expect(folders()).toEqual([
      {
        title: "mars 2026",
        subtitle: "2 personnel(s) payé(s)",
        rows: [
          ["Andry Tiana", "1.000.000 Ar", "10.000 Ar", "10.000 Ar", "99.500 Ar", "0 Ar", "294.000 Ar", "PDF"],
          ["Rakoto Hery", "1.000.000 Ar", "10.000 Ar", "10.000 Ar", "99.500 Ar", "0 Ar", "880.500 Ar", "PDF"],
        ],
      },
      {
        title: "février 2026",
        subtitle: "1 personnel(s) payé(s)",
        rows: [["Rakoto Hery", "1.000.000 Ar", "10.000 Ar", "10.000 Ar", "99.500 Ar", "0 Ar", "880.500 Ar", "PDF"]],
      },
    ]);

    const search = screen.getByPlaceholderText("Rechercher par nom du personnel ou par mois…");
    for (const [text, titles] of [
      ["  FÉVRIER ", ["février 2026"]],
      ["2026-03", ["mars 2026"]],
      ["rakoto", ["mars 2026", "février 2026"]],
    ] as const) {
      fireEvent.change(search, { target: { value: text } });
      expect(folders().map((f) => f.title)).toEqual(titles);
    }
    fireEvent.change(search, { target: { value: "Rabe" } });
    expect(screen.getByText("Aucune paie ne correspond à la recherche")).toBeInTheDocument();
  });

  it("draws first the months that fill the view, the others as the list's end nears the view", async () => {
    watchesGone();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    try {
      const months = Array.from({ length: 10 }, (_, m) => `2026-${String(12 - m).padStart(2, "0")}`);
      host.on("payroll.list", months.flatMap((month, m) =>
        Array.from({ length: 6 }, (_, t) => pay(100 * m + t, `Prof ${t}`, month, `mois ${month}`, 500000))));
      await show(screenProps({ user: sessionUser("directeur"), actualActiveYear: open }));
      // Six payslips a month: as many months as it takes to fill the view, then as many more.
      const fill = Math.ceil(window.innerHeight / (100 + 6 * 56));
      expect(folders().map((card) => card.title)).toEqual(months.slice(0, fill).map((month) => `mois ${month}`));
      endComesIntoView();
      expect(folders()).toHaveLength(2 * fill);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("a year without pays says so and still computes", async () => {
    host.on("payroll.list", []);
    await show(screenProps({ actualActiveYear: open }));
    expect(screen.getByText("Aucune paie enregistrée")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Calculer une paie" })).toBeEnabled();
  });

  it.each([
    ["no year", screenProps(), "Créez et activez une année scolaire pour utiliser ce module."],
    ["a closed year", screenProps({ actualActiveYear: open, viewedYear: closed }), "Année 2024–2025 clôturée : consultation uniquement."],
  ])("with %s nothing can be computed", async (_, props, notice) => {
    await show(props);
    expect(screen.getByText(notice)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Calculer une paie" })).toBeDisabled();
  });

  it("without an active teacher nothing can be computed; a closed year's payslips still print", async () => {
    host.on("payroll.teachers", []);
    const props = await show(screenProps({ actualActiveYear: open, viewedYear: closed }));
    expect(screen.getByRole("button", { name: "Calculer une paie" })).toBeDisabled();
    await userEvent.click(screen.getAllByRole("button", { name: "PDF" })[0]);
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletin de paiement du personnel généré.", "success"));
    expect(host.callsOf("payroll.payslip")).toEqual([{ yearId: 3, payrollId: 1 }]);
  });

  it("a secretary sees nothing and calls nothing", async () => {
    render(<PayrollScreen {...screenProps({ actualActiveYear: open, user: sessionUser("secretaire") })} />);
    expect(screen.getByText("Action réservée au directeur.")).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it("computes live in C++ and saves the form", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const dialog = await openForm();
    expect(within(dialog).getByRole("heading", { name: "Calculer la paie" })).toBeInTheDocument();
    const select = within(dialog).getByRole("combobox");
    expect(select).toHaveValue("");
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual(["Sélectionner…", "Andry Tiana", "Rakoto Hery"]);
    const month = dialog.querySelector("input[type=month]") as HTMLInputElement;
    expect(month).toHaveValue("2026-04");
    const submit = within(dialog).getByRole("button", { name: "Enregistrer la paie" });
    expect(submit).toBeDisabled();
    expect(within(dialog).getByText("Aucun avantage supplémentaire.")).toBeInTheDocument();
    expect(within(dialog).getByText("Aucune déduction supplémentaire.")).toBeInTheDocument();
    expect(within(dialog).getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked)).toEqual([true, true, true]);

    // Choosing a teacher offers his base salary; the preview follows.
    await userEvent.selectOptions(select, "8");
    const numbers = () => [...dialog.querySelectorAll("input[type=number]")] as HTMLInputElement[];
    expect(numbers()[0]).toHaveValue(1000000);
    await waitFor(() => expect(previewCell("Salaire brut")).toBe("1.000.000 Ar"));
    expect(previewCell("IRSA")).toBe("- 3.000 Ar");
    expect(previewCell("Net à payer")).toBe("999.999 Ar");
    fireEvent.change(numbers()[1], { target: { value: "50000" } });

    // Extra lines: add two earnings, remove one; add a deduction.
    const earnings = within(dialog).getByRole("heading", { name: "Autres primes ou avantages" }).closest(".card") as HTMLElement;
    const deductions = within(dialog).getByRole("heading", { name: "Autres déductions" }).closest(".card") as HTMLElement;
    await userEvent.click(within(earnings).getByRole("button", { name: "Ajouter" }));
    await userEvent.click(within(earnings).getByRole("button", { name: "Ajouter" }));
    const labels = within(earnings).getAllByPlaceholderText("Libellé : prime de transport…");
    await userEvent.type(labels[0], "Transport");
    fireEvent.change(within(earnings).getAllByPlaceholderText("Montant (Ar)")[0], { target: { value: "20000" } });
    await userEvent.click(within(earnings).getAllByRole("button", { name: "Retirer" })[1]);
    await userEvent.click(within(deductions).getByRole("button", { name: "Ajouter" }));
    await userEvent.type(within(deductions).getByPlaceholderText("Libellé : avance, retenue…"), "Avance");
    fireEvent.change(within(deductions).getByPlaceholderText("Montant (Ar)"), { target: { value: "30000" } });
    await userEvent.click(within(dialog).getByRole("checkbox", { name: "IRSA" }));
    await waitFor(() =>
      expect(host.callsOf("payroll.preview").at(-1)).toEqual({
        teacherId: 8,
        baseSalary: "1000000",
        bonuses: "50000",
        allowances: "0",
        otherEarnings: [{ label: "Transport", amount: "20000" }],
        otherDeductions: [{ label: "Avance", amount: "30000" }],
        useCnaps: true,
        useOstie: true,
        useIrsa: false,
      }),
    );

    // A refused save keeps the form; the next one closes it.
    host.fail("payroll.save", "Cette année est clôturée et ne peut plus être modifiée.");
    await userEvent.click(submit);
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith(
        "Enregistrement de la paie impossible : Cette année est clôturée et ne peut plus être modifiée.",
        "error",
      ),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    host.on("payroll.save", { id: 4 });
    await userEvent.click(submit);
    await waitFor(() => expect(props.refresh).toHaveBeenCalledWith("Paie calculée, enregistrée et ajoutée à la liste."));
    expect(host.callsOf("payroll.save").at(-1)).toEqual({
      ...host.callsOf("payroll.preview").at(-1),
      yearId: 1,
      payMonth: "2026-04",
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(host.callsOf("payroll.list").length).toBeGreaterThanOrEqual(2);

    // A new form starts from scratch.
    const again = await openForm();
    expect(within(again).getByRole("combobox")).toHaveValue("");
    expect(within(again).getByText("Aucun avantage supplémentaire.")).toBeInTheDocument();
  });

  it("the empty choice puts the base salary back to 0", async () => {
    await show(screenProps({ actualActiveYear: open }));
    const dialog = await openForm();
    const select = within(dialog).getByRole("combobox");
    await userEvent.selectOptions(select, "7");
    expect(dialog.querySelector("input[type=number]")).toHaveValue(300000);
    await userEvent.selectOptions(select, "");
    expect(dialog.querySelector("input[type=number]")).toHaveValue(0);
  });

  it("without readable rates the form does not open", async () => {
    host.fail("payroll.rates", "Le barème IRSA enregistré est illisible : …");
    await show(screenProps({ actualActiveYear: open }));
    await userEvent.click(screen.getByRole("button", { name: "Calculer une paie" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("payslips: saved, cancelled, failed", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const button = () => screen.getAllByRole("button", { name: /PDF|Génération…/ })[1];
    const release = holdCommand("payroll.payslip");
    await userEvent.click(button());
    expect(button()).toHaveTextContent("Génération…");
    expect(button()).toBeDisabled();
    release();
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletin de paiement du personnel généré.", "success"));
    expect(host.callsOf("payroll.payslip")).toEqual([{ yearId: 1, payrollId: 2 }]);
    expect(button()).toHaveTextContent("PDF");

    props.notify.mockClear();
    host.on("payroll.payslip", false);
    await userEvent.click(button());
    await waitFor(() => expect(host.callsOf("payroll.payslip")).toHaveLength(2));
    expect(props.notify).not.toHaveBeenCalled();

    host.fail("payroll.payslip", "Bulletin de paie introuvable.");
    await userEvent.click(button());
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletin de paie introuvable.", "error"));
  });

  it("two fast clicks on a payslip, or on two rows, print one payslip", async () => {
    const props = await show(screenProps({ actualActiveYear: open }));
    const buttons = () => screen.getAllByRole("button", { name: /PDF|Génération…/ });
    const release = holdCommand("payroll.payslip");
    fireEvent.click(buttons()[1]);
    fireEvent.click(buttons()[1]);
    fireEvent.click(buttons()[0]);
    release();
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bulletin de paiement du personnel généré.", "success"));
    await waitFor(() => expect(buttons()[1]).toHaveTextContent("PDF"));
    expect(host.callsOf("payroll.payslip")).toEqual([{ yearId: 1, payrollId: 2 }]);
    expect(props.notify).toHaveBeenCalledTimes(1);
  });
});
