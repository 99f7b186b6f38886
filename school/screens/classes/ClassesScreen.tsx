import { Plus } from "lucide-react";
import { useState } from "react";
import {
  ActionsCell,
  Badge,
  Button,
  FormModal,
  Page,
  SearchTable,
  TextField,
  YearNotice,
  errorText,
  invokeHost,
  useFormState,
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
  const { values: form, setValues: setForm, bind } = useFormState<ClassForm>(blankForm);
  const writable = Boolean(year) && year?.status === "open";
  const shown = classes.rows.filter((row) => matchesSearch(row, search));

  const fail = (error: unknown) => notify(errorText(error), "error");

  const openForm = (row: ClassRow | null) => {
    setEditing(row);
    setForm(
      row
        ? { name: row.name, level: row.level ?? "", room: row.room ?? "", capacity: String(row.capacity ?? 0) }
        : blankForm,
    );
    setFormOpen(true);
  };

  const save = async () => {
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

  return (
    <Page
      title="Classes"
      subtitle={year ? "Organisation des classes · " + year.label : "Aucune année active"}
      actions={
        <Button type="button" icon={Plus} disabled={!writable} onClick={() => openForm(null)}>
          Nouvelle classe
        </Button>
      }
    >
      <YearNotice year={year} />
      <SearchTable
        search={{
          className: "classes-search",
          value: search,
          onChange: setSearch,
          placeholder: "Rechercher par classe, niveau ou salle…",
        }}
        loading={classes.loading}
        shown={shown.length}
        emptyTitle={classes.rows.length > 0 ? "Aucune classe trouvée" : "Aucune classe"}
        className="classes-table"
        head={["Classe", "Niveau", "Salle", "Effectif", "Capacité"]}
        actions
        rows={shown.map((row) => (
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
            <ActionsCell shown={writable} onEdit={() => openForm(row)} onDelete={() => remove(row)} />
          </tr>
        ))}
      />

      {formOpen ? (
        <FormModal
          title={editing ? "Modifier la classe" : "Nouvelle classe"}
          onClose={() => setFormOpen(false)}
          onSubmit={save}
        >
          <TextField label="Nom de la classe" required autoFocus placeholder="6e A" {...bind("name")} />
          <div className="form-grid compact">
            <TextField label="Niveau" placeholder="Collège" {...bind("level")} />
            <TextField label="Salle" {...bind("room")} />
            <TextField label="Capacité" type="number" min={0} {...bind("capacity")} />
          </div>
        </FormModal>
      ) : null}
    </Page>
  );
}
