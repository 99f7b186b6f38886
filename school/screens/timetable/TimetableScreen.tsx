import { CalendarClock, Clock3, FileDown, Plus, Users } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Badge,
  Button,
  Card,
  ClassPicker,
  EmptyState,
  FormModal,
  Loading,
  Page,
  RowActions,
  SelectField,
  SubjectPicker,
  TextField,
  YearNotice,
  errorText,
  invokeHost,
  useBusy,
  useFormState,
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
  const { values: form, setValues: setForm, bind } = useFormState<TimetableEntryForm>(blankTimetableEntry);
  const printing = useBusy();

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

  const saveTimetableEntry = async () => {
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
    await printing.run(() =>
      saveDocument(
        "timetable.print",
        { yearId: year?.id ?? null, classId: selection === COMMON ? null : Number(selection) },
        notify,
        { success: "Emploi du temps PDF généré pour la sélection." },
      ),
    );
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
            disabled={!year || selection === "" || shown.length === 0 || printing.busy}
            onClick={() => void printTimetable()}
          >
            {printing.busy ? "Génération…" : "Imprimer cette classe"}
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
                              <RowActions onEdit={() => openEdit(entry)} onDelete={() => deleteTimetableEntry(entry)} />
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
        <FormModal
          wide
          title={editing ? "Modifier le créneau" : "Nouveau créneau"}
          subtitle="Les conflits de classe ou de professeur sont détectés automatiquement."
          onClose={() => setFormOpen(false)}
          onSubmit={saveTimetableEntry}
        >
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
            <SelectField
              label="Jour"
              required
              choices={weekDays}
              choiceLabel={(day) => day.label}
              {...bind("day_of_week")}
            />
            <TextField label="Début" type="time" required {...bind("start_time")} />
            <TextField label="Fin" type="time" required {...bind("end_time")} />
          </div>

          {form.entry_type === "course" ? (
            <div className="form-grid compact">
              <ClassPicker
                required
                choices={classes.rows}
                {...bind("class_id")}
                onValue={(class_id) => edit({ class_id, subject_id: "", teacher_id: "" })}
              />
              <SubjectPicker
                required
                disabled={!form.class_id}
                choices={subjects.rows.filter((row) => row.class_id === formClass)}
                {...bind("subject_id")}
                onValue={(subject_id) => edit({ subject_id, teacher_id: "" })}
              />
              <SelectField
                label="Professeur affecté"
                required
                hint="Seuls les professeurs affectés à cette classe et cette matière sont proposés."
                disabled={!form.subject_id}
                placeholder="Sélectionner…"
                choices={assignments.rows.filter((row) => row.class_id === formClass && row.subject_id === formSubject)}
                choiceValue={(row) => row.teacher_id}
                choiceLabel={personName}
                {...bind("teacher_id")}
              />
            </div>
          ) : (
            <div className="form-grid">
              <SelectField
                label="Activité parascolaire"
                required
                placeholder="Sélectionner…"
                choices={activities.rows}
                {...bind("activity_id")}
              />
              <ClassPicker
                label="Classe concernée"
                hint="Laissez vide si l’activité réunit plusieurs classes."
                placeholder="Toutes / plusieurs classes"
                choices={classes.rows}
                {...bind("class_id")}
              />
              <SelectField
                label="Encadrant"
                placeholder="Non précisé"
                choices={teachers.rows}
                choiceLabel={personName}
                {...bind("teacher_id")}
              />
              <TextField label="Titre complémentaire" {...bind("title")} />
            </div>
          )}

          <div className="form-grid">
            <TextField label="Salle / lieu" {...bind("location")} />
            <TextField label="Remarques" {...bind("notes")} />
          </div>
        </FormModal>
      ) : null}
    </Page>
  );
}
