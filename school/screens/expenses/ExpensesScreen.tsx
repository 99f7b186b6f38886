import { Banknote, Plus, Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SearchBox,
  SelectInput,
  StatCard,
  TextInput,
  YearNotice,
  errorText,
  formatAriary,
  formatDate,
  invokeHost,
  toNumberOrZero,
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
  const [form, setForm] = useState<ExpenseForm>(blankForm);
  const [saving, setSaving] = useState(false);
  const writable = year?.status === "open";
  const shown = matchingExpenses(expenses.rows, search);
  const total = expensesTotal(shown);

  const fail = (error: unknown) => notify(errorText(error), "error");
  const edit = (key: keyof ExpenseForm) => (value: string) => setForm((current) => ({ ...current, [key]: value }));
  const close = () => {
    if (!saving) setFormOpen(false);
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await invokeHost("expenses.create", { yearId: year?.id ?? null, ...form });
      setFormOpen(false);
      setForm(blankForm());
      await refresh("Dépense enregistrée avec succès.");
    } catch (error) {
      fail(error);
    } finally {
      setSaving(false);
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
        {expenses.loading ? (
          <Loading />
        ) : shown.length === 0 ? (
          <EmptyState title="Aucune dépense" />
        ) : (
          <div className="table-wrap embedded">
            <table>
              <thead>
                <tr>
                  <th>Date</th>
                  <th>Catégorie</th>
                  <th>Description</th>
                  <th>Référence</th>
                  <th>Montant</th>
                  <th aria-label="Actions" />
                </tr>
              </thead>
              <tbody>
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
                    <td className="actions-cell">
                      {writable ? (
                        <div className="row-actions">
                          <button
                            type="button"
                            className="danger"
                            title="Supprimer"
                            aria-label="Supprimer"
                            onClick={() => void remove(row)}
                          >
                            <Trash2 aria-hidden="true" />
                          </button>
                        </div>
                      ) : null}
                    </td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <td colSpan={4}>Total</td>
                  <td>
                    <strong>{formatAriary(total)}</strong>
                  </td>
                  <td />
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </Card>

      {formOpen ? (
        <Modal title="Nouvelle dépense" onClose={close}>
          <form className="form-stack" onSubmit={(event) => void save(event)}>
            <div className="form-grid compact">
              <Field label="Date" required>
                <TextInput
                  name="expense_date"
                  type="date"
                  required
                  value={form.expense_date}
                  onChange={(event) => edit("expense_date")(event.target.value)}
                />
              </Field>
              <Field label="Catégorie">
                <SelectInput name="category" value={form.category} onChange={(event) => edit("category")(event.target.value)}>
                  {expenseCategories.map((category) => (
                    <option key={category} value={category}>
                      {category}
                    </option>
                  ))}
                </SelectInput>
              </Field>
            </div>
            <Field label="Description" required>
              <TextInput
                name="description"
                required
                value={form.description}
                onChange={(event) => edit("description")(event.target.value)}
              />
            </Field>
            <div className="form-grid compact">
              <Field label="Montant (Ar)" required>
                <TextInput
                  name="amount"
                  type="number"
                  required
                  min={1}
                  value={form.amount}
                  onChange={(event) => edit("amount")(event.target.value)}
                />
              </Field>
              <Field label="Référence">
                <TextInput name="reference" value={form.reference} onChange={(event) => edit("reference")(event.target.value)} />
              </Field>
            </div>
            <div className="form-actions">
              <Button type="button" variant="ghost" disabled={saving} onClick={close}>
                Annuler
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? "Enregistrement…" : "Enregistrer"}
              </Button>
            </div>
          </form>
        </Modal>
      ) : null}
    </Page>
  );
}
