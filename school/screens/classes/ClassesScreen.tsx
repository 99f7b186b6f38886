import { Pencil, Plus, Trash2 } from "lucide-react";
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
  TextInput,
  YearNotice,
  errorText,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./classes.css";

export type ClassRow = {
  id: number;
  academic_year_id: number;
  name: string;
  level: string | null;
  room: string | null;
  capacity: number | null;
  student_count: number;
};

type ClassForm = { name: string; level: string; room: string; capacity: string };

const blankForm: ClassForm = { name: "", level: "", room: "", capacity: "0" };

// A class stays when its name, level and room, joined by blanks, contain the search text.
function matchesSearch(row: ClassRow, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return true;
  return [row.name, row.level ?? "", row.room ?? ""].join(" ").toLowerCase().includes(wanted);
}

export function ClassesScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const classes = useQuery<ClassRow>("classes.list", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const [search, setSearch] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<ClassRow | null>(null);
  const [form, setForm] = useState<ClassForm>(blankForm);
  const [saving, setSaving] = useState(false);
  const writable = Boolean(year) && year?.status === "open";
  const shown = classes.rows.filter((row) => matchesSearch(row, search));

  const fail = (error: unknown) => notify(errorText(error), "error");

  const openNew = () => {
    setEditing(null);
    setForm(blankForm);
    setFormOpen(true);
  };

  const openEdit = (row: ClassRow) => {
    setEditing(row);
    setForm({ name: row.name, level: row.level ?? "", room: row.room ?? "", capacity: String(row.capacity ?? 0) });
    setFormOpen(true);
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await invokeHost("classes.save", {
        id: editing?.id ?? null,
        yearId: year?.id ?? null,
        name: form.name,
        level: form.level,
        room: form.room,
        capacity: form.capacity.trim() === "" ? null : Number(form.capacity),
      });
      setFormOpen(false);
      await refresh(editing ? "Classe modifiée." : "Classe ajoutée.");
    } catch (error) {
      fail(error);
    } finally {
      setSaving(false);
    }
  };

  const remove = async (row: ClassRow) => {
    try {
      await invokeHost("classes.delete", { id: row.id });
      await refresh("Classe supprimée.");
    } catch (error) {
      fail(error);
    }
  };

  const edit = (key: keyof ClassForm) => (value: string) => setForm((current) => ({ ...current, [key]: value }));

  return (
    <Page
      title="Classes"
      subtitle={year ? "Organisation des classes · " + year.label : "Aucune année active"}
      actions={
        <Button type="button" icon={Plus} disabled={!writable} onClick={openNew}>
          Nouvelle classe
        </Button>
      }
    >
      <YearNotice year={year} />
      <Card className="classes-search">
        <SearchBox value={search} onChange={setSearch} placeholder="Rechercher par classe, niveau ou salle…" />
      </Card>

      {classes.loading ? (
        <Loading />
      ) : shown.length === 0 ? (
        <EmptyState title={classes.rows.length > 0 ? "Aucune classe trouvée" : "Aucune classe"} />
      ) : (
        <div className="table-wrap">
          <table className="classes-table">
            <thead>
              <tr>
                <th>Classe</th>
                <th>Niveau</th>
                <th>Salle</th>
                <th>Effectif</th>
                <th>Capacité</th>
                <th aria-label="Actions" />
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => (
                <tr key={row.id}>
                  <td>
                    <strong>{row.name}</strong>
                  </td>
                  <td>{row.level || "—"}</td>
                  <td>{row.room || "—"}</td>
                  <td>
                    <Badge tone="blue">{row.student_count}</Badge>
                  </td>
                  <td>{row.capacity ? row.capacity : "Non définie"}</td>
                  <td className="actions-cell">
                    {writable ? (
                      <div className="row-actions">
                        <button type="button" title="Modifier" aria-label="Modifier" onClick={() => openEdit(row)}>
                          <Pencil aria-hidden="true" />
                        </button>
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
          </table>
        </div>
      )}

      {formOpen ? (
        <Modal title={editing ? "Modifier la classe" : "Nouvelle classe"} onClose={() => setFormOpen(false)}>
          <form className="form-stack" onSubmit={(event) => void save(event)}>
            <Field label="Nom de la classe" required>
              <TextInput
                name="name"
                required
                autoFocus
                placeholder="6e A"
                value={form.name}
                onChange={(event) => edit("name")(event.target.value)}
              />
            </Field>
            <div className="form-grid compact">
              <Field label="Niveau">
                <TextInput
                  name="level"
                  placeholder="Collège"
                  value={form.level}
                  onChange={(event) => edit("level")(event.target.value)}
                />
              </Field>
              <Field label="Salle">
                <TextInput name="room" value={form.room} onChange={(event) => edit("room")(event.target.value)} />
              </Field>
              <Field label="Capacité">
                <TextInput
                  name="capacity"
                  type="number"
                  min={0}
                  value={form.capacity}
                  onChange={(event) => edit("capacity")(event.target.value)}
                />
              </Field>
            </div>
            <div className="form-actions">
              <Button type="button" variant="ghost" onClick={() => setFormOpen(false)}>
                Annuler
              </Button>
              <Button type="submit" disabled={saving}>
                Enregistrer
              </Button>
            </div>
          </form>
        </Modal>
      ) : null}
    </Page>
  );
}
