import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { academicYear, installFakeHost, screenProps, type FakeHost } from "../years/screenTestSupport";
import { PaymentsScreen } from "./PaymentsScreen";
import type { PaymentChoice, ReceiptLine, ReceiptSummary } from "./paymentTypes";

const open = academicYear(1, "2025–2026", { is_active: 1, end_date: "2025-12-31" });

const receipt = (key: string, number: string, amount: number): ReceiptFixture => ({
  id: 1,
  receipt_key: key,
  receipt_number: number,
  payment_date: "2025-10-03",
  student: "Rakoto Hery",
  class_name: "6e A",
  method: "Espèces",
  mobile_operator: "",
  reference: "",
  categories: ["Droit d'inscription"],
  amount,
  lines: [{ id: 1, label: "Droit d'inscription", amount }],
});
const football: PaymentChoice = { key: "activity-7", kind: "activity", id: 7, label: "Football", amount: 5000, frequency: "unique" };

type HostWindow = Window & { webkit: { messageHandlers: { tavelune: { postMessage: (message: string) => Promise<string> } } } };

// A receipt as the screen's tests describe it: its summary and the lines the dialog reads apart.
type ReceiptFixture = ReceiptSummary & { lines: ReceiptLine[] };

// Answers the year's receipts without their lines, and each receipt's lines by its key.
function serveReceipts(list: ReceiptFixture[]) {
  host.on("payments.receipts", list.map(({ lines: _lines, ...summary }) => summary));
  host.on("payments.receiptLines", (args) => list.find((row) => row.receipt_key === args.receiptKey)?.lines ?? []);
}

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  serveReceipts([receipt("b-2", "REC-2", 20000), receipt("LEGACY-3", "REC-ANCIEN-3", 15000)]);
  host.on("payments.classes", [{ id: 10, name: "6e A", room: null }]);
  host.on("payments.pupils", [{ id: 102, class_id: 10, name: "Rakoto Hery", class_name: "6e A" }]);
  host.on("payments.feeTypes", []);
  host.on("payments.months", []);
  host.on("payments.paidMonths", []);
  host.on("payments.choices", [football]);
  host.on("payments.receiptPdf", true);
});
afterEach(() => host.uninstall());

// Holds the document command's answer until the test releases it.
function holdReceiptAnswers() {
  const bridge = (window as unknown as HostWindow).webkit.messageHandlers.tavelune;
  const passOn = bridge.postMessage;
  let release: (answer: string) => void = () => {};
  const held: unknown[] = [];
  bridge.postMessage = (message) => {
    const { name, args } = JSON.parse(message) as { name: string; args: unknown };
    if (name !== "payments.receiptPdf") return passOn(message);
    held.push(args);
    return new Promise<string>((resolve) => (release = resolve));
  };
  return { held, answer: (value: unknown) => release(JSON.stringify(value)) };
}

const dialog = () => screen.getByRole("dialog");
const button = (name: string) => within(dialog()).getByRole("button", { name });
const formatField = () => within(dialog()).getByRole("combobox", { name: /Format du reçu/ });

async function openPicker() {
  const props = screenProps({ actualActiveYear: open });
  render(<PaymentsScreen {...props} />);
  await waitFor(() => expect(screen.getByRole("button", { name: "Reçu de paiement" })).toBeEnabled());
  await userEvent.click(screen.getByRole("button", { name: "Reçu de paiement" }));
  return props;
}

describe("receipt printing", () => {
  it("prints the chosen receipt in the chosen format and stays open for another", async () => {
    const props = await openPicker();
    expect([...formatField().querySelectorAll("option")].map((o) => [o.getAttribute("value"), o.textContent])).toEqual([
      ["a4", "A4"],
      ["a5", "A5"],
      ["thermal80", "Papier thermique grand (80 mm)"],
      ["thermal58", "Papier thermique petit (58 mm)"],
    ]);
    expect(formatField()).toHaveValue("a4");
    await userEvent.selectOptions(within(dialog()).getByRole("combobox", { name: /Paiement/ }), "LEGACY-3");
    await userEvent.selectOptions(formatField(), "thermal58");
    await userEvent.click(button("Générer le reçu PDF"));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Reçu de paiement généré.", "success"));
    expect(host.callsOf("payments.receiptPdf")).toEqual([{ batchId: "LEGACY-3", format: "thermal58" }]);

    await userEvent.selectOptions(formatField(), "a5");
    await userEvent.click(button("Générer le reçu PDF"));
    await waitFor(() => expect(host.callsOf("payments.receiptPdf")).toHaveLength(2));
    expect(host.callsOf("payments.receiptPdf")[1]).toEqual({ batchId: "LEGACY-3", format: "a5" });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("is busy while the document is made: no second print, no closing", async () => {
    const props = await openPicker();
    const { held, answer } = holdReceiptAnswers();
    await userEvent.click(button("Générer le reçu PDF"));
    expect(button("Génération…")).toBeDisabled();
    expect(within(dialog()).getByText("Fermer", { selector: "button" })).toBeDisabled();
    await userEvent.click(within(dialog()).getByText("Fermer", { selector: "button" }));
    await userEvent.click(screen.getByLabelText("Fermer", { selector: "header button" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    answer(false); // the save dialog was cancelled: nothing to say
    await waitFor(() => expect(button("Générer le reçu PDF")).toBeEnabled());
    expect(props.notify).not.toHaveBeenCalled();
    expect(held).toEqual([{ batchId: "b-2", format: "a4" }]);
    await userEvent.click(screen.getByLabelText("Fermer", { selector: "header button" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the host's refusal in an error toast", async () => {
    const props = await openPicker();
    host.fail("payments.receiptPdf", "Le reçu sélectionné est introuvable.");
    await userEvent.click(button("Générer le reçu PDF"));
    await waitFor(() =>
      expect(props.notify).toHaveBeenCalledWith("Génération du reçu impossible : Le reçu sélectionné est introuvable.", "error"),
    );
    expect(button("Générer le reçu PDF")).toBeEnabled();
  });

  it("keeps the format from one opening to the next and goes back to A4 after a payment", async () => {
    const props = await openPicker();
    await userEvent.selectOptions(formatField(), "thermal80");
    await userEvent.click(within(dialog()).getByText("Fermer", { selector: "button" }));
    await userEvent.click(screen.getByRole("button", { name: "Reçu de paiement" }));
    expect(formatField()).toHaveValue("thermal80");
    await userEvent.click(within(dialog()).getByText("Fermer", { selector: "button" }));

    await userEvent.click(screen.getByRole("button", { name: "Nouveau paiement" }));
    await userEvent.selectOptions(within(dialog()).getByRole("combobox", { name: /Classe/ }), "10");
    await userEvent.selectOptions(within(dialog()).getByRole("combobox", { name: /Élève/ }), "102");
    await userEvent.click(await within(dialog()).findByRole("button", { name: "Ajouter · 5.000 Ar" }));
    host.on("payments.record", { batchId: "b-2", receiptNumber: "REC-2", lineCount: 1 });
    await userEvent.click(button("Enregistrer le paiement"));
    await waitFor(() => expect(props.refresh).toHaveBeenCalled());
    expect(within(dialog()).getByText("L’encaissement est enregistré.")).toBeInTheDocument();
    expect(formatField()).toHaveValue("a4");
    await userEvent.click(button("Générer le reçu PDF"));
    await waitFor(() => expect(host.callsOf("payments.receiptPdf")).toEqual([{ batchId: "b-2", format: "a4" }]));
  });
});
