import { Calculator, FileDown } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  DataTable,
  EmptyState,
  Loading,
  MoreOnScroll,
  Page,
  SearchCard,
  YearNotice,
  errorText,
  formatAriary,
  invokeHost,
  useBlocksInView,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { PayrollForm } from "./PayrollForm";
import { draftArgs, monthGroups, newPayrollDraft, type PayrollDraft, type PayrollRow, type PayrollTeacher } from "./payrollTypes";
import "./payroll.css";

const payrollHead = ["Personnel", "Brut", "CNaPS", "OSTIE", "IRSA", "Autres déductions", "Net", "Bulletin"];

// What the form needs before it can compute: the stored rates are readable, and the default month.
type PayrollSetup = { month: string };

function usePayrollSetup(refreshKey: number, enabled: boolean): PayrollSetup | null {
  const [setup, setSetup] = useState<PayrollSetup | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let current = true;
    invokeHost<{ month: string }>("payroll.rates").then(
      (answer) => current && setSetup({ month: answer.month }),
      () => current && setSetup(null),
    );
    return () => {
      current = false;
    };
  }, [refreshKey, enabled]);
  return setup;
}

// A month's card counts its header and its table's head (taken low), and a line per payslip.
const monthChrome = 100;
const payslipRowHeight = 56;

export function PayrollScreen({ user, activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const director = user.role === "directeur";
  const teachers = useQuery<PayrollTeacher>("payroll.teachers", {}, [refreshKey], director);
  const pays = useQuery<PayrollRow>("payroll.list", { yearId: year?.id ?? 0 }, [refreshKey], director && Boolean(year));
  const setup = usePayrollSetup(refreshKey, director);

  const [search, setSearch] = useState("");
  const [draft, setDraft] = useState<PayrollDraft | null>(null);
  const [printing, setPrinting] = useState<number | null>(null);
  // One payslip at a time: a second click, on this row or another, waits for the first to end.
  const printer = useBusy();

  if (!director) return <EmptyState title="Action réservée au directeur." text={null} />;

  const writable = Boolean(year) && year?.status !== "closed";
  const open = () => {
    if (setup) setDraft(newPayrollDraft(setup.month));
  };

  const save = async () => {
    if (!draft) return;
    try {
      await invokeHost("payroll.save", { yearId: year?.id ?? null, payMonth: draft.pay_month, ...draftArgs(draft) });
      setDraft(null);
      await pays.reload();
      await refresh("Paie calculée, enregistrée et ajoutée à la liste.");
    } catch (error) {
      notify("Enregistrement de la paie impossible : " + errorText(error, "Erreur inconnue"), "error");
    }
  };

  const printPayslip = (row: PayrollRow) =>
    printer.run(async () => {
      if (!year) return;
      setPrinting(row.id);
      try {
        const saved = await invokeHost<boolean>("payroll.payslip", { yearId: year.id, payrollId: row.id });
        if (saved === true) notify("Bulletin de paiement du personnel généré.", "success");
      } catch (error) {
        notify(errorText(error, "Génération du bulletin impossible."), "error");
      } finally {
        setPrinting(null);
      }
    });

  const groups = monthGroups(pays.rows, search);
  // The months come by steps of as many as fill the view: a year of ten months of thirty payslips
  // laid out ten tables before showing the first.
  const drawnMonths = useBlocksInView(
    groups.map((group) => group.rows.length),
    [search, year?.id],
    pays.loading,
    monthChrome,
    payslipRowHeight,
  );

  return (
    <Page
      title="Paie des personnels"
      subtitle="Paie des enseignants et personnels, avec CNaPS, OSTIE, IRSA et retenues personnalisées."
      actions={
        <Button type="button" icon={Calculator} disabled={!writable || teachers.rows.length === 0} onClick={open}>
          Calculer une paie
        </Button>
      }
    >
      <YearNotice year={year} />
      <div className="notice info">
        Les calculs utilisent le barème enregistré dans « Taux sociaux & fiscaux ». Vérifiez toujours les taux
        applicables avant une paie réelle.
      </div>
      <SearchCard value={search} onChange={setSearch} placeholder="Rechercher par nom du personnel ou par mois…" />

      {pays.loading ? (
        <Loading />
      ) : pays.rows.length === 0 ? (
        <EmptyState title="Aucune paie enregistrée" />
      ) : groups.length === 0 ? (
        <EmptyState title="Aucune paie ne correspond à la recherche" text={null} />
      ) : (
        <div className="payroll-month-folders">
          {groups.slice(0, drawnMonths.count).map((group) => (
            <Card key={group.month} title={group.label} subtitle={group.rows.length + " personnel(s) payé(s)"}>
              <DataTable embedded head={payrollHead}>
                {group.rows.map((row) => (
                  <tr key={row.id}>
                    <td>
                      <strong>{row.teacher}</strong>
                    </td>
                    <td>{formatAriary(row.gross_salary)}</td>
                    <td>{formatAriary(row.cnaps_employee)}</td>
                    <td>{formatAriary(row.ostie_employee)}</td>
                    <td>{formatAriary(row.irsa)}</td>
                    <td>{formatAriary(row.other_deductions_total)}</td>
                    <td>
                      <strong className="positive">{formatAriary(row.net_salary)}</strong>
                    </td>
                    <td>
                      <Button
                        type="button"
                        variant="secondary"
                        icon={FileDown}
                        disabled={printing === row.id}
                        onClick={() => void printPayslip(row)}
                      >
                        {printing === row.id ? "Génération…" : "PDF"}
                      </Button>
                    </td>
                  </tr>
                ))}
              </DataTable>
            </Card>
          ))}
          <MoreOnScroll {...drawnMonths} />
        </div>
      )}

      {draft ? (
        <PayrollForm
          draft={draft}
          teachers={teachers.rows}
          onChange={setDraft}
          onSubmit={save}
          onClose={() => setDraft(null)}
        />
      ) : null}
    </Page>
  );
}
