import { Banknote, Calculator, FileDown, Receipt, TrendingUp } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  Page,
  StatCard,
  TextField,
  YearNotice,
  formatAriary,
  toNumberOrZero,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { saveDocument } from "../../documents/saveDocument";
import "./accounting.css";

// The period's sums as C++ answers them (one row).
export type AccountingTotals = {
  receipts: number;
  expenses: number;
  salaries: number;
  balance: number;
};

export function AccountingScreen({ activeYear: year, refreshKey, notify }: ScreenProps) {
  const startDate = year?.start_date ?? "";
  const endDate = year?.end_date ?? "";
  const [from, setFrom] = useState(startDate);
  const [to, setTo] = useState(endDate);
  const generating = useBusy();

  // A change of the viewed year (or of its dates) puts the period back on the year's bounds; a
  // refresh does not.
  useEffect(() => {
    setFrom(startDate);
    setTo(endDate);
  }, [year?.id, startDate, endDate]);

  const totals = useQuery<AccountingTotals>(
    "accounting.totals",
    { yearId: year?.id ?? 0, from, to },
    [refreshKey],
    Boolean(year),
  );
  const row = totals.rows[0];
  const receipts = toNumberOrZero(row?.receipts);
  const expenses = toNumberOrZero(row?.expenses);
  const salaries = toNumberOrZero(row?.salaries);
  const balance = toNumberOrZero(row?.balance);
  const positive = balance >= 0;

  const generate = async () => {
    if (from && to && from > to) {
      notify("La date de début doit précéder la date de fin.", "error");
      return;
    }
    await generating.run(() =>
      saveDocument("accounting.report", { yearId: year?.id ?? null, from, to }, notify, {
        success: "Comptabilité générale PDF générée.",
      }),
    );
  };

  return (
    <Page
      title="Comptabilité générale"
      subtitle="Synthèse des recettes, dépenses diverses et paiements des personnels sur une période définie."
      actions={
        <Button type="button" icon={FileDown} disabled={!year || generating.busy} onClick={() => void generate()}>
          {generating.busy ? "Génération…" : "Générer le PDF comptable"}
        </Button>
      }
    >
      <YearNotice year={year} />
      <Card title="Période comptable" className="accounting-period">
        <div className="form-grid">
          <TextField label="Du" name="from" type="date" min={startDate} max={to || endDate} value={from} onValue={setFrom} />
          <TextField label="Au" name="to" type="date" min={from || startDate} max={endDate} value={to} onValue={setTo} />
        </div>
      </Card>

      <div className="stats-grid">
        <StatCard label="Recettes" value={formatAriary(receipts)} icon={Banknote} tone="green" />
        <StatCard label="Dépenses" value={formatAriary(expenses)} icon={TrendingUp} tone="red" />
        <StatCard label="Salaires" value={formatAriary(salaries)} icon={Calculator} tone="blue" />
        <StatCard label="Solde" value={formatAriary(balance)} icon={Receipt} tone={positive ? "green" : "red"} />
      </div>

      <Card title="Lecture du solde">
        <div className={"accounting-balance " + (positive ? "positive" : "negative")}>
          <span>Recettes - dépenses - salaires</span>
          <strong>{formatAriary(balance)}</strong>
        </div>
      </Card>
    </Page>
  );
}
