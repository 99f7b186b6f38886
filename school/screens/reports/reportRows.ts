// The rows the report-card commands answer and the entries the screen edits for each pupil.

export const conductValues = ["Mauvaise", "Moyenne", "Bonne"] as const;
export const decisionValues = ["Admis(e)", "Non admis(e)", "Doit faire un test"] as const;

export type ReportClassRow = { id: number; name: string; count: number };

export type ReportPupilRow = {
  enrollment_id: number;
  class_id: number;
  last_name: string;
  first_name: string | null;
  registration_number: string;
};

export type StoredDetailsRow = {
  enrollment_id: number;
  conduct: string | null;
  absences: number | null;
  tardiness: number | null;
  decision: string | null;
  general_appreciation: string | null;
};

// What the details editor holds for one pupil; the counts as the number fields hold them.
export type DetailsEdit = {
  conduct: string;
  absences: string;
  tardiness: string;
  decision: string;
  generalAppreciation: string;
};

export const pupilName = (pupil: Pick<ReportPupilRow, "last_name" | "first_name">) =>
  `${pupil.last_name} ${pupil.first_name ?? ""}`.trim();

// The entries of every pupil, started again from what is stored (or the defaults).
export function editsFromStored(pupils: ReportPupilRow[], stored: StoredDetailsRow[]): Record<number, DetailsEdit> {
  const byEnrollment = new Map(stored.map((row) => [row.enrollment_id, row]));
  return Object.fromEntries(
    pupils.map((pupil) => {
      const row = byEnrollment.get(pupil.enrollment_id);
      return [
        pupil.enrollment_id,
        {
          conduct: row?.conduct || "Bonne",
          absences: String(row?.absences ?? 0),
          tardiness: String(row?.tardiness ?? 0),
          decision: row?.decision || "Admis(e)",
          generalAppreciation: row?.general_appreciation ?? "",
        },
      ];
    }),
  );
}
