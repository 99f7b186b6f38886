import { CalendarDays, MapPin, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Badge,
  Button,
  Card,
  ConfirmDialog,
  EmptyState,
  FormModal,
  ListState,
  Page,
  SelectField,
  TextAreaField,
  TextField,
  YearNotice,
  errorText,
  formatDate,
  invokeHost,
  useFormState,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./events.css";

export type EventRow = {
  id: number;
  academic_year_id: number;
  title: string;
  category: string | null;
  event_date: string;
  end_date: string | null;
  location: string | null;
  description: string | null;
  created_by: number | null;
  created_at: string;
  author: string | null;
};

type EventForm = {
  title: string;
  category: string;
  event_date: string;
  end_date: string;
  location: string;
  description: string;
};

export const eventCategories = [
  "Vie scolaire",
  "Réunion",
  "Examen",
  "Cérémonie",
  "Sport",
  "Sortie",
  "Jour férié",
  "Autre",
];

// Today's UTC date, taken once when the interface loads: the split and the default start date keep
// it even when the interface stays open past midnight.
const todayIsoDate = new Date().toISOString().slice(0, 10);

// The French short month names as the fr-FR locale writes them.
const shortMonths = ["janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."];

function blankForm(): EventForm {
  return { title: "", category: "Vie scolaire", event_date: todayIsoDate, end_date: "", location: "", description: "" };
}

// Coming events keep the list's order (soonest first); past ones are shown most recent first. An
// event is placed by its first day alone.
export function splitEvents(rows: EventRow[], today: string): { coming: EventRow[]; past: EventRow[] } {
  return {
    coming: rows.filter((row) => row.event_date >= today),
    past: rows.filter((row) => row.event_date < today).reverse(),
  };
}

function dateTile(isoDate: string): { day: string; month: string } {
  const day = Number(isoDate.slice(8, 10));
  const month = shortMonths[Number(isoDate.slice(5, 7)) - 1] ?? "";
  return { day: Number.isFinite(day) ? String(day) : "", month };
}

type EventCardProps = {
  row: EventRow;
  writable: boolean;
  onEdit: (row: EventRow) => void;
  onDelete: (row: EventRow) => void;
};

function EventCard({ row, writable, onEdit, onDelete }: EventCardProps) {
  const tile = dateTile(row.event_date);
  return (
    <article className="event-card">
      <div className="event-date-block">
        <strong>{tile.day}</strong>
        <span>{tile.month}</span>
      </div>
      <div className="event-content">
        <Badge tone="blue">{row.category || "Événement"}</Badge>
        <h3>{row.title}</h3>
        <p>{row.description || "Aucune description."}</p>
        <div className="event-meta">
          <CalendarDays size={14} aria-hidden="true" />{" "}
          {formatDate(row.event_date) + (row.end_date ? " — " + formatDate(row.end_date) : "")}
        </div>
        {row.location ? (
          <div className="event-meta">
            <MapPin size={14} aria-hidden="true" /> {row.location}
          </div>
        ) : null}
        {row.author ? <small className="event-author">{"Saisi par " + row.author}</small> : null}
      </div>
      {writable ? (
        <div className="event-actions">
          <Button type="button" variant="ghost" icon={Pencil} title="Modifier" aria-label="Modifier" onClick={() => onEdit(row)} />
          <Button
            type="button"
            variant="danger"
            icon={Trash2}
            title="Supprimer"
            aria-label="Supprimer"
            onClick={() => onDelete(row)}
          />
        </div>
      ) : null}
    </article>
  );
}

export function EventsScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const events = useQuery<EventRow>("events.list", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<EventRow | null>(null);
  const { values: form, setValues: setForm, bind } = useFormState<EventForm>(blankForm);
  const [deleting, setDeleting] = useState<EventRow | null>(null);
  const writable = year?.status === "open";
  const { coming, past } = splitEvents(events.rows, todayIsoDate);

  const fail = (error: unknown) => notify(errorText(error), "error");

  const openNew = () => {
    setEditing(null);
    setForm(blankForm());
    setFormOpen(true);
  };

  const openEdit = (row: EventRow) => {
    setEditing(row);
    setForm({
      title: row.title,
      category: row.category ?? "",
      event_date: row.event_date,
      end_date: row.end_date ?? "",
      location: row.location ?? "",
      description: row.description ?? "",
    });
    setFormOpen(true);
  };

  const save = async () => {
    try {
      await invokeHost("events.save", { id: editing?.id ?? null, yearId: year?.id ?? null, ...form });
      const message = editing ? "Événement modifié." : "Événement ajouté au calendrier.";
      setFormOpen(false);
      setEditing(null);
      setForm(blankForm());
      await refresh(message);
    } catch (error) {
      fail(error);
    }
  };

  const remove = async (row: EventRow) => {
    try {
      await invokeHost("events.delete", { id: row.id });
      setDeleting(null);
      await refresh("Événement supprimé.");
    } catch (error) {
      fail(error);
    }
  };

  const grid = (rows: EventRow[]) => (
    <div className="event-grid">
      {rows.map((row) => (
        <EventCard key={row.id} row={row} writable={writable} onEdit={openEdit} onDelete={setDeleting} />
      ))}
    </div>
  );

  return (
    <Page
      title="Événements de l’école"
      subtitle={year ? "Calendrier de l’année " + year.label : "Aucune année scolaire active"}
      actions={
        <Button type="button" icon={Plus} disabled={!writable} onClick={openNew}>
          Nouvel événement
        </Button>
      }
    >
      <YearNotice year={year} />

      <ListState
        loading={events.loading}
        empty={events.rows.length === 0}
        emptyTitle="Aucun événement"
        emptyText="Les événements ajoutés seront également visibles dans le tableau de bord."
      >
        <Card title="À venir" subtitle={coming.length + " événement(s)"} className="events-coming">
          {coming.length > 0 ? grid(coming) : <EmptyState title="Aucun événement à venir" />}
        </Card>
        {past.length > 0 ? (
          <Card title="Événements passés" subtitle="Archives de l’année scolaire" className="events-past">
            {grid(past)}
          </Card>
        ) : null}
      </ListState>

      {formOpen ? (
        <FormModal
          wide
          title={editing ? "Modifier l’événement" : "Nouvel événement"}
          onClose={() => setFormOpen(false)}
          onSubmit={save}
        >
          <div className="form-grid">
            <TextField label="Titre" required autoFocus {...bind("title")} />
            <SelectField label="Catégorie" choices={eventCategories} {...bind("category")} />
            <TextField label="Date de début" type="date" required {...bind("event_date")} />
            <TextField label="Date de fin" type="date" min={form.event_date} {...bind("end_date")} />
            <TextField label="Lieu" fieldClassName="span-2" {...bind("location")} />
          </div>
          <TextAreaField label="Description" {...bind("description")} />
        </FormModal>
      ) : null}

      {deleting ? (
        <ConfirmDialog
          danger
          title={"Supprimer « " + deleting.title + " » ?"}
          message="Cet événement disparaîtra aussi du tableau de bord."
          confirmText="Supprimer"
          onConfirm={() => remove(deleting)}
          onClose={() => setDeleting(null)}
        />
      ) : null}
    </Page>
  );
}
