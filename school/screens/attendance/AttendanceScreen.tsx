import { CircleCheck, Clock3, Save, UserCheck, Users } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  ClassPicker,
  DataTable,
  EmptyState,
  Loading,
  Page,
  SelectInput,
  StatCard,
  TextField,
  TextInput,
  YearNotice,
  errorText,
  invokeHost,
  useBusy,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./attendance.css";

export type AttendanceStatus = "present" | "absent" | "late" | "excused";

// In the order of the status choices.
export const attendanceStatusLabels: Record<AttendanceStatus, string> = {
  present: "Présent",
  absent: "Absent",
  late: "En retard",
  excused: "Absence justifiée",
};

export type AttendanceMark = { status: AttendanceStatus; reason: string };

export type AttendanceClassRow = { id: number; name: string };

export type AttendanceSheetRow = {
  enrollment_id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  attendance_status: AttendanceStatus;
  attendance_reason: string;
};

type Sheet = Record<number, AttendanceMark>;

// Today's UTC date, taken once when the interface loads.
const todayIsoDate = new Date().toISOString().slice(0, 10);

const unmarked: AttendanceMark = { status: "present", reason: "" };

export function sheetOf(rows: AttendanceSheetRow[]): Sheet {
  return Object.fromEntries(
    rows.map((row) => [row.enrollment_id, { status: row.attendance_status, reason: row.attendance_reason }]),
  );
}

export function markAllAttendance(sheet: Sheet, rows: AttendanceSheetRow[], status: AttendanceStatus): Sheet {
  const next = { ...sheet };
  for (const row of rows) next[row.enrollment_id] = { ...(sheet[row.enrollment_id] ?? unmarked), status };
  return next;
}

export function countStatuses(sheet: Sheet, rows: AttendanceSheetRow[]): Record<AttendanceStatus, number> {
  const counts = { present: 0, absent: 0, late: 0, excused: 0 };
  for (const row of rows) counts[(sheet[row.enrollment_id] ?? unmarked).status]++;
  return counts;
}

export function AttendanceScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const [classId, setClassId] = useState("");
  const [date, setDate] = useState(todayIsoDate);
  const [sheet, setSheet] = useState<Sheet>({});
  const saving = useBusy();
  const writable = year?.status === "open";

  const classes = useQuery<AttendanceClassRow>("attendance.classes", { yearId: year?.id ?? 0 }, [refreshKey], Boolean(year));
  const pupils = useQuery<AttendanceSheetRow>(
    "attendance.sheet",
    { yearId: year?.id ?? 0, classId: Number(classId), date },
    [refreshKey],
    Boolean(year) && classId !== "" && date !== "",
  );
  const rows = pupils.rows;

  // A choice that is not one of the year's classes falls back to the first class.
  useEffect(() => {
    if (!classes.rows.some((row) => String(row.id) === classId)) {
      setClassId(classes.rows.length > 0 ? String(classes.rows[0].id) : "");
    }
  }, [classes.rows, classId]);

  // A date outside the newly viewed year becomes that year's first day.
  const start = year?.start_date ?? "";
  const end = year?.end_date ?? "";
  useEffect(() => {
    if (!year) return;
    setDate((current) => (!current || current < start || current > end ? start : current));
  }, [year?.id, start, end]);

  // Each load of the sheet replaces the edited marks: unsaved edits go with a change of day or class.
  useEffect(() => setSheet(sheetOf(rows)), [rows]);

  const counts = countStatuses(sheet, rows);
  const markOf = (row: AttendanceSheetRow) => sheet[row.enrollment_id] ?? unmarked;
  const edit = (row: AttendanceSheetRow, change: Partial<AttendanceMark>) =>
    setSheet((current) => ({ ...current, [row.enrollment_id]: { ...(current[row.enrollment_id] ?? unmarked), ...change } }));

  const saveAttendanceSheet = async () => {
    if (!year) return;
    try {
      await invokeHost("attendance.save", {
        yearId: year.id,
        classId: Number(classId),
        date,
        marks: rows.map((row) => ({ enrollment_id: row.enrollment_id, ...markOf(row) })),
      });
      await refresh("Présences et absences enregistrées.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  return (
    <Page
      title="Présences et absences des élèves"
      subtitle={year ? "Registre journalier · " + year.label : "Aucune année scolaire affichée"}
      actions={
        <Button
          type="button"
          icon={Save}
          disabled={!year || !writable || rows.length === 0 || saving.busy}
          onClick={() => void saving.run(saveAttendanceSheet)}
        >
          {saving.busy ? "Enregistrement…" : "Enregistrer la feuille"}
        </Button>
      }
    >
      <YearNotice year={year} />

      <Card title="Feuille de présence" subtitle="Choisissez la date et la classe avant de renseigner chaque élève.">
        <div className="attendance-filters">
          <TextField
            label="Date"
            type="date"
            name="attendance_date"
            min={year?.start_date}
            max={year?.end_date}
            value={date}
            onValue={setDate}
          />
          <ClassPicker name="class_id" value={classId} onValue={setClassId} choices={classes.rows} />
          {writable ? (
            <div className="quick-attendance">
              <Button
                type="button"
                variant="ghost"
                icon={CircleCheck}
                disabled={rows.length === 0}
                onClick={() => setSheet((current) => markAllAttendance(current, rows, "present"))}
              >
                Tous présents
              </Button>
              <Button
                type="button"
                variant="ghost"
                disabled={rows.length === 0}
                onClick={() => setSheet((current) => markAllAttendance(current, rows, "absent"))}
              >
                Tous absents
              </Button>
            </div>
          ) : null}
        </div>

        <div className="stats-grid attendance-stats">
          <StatCard label="Présents" value={counts.present} icon={UserCheck} tone="green" />
          <StatCard label="Absents" value={counts.absent} icon={Users} tone="red" />
          <StatCard label="En retard" value={counts.late} icon={Clock3} tone="blue" />
          <StatCard label="Justifiés" value={counts.excused} icon={CircleCheck} tone="purple" />
        </div>

        {pupils.loading ? (
          <Loading />
        ) : classId === "" ? (
          <EmptyState title="Choisissez une classe" text="La liste des élèves s’affichera ici." />
        ) : rows.length === 0 ? (
          <EmptyState title="Aucun élève inscrit dans cette classe" />
        ) : (
          <DataTable wrapClassName="attendance-table" head={["Matricule", "Élève", "Statut", "Motif / observation"]}>
            {rows.map((row) => {
              const mark = markOf(row);
              const name = row.last_name + " " + (row.first_name ?? "");
              return (
                <tr key={row.enrollment_id}>
                  <td>
                    <code>{row.registration_number}</code>
                  </td>
                  <td>
                    <strong>{name}</strong>
                  </td>
                  <td>
                    <SelectInput
                      aria-label={"Statut de " + name.trim()}
                      value={mark.status}
                      disabled={!writable}
                      onChange={(event) => edit(row, { status: event.target.value as AttendanceStatus })}
                    >
                      {Object.entries(attendanceStatusLabels).map(([value, label]) => (
                        <option key={value} value={value}>
                          {label}
                        </option>
                      ))}
                    </SelectInput>
                  </td>
                  <td>
                    <TextInput
                      aria-label={"Motif de " + name.trim()}
                      value={mark.reason}
                      disabled={!writable}
                      placeholder={mark.status === "present" ? "Facultatif" : "Motif ou observation"}
                      onChange={(event) => edit(row, { reason: event.target.value })}
                    />
                  </td>
                </tr>
              );
            })}
          </DataTable>
        )}
      </Card>
    </Page>
  );
}
