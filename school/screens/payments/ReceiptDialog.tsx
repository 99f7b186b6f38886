import { CircleCheck, FileDown } from "lucide-react";
import { Button, DataTable, Loading, Modal, SelectField, formatAriary, useBusy, useQuery } from "../../../shell/kit";
import type { ReceiptLine, ReceiptSelection, ReceiptSummary } from "./paymentTypes";

// The papers a receipt prints on.
export type ReceiptFormat = "a4" | "a5" | "thermal80" | "thermal58";
export const receiptFormats: { value: ReceiptFormat; label: string }[] = [
  { value: "a4", label: "A4" },
  { value: "a5", label: "A5" },
  { value: "thermal80", label: "Papier thermique grand (80 mm)" },
  { value: "thermal58", label: "Papier thermique petit (58 mm)" },
];

export type ReceiptDialogProps = {
  // The year the receipts belong to; the dialog reads the shown receipt's lines by it.
  yearId: number;
  selection: ReceiptSelection;
  // Every receipt of the year, newest first, whatever the search.
  receipts: ReceiptSummary[];
  // The list is loading; a receipt just recorded shows once the list has it.
  loading: boolean;
  onSelect: (selection: ReceiptSelection) => void;
  onClose: () => void;
  // The paper chosen for the document; the screen keeps it from one opening to the next.
  format?: ReceiptFormat;
  onFormatChange?: (format: ReceiptFormat) => void;
  // Lays out the receipt's document; the dialog offers it only when given, and stays busy until
  // the returned promise settles.
  onPrintReceipt?: (receiptKey: string) => Promise<unknown> | void;
};

// One receipt and its lines: picked from the year's receipts, or the one just recorded.
export function ReceiptDialog({
  yearId,
  selection,
  receipts,
  loading,
  onSelect,
  onClose,
  format = "a4",
  onFormatChange,
  onPrintReceipt,
}: ReceiptDialogProps) {
  const receipt = receipts.find((row) => row.receipt_key === selection.key);
  const lines = useQuery<ReceiptLine>("payments.receiptLines", { yearId, receiptKey: selection.key }, [], Boolean(receipt));
  const { busy: generating, run } = useBusy();

  const close = () => {
    if (!generating) onClose();
  };
  const print = () => run(() => onPrintReceipt?.(selection.key));

  const pick = (key: string) => {
    const found = receipts.find((row) => row.receipt_key === key);
    onSelect({ key, receiptNumber: found?.receipt_number ?? "", picker: true });
  };

  return (
    <Modal
      title={selection.picker ? "Générer un reçu de paiement" : "Paiement enregistré"}
      subtitle={selection.receiptNumber}
      onClose={close}
    >
      <div className="form-stack">
        {selection.picker ? null : (
          <div className="receipt-success">
            <CircleCheck size={22} aria-hidden="true" />
            <div>
              <strong>L’encaissement est enregistré.</strong>
              <p>
                Vous pouvez imprimer le reçu maintenant ou le générer plus tard avec le bouton « Reçu de paiement » de cet
                onglet.
              </p>
            </div>
          </div>
        )}
        {selection.picker ? (
          <SelectField
            label="Paiement"
            name="receipt"
            value={selection.key}
            onValue={pick}
            choices={receipts}
            choiceValue={(row) => row.receipt_key}
            choiceLabel={(row) => row.receipt_number + " · " + (row.student ?? "") + " · " + formatAriary(row.amount)}
          />
        ) : null}
        {receipt && lines.error ? (
          <div className="notice warning">{lines.error.message}</div>
        ) : receipt && !lines.loading ? (
          <DataTable
            embedded
            wrapClassName="receipt-lines"
            head={["Frais payés", "Montant"]}
            foot={
              <tr>
                <td>{(receipt.student ?? "") + " · " + (receipt.class_name ?? "")}</td>
                <td>
                  <strong>{formatAriary(receipt.amount)}</strong>
                </td>
              </tr>
            }
          >
            {lines.rows.map((line) => (
              <tr key={line.id}>
                <td>{line.label}</td>
                <td>{formatAriary(line.amount)}</td>
              </tr>
            ))}
          </DataTable>
        ) : receipt || loading || !selection.picker ? (
          <Loading />
        ) : (
          <div className="notice warning">Le reçu sélectionné est introuvable.</div>
        )}
        {onPrintReceipt ? (
          <SelectField
            label="Format du reçu"
            name="receiptFormat"
            value={format}
            onValue={(value) => onFormatChange?.(value as ReceiptFormat)}
            choices={receiptFormats}
            choiceValue={(option) => option.value}
            choiceLabel={(option) => option.label}
          />
        ) : null}
        <div className="form-actions">
          <Button type="button" variant="ghost" disabled={generating} onClick={close}>
            Fermer
          </Button>
          {onPrintReceipt ? (
            <Button type="button" icon={FileDown} disabled={!receipt || generating} onClick={() => void print()}>
              {generating ? "Génération…" : "Générer le reçu PDF"}
            </Button>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}
