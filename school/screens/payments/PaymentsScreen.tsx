import { Banknote, FileDown, Plus, Receipt, Settings, TrendingUp } from "lucide-react";
import { useCallback, useState } from "react";
import {
  Button,
  ListState,
  Page,
  SearchCard,
  StatCard,
  YearNotice,
  errorText,
  formatAriary,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { FeeCatalog } from "./FeeCatalog";
import { FeeTypeModal } from "./FeeTypeModal";
import { saveDocument } from "../../documents/saveDocument";
import { PaymentForm, type RecordedPayment } from "./PaymentForm";
import { ReceiptDialog, type ReceiptFormat } from "./ReceiptDialog";
import { ReceiptsTable, receiptsTotal, useMatchingReceipts } from "./ReceiptsTable";
import { FinanceTrackingPanel } from "./tracking/FinanceTrackingPanel";
import { useReceipts } from "./useReceipts";
import type {
  FeeTypeRow,
  PaymentChoice,
  PaymentClass,
  PaymentPupil,
  ReceiptSelection,
} from "./paymentTypes";
import "./payments.css";

type InnerTab = "operations" | "tracking";

// How the payment form was opened: empty, or from a fee card with its class and fee.
type FormOpening = { key: number; classId?: number; choice?: PaymentChoice };

export function PaymentsScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const args = { yearId: year?.id ?? 0 };
  const viewing = Boolean(year);
  const receipts = useReceipts(args.yearId, refreshKey, viewing);
  const classes = useQuery<PaymentClass>("payments.classes", args, [refreshKey], viewing);
  const pupils = useQuery<PaymentPupil>("payments.pupils", args, [refreshKey], viewing);
  const feeTypes = useQuery<FeeTypeRow>("payments.feeTypes", args, [refreshKey], viewing);

  const [tab, setTab] = useState<InnerTab>("operations");
  const [search, setSearch] = useState("");
  const [feeTypeOpen, setFeeTypeOpen] = useState(false);
  const [formOpening, setFormOpening] = useState<FormOpening | null>(null);
  const [selection, setSelection] = useState<ReceiptSelection | null>(null);
  const [receiptFormat, setReceiptFormat] = useState<ReceiptFormat>("a4");

  const writable = year?.status === "open";
  const shown = useMatchingReceipts(receipts.rows, search);
  // While the whole year is on its way the table draws its newest receipts, unless a search asks
  // for matches among them all; the tiles, the total and the picker wait for the whole year.
  const early = search === "" ? receipts.newest : null;
  const drawn = early ?? shown;

  const openPaymentForm = useCallback(
    (classId?: number, choice?: PaymentChoice) =>
      setFormOpening((current) => ({ key: (current?.key ?? 0) + 1, classId, choice })),
    [],
  );

  const openReceiptPicker = () => {
    const newest = receipts.rows[0];
    if (newest) setSelection({ key: newest.receipt_key, receiptNumber: newest.receipt_number ?? "", picker: true });
  };

  const saved = async (payment: RecordedPayment) => {
    setFormOpening(null);
    setSelection({ key: payment.batchId, receiptNumber: payment.receiptNumber, picker: false });
    setReceiptFormat("a4");
    void receipts.addRecorded(payment.batchId);
    try {
      await refresh("Paiement enregistré · " + payment.receiptNumber + ".");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const printReceipt = (receiptKey: string) =>
    saveDocument("payments.receiptPdf", { batchId: receiptKey, format: receiptFormat }, notify, {
      success: "Reçu de paiement généré.",
      failurePrefix: "Génération du reçu impossible : ",
    });

  const operations = tab === "operations";
  return (
    <Page
      title={operations ? "Paiements frais de scolarités" : "Suivi financier"}
      subtitle={
        operations
          ? "Frais de cours, inscription et activités parascolaires."
          : "Analyse des encaissements, restes estimés et soldes par période."
      }
      actions={
        operations ? (
          <>
            <Button
              type="button"
              variant="secondary"
              icon={FileDown}
              disabled={receipts.rows.length === 0}
              onClick={openReceiptPicker}
            >
              Reçu de paiement
            </Button>
            <Button type="button" variant="secondary" icon={Settings} disabled={!writable} onClick={() => setFeeTypeOpen(true)}>
              Types de frais
            </Button>
            <Button
              type="button"
              icon={Plus}
              disabled={!writable || pupils.rows.length === 0}
              onClick={() => openPaymentForm()}
            >
              Nouveau paiement
            </Button>
          </>
        ) : null
      }
    >
      <div className="module-tabs payments-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={operations}
          className={operations ? "active" : ""}
          onClick={() => setTab("operations")}
        >
          <Receipt size={17} aria-hidden="true" />
          <span>Opérations de paiement</span>
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={!operations}
          className={operations ? "" : "active"}
          onClick={() => setTab("tracking")}
        >
          <TrendingUp size={17} aria-hidden="true" />
          <span>Suivi financier</span>
        </button>
      </div>

      {operations ? (
        <>
          <YearNotice year={year} />
          <div className="stats-grid small">
            <StatCard label="Total encaissé" value={formatAriary(receiptsTotal(shown))} icon={Banknote} tone="green" />
            <StatCard label="Opérations" value={String(shown.length)} icon={Receipt} tone="blue" />
          </div>

          <FeeCatalog classes={classes.rows} feeTypes={feeTypes.rows} onPick={openPaymentForm} />

          <SearchCard
            className="receipts-search"
            value={search}
            onChange={setSearch}
            placeholder="Élève, classe, frais ou référence…"
          />
          <ListState loading={receipts.loading && !early} empty={drawn.length === 0} emptyTitle="Aucun paiement">
            <ReceiptsTable receipts={drawn} whole={!early} />
          </ListState>
        </>
      ) : (
        <FinanceTrackingPanel year={year} refreshKey={refreshKey} />
      )}

      {feeTypeOpen && year ? (
        <FeeTypeModal
          year={year}
          classes={classes.rows}
          refresh={refresh}
          notify={notify}
          onClose={() => setFeeTypeOpen(false)}
        />
      ) : null}

      {formOpening && year ? (
        <PaymentForm
          key={formOpening.key}
          year={year}
          classes={classes.rows}
          pupils={pupils.rows}
          refreshKey={refreshKey}
          initialClassId={formOpening.classId}
          initialChoice={formOpening.choice}
          notify={notify}
          onClose={() => setFormOpening(null)}
          onSaved={(payment) => void saved(payment)}
        />
      ) : null}

      {selection ? (
        <ReceiptDialog
          yearId={args.yearId}
          selection={selection}
          receipts={receipts.rows}
          loading={receipts.loading}
          onSelect={setSelection}
          onClose={() => setSelection(null)}
          format={receiptFormat}
          onFormatChange={setReceiptFormat}
          onPrintReceipt={printReceipt}
        />
      ) : null}
    </Page>
  );
}
