import { Save } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  ClassPicker,
  DataTable,
  ListState,
  Page,
  SelectField,
  SubjectPicker,
  TextInput,
  YearNotice,
  errorText,
  invokeHost,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { gradePeriods } from "./gradePeriods";
import { GradeHistoryCard } from "./GradeHistoryCard";
import {
  keptChoice,
  pupilName,
  type GradeClassRow,
  type GradeEdit,
  type GradeEntryRow,
  type GradeSubjectRow,
} from "./gradeRows";
import "./grades.css";

type Mode = "class" | "individual";

const entryHead = ["Élève", "Note /20", "Coefficient", "Appréciation"];

const idOrNull = (value: string) => (value === "" ? null : Number(value));

export function GradeEntryScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const [classId, setClassId] = useState<number | null>(null);
  const [subjectId, setSubjectId] = useState<number | null>(null);
  const [period, setPeriod] = useState<string>(gradePeriods[0]);
  const [mode, setMode] = useState<Mode>("class");
  const [pupilId, setPupilId] = useState<number | null>(null);
  const [edits, setEdits] = useState<Record<number, GradeEdit>>({});
  const [unreadableScores, setUnreadableScores] = useState<Record<number, boolean>>({});
  const saving = useBusy();

  const yearId = year?.id ?? 0;
  const viewing = Boolean(year);
  const classes = useQuery<GradeClassRow>("grades.classes", { yearId }, [refreshKey], viewing);
  const subjects = useQuery<GradeSubjectRow>(
    "grades.subjects",
    { yearId, classId: classId ?? 0 },
    [refreshKey],
    viewing && classId !== null,
  );
  const entries = useQuery<GradeEntryRow>(
    "grades.entryRows",
    { yearId, classId: classId ?? 0, subjectId: subjectId ?? 0, period },
    [refreshKey],
    viewing && classId !== null && subjectId !== null,
  );

  // The choices follow their lists: a choice the list no longer holds gives way to the first item.
  useEffect(() => {
    setClassId((chosen) => keptChoice(chosen, classes.rows.map((row) => row.id)));
  }, [classes.rows]);
  useEffect(() => {
    setSubjectId((chosen) => keptChoice(chosen, subjects.rows.map((row) => row.id)));
  }, [subjects.rows]);
  useEffect(() => {
    if (mode === "individual") setPupilId((chosen) => keptChoice(chosen, entries.rows.map((row) => row.enrollment_id)));
  }, [entries.rows, mode]);
  // Every load starts the pupils' lines again from what is stored.
  useEffect(() => {
    setUnreadableScores({});
    setEdits((current) => ({
      ...current,
      ...Object.fromEntries(entries.rows.map((row) => [row.enrollment_id, row.entry])),
    }));
  }, [entries.rows]);

  const writable = year?.status === "open";
  // While the lines of another subject or period load, none is shown, so none can be saved.
  const shown = entries.loading
    ? []
    : mode === "class"
      ? entries.rows
      : entries.rows.filter((row) => row.enrollment_id === pupilId);
  const canSave = viewing && writable && classId !== null && subjectId !== null && shown.length > 0 && !saving.busy;

  const edit = (row: GradeEntryRow, key: keyof GradeEdit, value: string) =>
    setEdits((current) => ({ ...current, [row.enrollment_id]: { ...(current[row.enrollment_id] ?? row.entry), [key]: value } }));

  const save = async () => {
    // A number field the browser cannot read (e.g. "13,5") reports an empty value, which would
    // erase the stored grade: such a line is refused instead.
    const unreadable = shown.find((row) => unreadableScores[row.enrollment_id]);
    if (unreadable) {
      notify(`La note saisie pour ${pupilName(unreadable)} n’est pas un nombre lisible : corrigez-la (par exemple 13.5) ou videz le champ.`, "error");
      return;
    }
    try {
      const answer = await invokeHost<{ message: string }>("grades.save", {
        yearId: year?.id ?? null,
        classId,
        subjectId,
        period,
        rows: shown.map((row) =>
          edits[row.enrollment_id] ? { enrollmentId: row.enrollment_id, entry: edits[row.enrollment_id] } : { enrollmentId: row.enrollment_id },
        ),
      });
      await refresh(answer?.message);
    } catch (error) {
      notify(errorText(error, "Enregistrement des notes impossible."), "error");
    }
  };

  return (
    <Page
      title="Saisie des notes"
      subtitle="Saisie individuelle par élève ou groupée pour toute une classe."
      actions={
        <Button type="button" icon={Save} disabled={!canSave} onClick={() => void saving.run(save)}>
          {saving.busy ? "Enregistrement…" : "Enregistrer les notes"}
        </Button>
      }
    >
      <YearNotice year={year} />

      <GradeHistoryCard yearId={yearId} viewing={viewing} refreshKey={refreshKey} />

      <Card className="own-layer">
        <div className="segmented report-mode">
          <button type="button" className={mode === "class" ? "active" : ""} onClick={() => setMode("class")}>
            Saisie groupée par classe
          </button>
          <button type="button" className={mode === "individual" ? "active" : ""} onClick={() => setMode("individual")}>
            Saisie par élève
          </button>
        </div>

        <div className="grade-choices">
          <ClassPicker
            name="classId"
            value={classId ?? ""}
            onValue={(value) => {
              setClassId(idOrNull(value));
              setPupilId(null);
            }}
            choices={classes.rows}
          />
          {mode === "individual" ? (
            <SelectField
              label="Élève"
              name="pupilId"
              value={pupilId ?? ""}
              onValue={(value) => setPupilId(idOrNull(value))}
              placeholder="Sélectionner…"
              choices={entries.rows}
              choiceValue={(row) => row.enrollment_id}
              choiceLabel={pupilName}
            />
          ) : null}
          <SubjectPicker
            label="Matière"
            name="subjectId"
            value={subjectId ?? ""}
            onValue={(value) => setSubjectId(idOrNull(value))}
            choices={subjects.rows}
          />
          <SelectField label="Période" name="period" value={period} onValue={setPeriod} choices={gradePeriods} />
        </div>

        <ListState
          loading={entries.loading}
          empty={shown.length === 0}
          emptyTitle="Aucun élève à noter"
          emptyText="Sélectionnez une classe, une matière et, en mode individuel, un élève."
        >
          <DataTable wrapClassName="grade-table" embedded head={entryHead}>
            {shown.map((row) => {
              const line = edits[row.enrollment_id] ?? row.entry;
              const name = pupilName(row);
              return (
                <tr key={row.enrollment_id}>
                  <td className="grade-pupil">
                    <strong>{name}</strong>
                    <small>{row.registration_number}</small>
                  </td>
                  <td>
                    <TextInput
                      type="number"
                      min={0}
                      max={20}
                      step={0.25}
                      aria-label={"Note de " + name}
                      disabled={!writable}
                      value={String(line.score)}
                      onChange={(event) => {
                        const badInput = event.target.validity.badInput;
                        setUnreadableScores((current) => ({ ...current, [row.enrollment_id]: badInput }));
                        edit(row, "score", event.target.value);
                      }}
                    />
                  </td>
                  <td>
                    <TextInput
                      type="number"
                      min={1}
                      step={1}
                      aria-label={"Coefficient de " + name}
                      disabled={!writable}
                      value={String(line.coefficient)}
                      onChange={(event) => edit(row, "coefficient", event.target.value)}
                    />
                  </td>
                  <td className="grade-appreciation">
                    <TextInput
                      type="text"
                      aria-label={"Appréciation de " + name}
                      placeholder="Bien, peut mieux faire…"
                      disabled={!writable}
                      value={line.appreciation}
                      onChange={(event) => edit(row, "appreciation", event.target.value)}
                    />
                  </td>
                </tr>
              );
            })}
          </DataTable>
        </ListState>
      </Card>
    </Page>
  );
}
