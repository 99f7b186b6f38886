import { CircleCheck, FileDown } from "lucide-react";
import { Button, Field, Loading, Modal, SelectInput, formatAriary } from "../../../shell/kit";
import type { ReceiptSelection, ReceiptSummary } from "./paymentTypes";

export type ReceiptDialogProps = {
  selection: ReceiptSelection;
  // Every receipt of the year, newest first, whatever the search.
  receipts: ReceiptSummary[];
  // The list is loading; a receipt just recorded shows once the list has it.
  loading: boolean;
  onSelect: (selection: ReceiptSelection) => void;
  onClose: () => void;
  // Lays out the receipt's document; the dialog offers it only when given.
  onPrintReceipt?: (receiptKey: string) => void;
};

// One receipt and its lines: picked from the year's receipts, or the one just recorded.
export function ReceiptDialog({ selection, receipts, loading, onSelect, onClose, onPrintReceipt }: ReceiptDialogProps) {
  const receipt = receipts.find((row) => row.receipt_key === selection.key);

  const pick = (key: string) => {
    const found = receipts.find((row) => row.receipt_key === key);
    onSelect({ key, receiptNumber: found?.receipt_number ?? "", picker: true });
  };

  return (
    <Modal
      title={selection.picker ? "Générer un reçu de paiement" : "Paiement enregistré"}
      subtitle={selection.receiptNumber}
      onClose={onClose}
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
          <Field label="Paiement">
            <SelectInput name="receipt" value={selection.key} onChange={(event) => pick(event.target.value)}>
              {receipts.map((row) => (
                <option key={row.receipt_key} value={row.receipt_key}>
                  {row.receipt_number + " · " + (row.student ?? "") + " · " + formatAriary(row.amount)}
                </option>
              ))}
            </SelectInput>
          </Field>
        ) : null}
        {receipt ? (
          <div className="table-wrap embedded receipt-lines">
            <table>
              <thead>
                <tr>
                  <th>Frais payés</th>
                  <th>Montant</th>
                </tr>
              </thead>
              <tbody>
                {receipt.lines.map((line) => (
                  <tr key={line.id}>
                    <td>{line.label}</td>
                    <td>{formatAriary(line.amount)}</td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <td>{(receipt.student ?? "") + " · " + (receipt.class_name ?? "")}</td>
                  <td>
                    <strong>{formatAriary(receipt.amount)}</strong>
                  </td>
                </tr>
              </tfoot>
            </table>
          </div>
        ) : loading || !selection.picker ? (
          <Loading />
        ) : (
          <div className="notice warning">Le reçu sélectionné est introuvable.</div>
        )}
        <div className="form-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Fermer
          </Button>
          {onPrintReceipt ? (
            <Button type="button" icon={FileDown} disabled={!receipt} onClick={() => onPrintReceipt(selection.key)}>
              Générer le reçu PDF
            </Button>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}
