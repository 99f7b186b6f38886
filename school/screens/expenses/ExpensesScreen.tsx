import { Banknote, Plus } from "lucide-react";
import { useState } from "react";
import {
  ActionsCell,
  Badge,
  Button,
  Card,
  DataTable,
  FormModal,
  ListState,
  Page,
  SearchBox,
  SelectField,
  StatCard,
  TextField,
  YearNotice,
  errorText,
  formatAriary,
  formatDate,
  invokeHost,
  toNumberOrZero,
  useFormState,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./expenses.css";

export type ExpenseRow = {
  id: number;
  academic_year_id: number;
  expense_date: string;
  category: string;
  description: string;
  amount: number;
  reference: string | null;
};

type ExpenseForm = {
  expense_date: string;
  category: string;
  description: string;
  amount: string;
  reference: string;
};

export const expenseCategories = ["Fonctionnement", "Fournitures", "Entretien", "Équipement", "Transport", "Autre"];

// Today's UTC date, taken once when the interface loads.
const todayIsoDate = new Date().toISOString().slice(0, 10);

function blankForm(): ExpenseForm {
  return { expense_date: todayIsoDate, category: "Fonctionnement", description: "", amount: "", reference: "" };
}

// The search text is compared as typed (not trimmed), in lower case.
export function matchingExpenses(rows: ExpenseRow[], search: string): ExpenseRow[] {
  const wanted = search.toLowerCase();
  return rows.filter((row) =>
    [row.category, row.description, row.reference ?? ""].join(" ").toLowerCase().includes(wanted),
  );
}

export function expensesTotal(rows: ExpenseRow[]): number {
  return rows.reduce((sum, row) => sum + toNumberOrZero(row.amount), 0);
}

export function ExpensesScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const expenses = useQuery<ExpenseRow>("expenses.list", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const [search, setSearch] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const { values: form, setValues: setForm, bind } = useFormState<ExpenseForm>(blankForm);
  const writable = year?.status === "open";
  const shown = matchingExpenses(expenses.rows, search);
  const total = expensesTotal(shown);

  const fail = (error: unknown) => notify(errorText(error), "error");

  const save = async () => {
    try {
      await invokeHost("expenses.create", { yearId: year?.id ?? null, ...form });
      setFormOpen(false);
      setForm(blankForm());
      await refresh("Dépense enregistrée avec succès.");
    } catch (error) {
      fail(error);
    }
  };

  const remove = async (row: ExpenseRow) => {
    try {
      await invokeHost("expenses.delete", { id: row.id });
      await refresh("Dépense supprimée.");
    } catch (error) {
      fail(error);
    }
  };

  return (
    <Page
      title="Dépenses diverses"
      subtitle="Réservé au directeur : fonctionnement, achats et autres charges."
      actions={
        <Button type="button" icon={Plus} disabled={!writable} onClick={() => setFormOpen(true)}>
          Nouvelle dépense
        </Button>
      }
    >
      <YearNotice year={year} />
      <div className="stats-grid small">
        <StatCard label="Dépenses affichées" value={formatAriary(total)} icon={Banknote} tone="red" />
      </div>

      <Card className="expenses-card">
        <div className="expenses-search">
          <SearchBox value={search} onChange={setSearch} />
        </div>
        <ListState loading={expenses.loading} empty={shown.length === 0} emptyTitle="Aucune dépense">
          <DataTable
            embedded
            head={["Date", "Catégorie", "Description", "Référence", "Montant"]}
            actions
            foot={
              <tr>
                <td colSpan={4}>Total</td>
                <td>
                  <strong>{formatAriary(total)}</strong>
                </td>
                <td />
              </tr>
            }
          >
            {shown.map((row) => (
              <tr key={row.id}>
                <td>{formatDate(row.expense_date)}</td>
                <td>
                  <Badge tone="neutral">{row.category}</Badge>
                </td>
                <td>{row.description}</td>
                <td>{row.reference?.trim() ? row.reference : "—"}</td>
                <td>
                  <strong>{formatAriary(row.amount)}</strong>
                </td>
                <ActionsCell shown={writable} onDelete={() => remove(row)} />
              </tr>
            ))}
          </DataTable>
        </ListState>
      </Card>

      {formOpen ? (
        <FormModal title="Nouvelle dépense" onClose={() => setFormOpen(false)} onSubmit={save}>
          <div className="form-grid compact">
            <TextField label="Date" type="date" required {...bind("expense_date")} />
            <SelectField label="Catégorie" choices={expenseCategories} {...bind("category")} />
          </div>
          <TextField label="Description" required {...bind("description")} />
          <div className="form-grid compact">
            <TextField label="Montant (Ar)" type="number" required min={1} {...bind("amount")} />
            <TextField label="Référence" {...bind("reference")} />
          </div>
        </FormModal>
      ) : null}
    </Page>
  );
}
