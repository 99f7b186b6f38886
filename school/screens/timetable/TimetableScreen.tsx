import { CalendarClock, Clock3, FileDown, Pencil, Plus, Trash2, Users } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SelectInput,
  TextInput,
  YearNotice,
  errorText,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { saveDocument } from "../../documents/saveDocument";
import "./timetable.css";

export type TimetableClassRow = { id: number; name: string };
// One row per subject–class link of the year.
export type TimetableSubjectRow = { id: number; name: string; class_id: number };
export type TimetableTeacherRow = { id: number; last_name: string; first_name: string | null };
export type TimetableAssignmentRow = {
  teacher_id: number;
  class_id: number;
  subject_id: number;
  last_name: string;
  first_name: string | null;
};
export type TimetableActivityRow = { id: number; name: string };
export type EntryType = "course" | "activity";
export type TimetableEntryRow = {
  id: number;
  academic_year_id: number;
  day_of_week: number;
  start_time: string;
  end_time: string;
  entry_type: EntryType;
  class_id: number | null;
  subject_id: number | null;
  teacher_id: number | null;
  activity_id: number | null;
  title: string | null;
  location: string | null;
  notes: string | null;
  class_name: string | null;
  subject_name: string | null;
  teacher_name: string | null;
  activity_name: string | null;
};

export const weekDays = [
  { id: 1, label: "Lundi" },
  { id: 2, label: "Mardi" },
  { id: 3, label: "Mercredi" },
  { id: 4, label: "Jeudi" },
  { id: 5, label: "Vendredi" },
  { id: 6, label: "Samedi" },
  { id: 7, label: "Dimanche" },
] as const;

// The slot form holds identifiers as text; an empty one means none chosen.
export type TimetableEntryForm = {
  day_of_week: string;
  start_time: string;
  end_time: string;
  entry_type: EntryType;
  class_id: string;
  subject_id: string;
  teacher_id: string;
  activity_id: string;
  title: string;
  location: string;
  notes: string;
};

export const blankTimetableEntry: TimetableEntryForm = {
  day_of_week: "1",
  start_time: "08:00",
  end_time: "09:00",
  entry_type: "course",
  class_id: "",
  subject_id: "",
  teacher_id: "",
  activity_id: "",
  title: "",
  location: "",
  notes: "",
};

// The activities common to several classes, as a selection.
const COMMON = "common";

const idText = (value: number | null) => (value == null ? "" : String(value));
const idOrNull = (value: string) => (value === "" ? null : Number(value));
const personName = (row: { last_name: string; first_name: string | null }) => row.last_name + " " + (row.first_name ?? "");

function formOf(entry: TimetableEntryRow): TimetableEntryForm {
  return {
    day_of_week: String(entry.day_of_week),
    start_time: entry.start_time,
    end_time: entry.end_time,
    entry_type: entry.entry_type,
    class_id: idText(entry.class_id),
    subject_id: idText(entry.subject_id),
    teacher_id: idText(entry.teacher_id),
    activity_id: idText(entry.activity_id),
    title: entry.title ?? "",
    location: entry.location ?? "",
    notes: entry.notes ?? "",
  };
}

function slotHeading(entry: TimetableEntryRow): string {
  const name = (entry.entry_type === "course" ? entry.subject_name : entry.activity_name) ?? "";
  return entry.title ? name + " · " + entry.title : name;
}

function slotLine(entry: TimetableEntryRow): string {
  let line = entry.class_id === null ? "Tous les participants" : entry.class_name ?? "";
  if (entry.teacher_name) line += " · " + entry.teacher_name;
  if (entry.location) line += " · " + entry.location;
  return line;
}

export function TimetableScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const args = { yearId: year?.id ?? 0 };
  const viewing = Boolean(year);
  const classes = useQuery<TimetableClassRow>("timetable.classes", args, [refreshKey], viewing);
  const subjects = useQuery<TimetableSubjectRow>("timetable.subjects", args, [refreshKey], viewing);
  const teachers = useQuery<TimetableTeacherRow>("timetable.teachers", {}, [refreshKey]);
  const assignments = useQuery<TimetableAssignmentRow>("timetable.assignments", args, [refreshKey], viewing);
  const activities = useQuery<TimetableActivityRow>("timetable.activities", args, [refreshKey], viewing);
  const entries = useQuery<TimetableEntryRow>("timetable.entries", args, [refreshKey], viewing);

  const [selection, setSelection] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<TimetableEntryRow | null>(null);
  const [form, setForm] = useState<TimetableEntryForm>(blankTimetableEntry);
  const [printing, setPrinting] = useState(false);
  const savingRef = useRef(false);

  const writable = year?.status === "open";

  // The first class is shown on entry and after the year changes; "common" stays while the year has classes.
  useEffect(() => {
    if (classes.rows.length === 0) {
      if (selection !== "") setSelection("");
      return;
    }
    if (selection !== COMMON && !classes.rows.some((row) => String(row.id) === selection)) {
      setSelection(String(classes.rows[0].id));
    }
  }, [classes.rows, selection]);

  const shown =
    selection === COMMON
      ? entries.rows.filter((entry) => entry.class_id === null)
      : entries.rows.filter((entry) => entry.class_id !== null && entry.class_id === Number(selection));
  const hasCommon = entries.rows.some((entry) => entry.class_id === null);
  const selectedName =
    selection === COMMON
      ? "Activités communes à plusieurs classes"
      : classes.rows.find((row) => String(row.id) === selection)?.name ?? "";

  const openNew = (day: number) => {
    const classId = selection === "" || selection === COMMON ? "" : selection;
    setEditing(null);
    setForm({ ...blankTimetableEntry, day_of_week: String(day), class_id: classId });
    setFormOpen(true);
  };

  const openEdit = (entry: TimetableEntryRow) => {
    setEditing(entry);
    setForm(formOf(entry));
    setFormOpen(true);
  };

  const edit = (changes: Partial<TimetableEntryForm>) => setForm((current) => ({ ...current, ...changes }));

  const saveTimetableEntry = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (savingRef.current) return;
    savingRef.current = true;
    try {
      await invokeHost("timetable.save", {
        id: editing?.id ?? null,
        yearId: year?.id ?? null,
        day_of_week: Number(form.day_of_week),
        start_time: form.start_time,
        end_time: form.end_time,
        entry_type: form.entry_type,
        class_id: idOrNull(form.class_id),
        subject_id: idOrNull(form.subject_id),
        teacher_id: idOrNull(form.teacher_id),
        activity_id: idOrNull(form.activity_id),
        title: form.title,
        location: form.location,
        notes: form.notes,
      });
      setFormOpen(false);
      await entries.reload();
      await refresh(editing ? "Créneau modifié." : "Créneau ajouté à l’emploi du temps.");
    } catch (error) {
      notify(errorText(error), "error");
    } finally {
      savingRef.current = false;
    }
  };

  const deleteTimetableEntry = async (entry: TimetableEntryRow) => {
    if (!window.confirm("Supprimer ce créneau de l’emploi du temps ?")) return;
    try {
      await invokeHost("timetable.delete", { id: entry.id });
      await entries.reload();
      await refresh("Créneau supprimé.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const printTimetable = async () => {
    if (selection === "") {
      notify("Sélectionnez une classe.", "error");
      return;
    }
    setPrinting(true);
    try {
      await saveDocument(
        "timetable.print",
        { yearId: year?.id ?? null, classId: selection === COMMON ? null : Number(selection) },
        notify,
        { success: "Emploi du temps PDF généré pour la sélection." },
      );
    } finally {
      setPrinting(false);
    }
  };

  const formClass = Number(form.class_id);
  const formSubject = Number(form.subject_id);

  return (
    <Page
      title="Emploi du temps"
      subtitle={year ? "Cours et activités parascolaires · " + year.label : "Aucune année scolaire affichée"}
      actions={
        <>
          <Button
            type="button"
            variant="secondary"
            icon={FileDown}
            disabled={!year || selection === "" || shown.length === 0 || printing}
            onClick={() => void printTimetable()}
          >
            {printing ? "Génération…" : "Imprimer cette classe"}
          </Button>
          <Button type="button" icon={Plus} disabled={!year || !writable} onClick={() => openNew(1)}>
            Nouveau créneau
          </Button>
        </>
      }
    >
      <YearNotice year={year} />

      <div className="schedule-legend">
        <span className="course">Cours normal en classe</span>
        <span className="activity">Activité parascolaire</span>
      </div>

      <Card title="Choisir l’emploi du temps" subtitle="Une seule classe est affichée et imprimée à la fois.">
        <div className="timetable-class-tabs">
          {classes.rows.map((row) => (
            <button
              key={row.id}
              type="button"
              className={selection === String(row.id) ? "active" : ""}
              onClick={() => setSelection(String(row.id))}
            >
              {row.name}
            </button>
          ))}
          {hasCommon ? (
            <button type="button" className={selection === COMMON ? "active" : ""} onClick={() => setSelection(COMMON)}>
              Activités communes
            </button>
          ) : null}
        </div>

        {entries.loading ? (
          <Loading />
        ) : selection === "" ? (
          <EmptyState title="Aucune classe disponible" />
        ) : (
          <>
            <div className="selected-timetable-title">
              <CalendarClock aria-hidden="true" />
              <div>
                <span>Emploi du temps affiché</span>
                <h3>{selectedName}</h3>
              </div>
            </div>
            <div className="weekly-schedule">
              {weekDays.map((day) => {
                const daySlots = shown.filter((entry) => entry.day_of_week === day.id);
                return (
                  <Card
                    key={day.id}
                    title={day.label}
                    subtitle={daySlots.length + " créneau(x)"}
                    actions={
                      writable ? (
                        <Button type="button" variant="ghost" icon={Plus} onClick={() => openNew(day.id)}>
                          Ajouter
                        </Button>
                      ) : null
                    }
                  >
                    {daySlots.length === 0 ? (
                      <EmptyState title="Aucun cours ni activité" text="Cette journée est libre." />
                    ) : (
                      <div className="schedule-day-list">
                        {daySlots.map((entry) => (
                          <article key={entry.id} className={entry.entry_type}>
                            <div className="schedule-time">
                              <Clock3 aria-hidden="true" />
                              <strong>{entry.start_time}</strong>
                              <span>{entry.end_time}</span>
                            </div>
                            <div className="schedule-content">
                              <Badge tone={entry.entry_type === "course" ? "blue" : "purple"}>
                                {entry.entry_type === "course" ? "Cours en classe" : "Activité parascolaire"}
                              </Badge>
                              <h3>{slotHeading(entry)}</h3>
                              <p>{slotLine(entry)}</p>
                            </div>
                            {writable ? (
                              <div className="row-actions">
                                <button type="button" title="Modifier" aria-label="Modifier" onClick={() => openEdit(entry)}>
                                  <Pencil aria-hidden="true" />
                                </button>
                                <button
                                  type="button"
                                  className="danger"
                                  title="Supprimer"
                                  aria-label="Supprimer"
                                  onClick={() => void deleteTimetableEntry(entry)}
                                >
                                  <Trash2 aria-hidden="true" />
                                </button>
                              </div>
                            ) : null}
                          </article>
                        ))}
                      </div>
                    )}
                  </Card>
                );
              })}
            </div>
          </>
        )}
      </Card>

      {formOpen ? (
        <Modal
          wide
          title={editing ? "Modifier le créneau" : "Nouveau créneau"}
          subtitle="Les conflits de classe ou de professeur sont détectés automatiquement."
          onClose={() => setFormOpen(false)}
        >
          <form className="form-stack" onSubmit={(event) => void saveTimetableEntry(event)}>
            <div className="schedule-type-choice">
              <button
                type="button"
                className={form.entry_type === "course" ? "active course" : ""}
                onClick={() => edit({ entry_type: "course", activity_id: "" })}
              >
                <CalendarClock aria-hidden="true" />
                Cours normal en classe
              </button>
              <button
                type="button"
                className={form.entry_type === "activity" ? "active activity" : ""}
                onClick={() => edit({ entry_type: "activity", subject_id: "" })}
              >
                <Users aria-hidden="true" />
                Activité parascolaire
              </button>
            </div>

            <div className="form-grid compact">
              <Field label="Jour" required>
                <SelectInput
                  name="day_of_week"
                  required
                  value={form.day_of_week}
                  onChange={(event) => edit({ day_of_week: event.target.value })}
                >
                  {weekDays.map((day) => (
                    <option key={day.id} value={day.id}>
                      {day.label}
                    </option>
                  ))}
                </SelectInput>
              </Field>
              <Field label="Début" required>
                <TextInput
                  name="start_time"
                  type="time"
                  required
                  value={form.start_time}
                  onChange={(event) => edit({ start_time: event.target.value })}
                />
              </Field>
              <Field label="Fin" required>
                <TextInput
                  name="end_time"
                  type="time"
                  required
                  value={form.end_time}
                  onChange={(event) => edit({ end_time: event.target.value })}
                />
              </Field>
            </div>

            {form.entry_type === "course" ? (
              <div className="form-grid compact">
                <Field label="Classe" required>
                  <SelectInput
                    name="class_id"
                    required
                    value={form.class_id}
                    onChange={(event) => edit({ class_id: event.target.value, subject_id: "", teacher_id: "" })}
                  >
                    <option value="">Sélectionner…</option>
                    {classes.rows.map((row) => (
                      <option key={row.id} value={row.id}>
                        {row.name}
                      </option>
                    ))}
                  </SelectInput>
                </Field>
                <Field label="Matière de la classe" required>
                  <SelectInput
                    name="subject_id"
                    required
                    disabled={!form.class_id}
                    value={form.subject_id}
                    onChange={(event) => edit({ subject_id: event.target.value, teacher_id: "" })}
                  >
                    <option value="">Sélectionner…</option>
                    {subjects.rows
                      .filter((row) => row.class_id === formClass)
                      .map((row) => (
                        <option key={row.id} value={row.id}>
                          {row.name}
                        </option>
                      ))}
                  </SelectInput>
                </Field>
                <Field
                  label="Professeur affecté"
                  required
                  hint="Seuls les professeurs affectés à cette classe et cette matière sont proposés."
                >
                  <SelectInput
                    name="teacher_id"
                    required
                    disabled={!form.subject_id}
                    value={form.teacher_id}
                    onChange={(event) => edit({ teacher_id: event.target.value })}
                  >
                    <option value="">Sélectionner…</option>
                    {assignments.rows
                      .filter((row) => row.class_id === formClass && row.subject_id === formSubject)
                      .map((row) => (
                        <option key={row.teacher_id} value={row.teacher_id}>
                          {personName(row)}
                        </option>
                      ))}
                  </SelectInput>
                </Field>
              </div>
            ) : (
              <div className="form-grid">
                <Field label="Activité parascolaire" required>
                  <SelectInput
                    name="activity_id"
                    required
                    value={form.activity_id}
                    onChange={(event) => edit({ activity_id: event.target.value })}
                  >
                    <option value="">Sélectionner…</option>
                    {activities.rows.map((row) => (
                      <option key={row.id} value={row.id}>
                        {row.name}
                      </option>
                    ))}
                  </SelectInput>
                </Field>
                <Field label="Classe concernée" hint="Laissez vide si l’activité réunit plusieurs classes.">
                  <SelectInput
                    name="class_id"
                    value={form.class_id}
                    onChange={(event) => edit({ class_id: event.target.value })}
                  >
                    <option value="">Toutes / plusieurs classes</option>
                    {classes.rows.map((row) => (
                      <option key={row.id} value={row.id}>
                        {row.name}
                      </option>
                    ))}
                  </SelectInput>
                </Field>
                <Field label="Encadrant">
                  <SelectInput
                    name="teacher_id"
                    value={form.teacher_id}
                    onChange={(event) => edit({ teacher_id: event.target.value })}
                  >
                    <option value="">Non précisé</option>
                    {teachers.rows.map((row) => (
                      <option key={row.id} value={row.id}>
                        {personName(row)}
                      </option>
                    ))}
                  </SelectInput>
                </Field>
                <Field label="Titre complémentaire">
                  <TextInput name="title" value={form.title} onChange={(event) => edit({ title: event.target.value })} />
                </Field>
              </div>
            )}

            <div className="form-grid">
              <Field label="Salle / lieu">
                <TextInput
                  name="location"
                  value={form.location}
                  onChange={(event) => edit({ location: event.target.value })}
                />
              </Field>
              <Field label="Remarques">
                <TextInput name="notes" value={form.notes} onChange={(event) => edit({ notes: event.target.value })} />
              </Field>
            </div>

            <div className="form-actions">
              <Button type="button" variant="ghost" onClick={() => setFormOpen(false)}>
                Annuler
              </Button>
              <Button type="submit">Enregistrer</Button>
            </div>
          </form>
        </Modal>
      ) : null}
    </Page>
  );
}
