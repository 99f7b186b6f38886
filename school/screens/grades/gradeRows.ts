import { useMemo } from "react";

// The rows the grades commands answer, and what the screen derives from them.

export type GradeClassRow = { id: number; academic_year_id: number; name: string };

export type GradeSubjectRow = { id: number; academic_year_id: number; name: string; code: string | null; default_coefficient: number };

// What a pupil's line holds while it is edited: the score and the coefficient as typed (or as
// stored), the appreciation.
export type GradeEdit = { score: string | number; coefficient: string | number; appreciation: string };

// One pupil of the chosen class with the stored grade of the chosen subject and period (nulls
// when none) and `entry`, the line the screen starts editing from.
export type GradeEntryRow = {
  enrollment_id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  grade_id: number | null;
  score: number | null;
  coefficient: number | null;
  appreciation: string | null;
  entry: GradeEdit;
};

export type GradeHistoryRow = {
  enrollment_id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  class_name: string;
  period: string;
  subject_name: string;
  score: number;
  coefficient: number;
  appreciation: string | null;
};

export const pupilName = (row: { last_name: string; first_name: string | null }) =>
  `${row.last_name} ${row.first_name ?? ""}`.trim();

const historySearchText = (row: GradeHistoryRow) =>
  [row.registration_number, row.last_name, row.first_name ?? ""].join(" ").toLowerCase();

// The search over loaded history rows: the rows whose matricule, last name and first name, joined
// by blanks and in lower case, contain the trimmed search text in lower case; nothing at all for
// an empty search. Each row's text is made once per load, not at every key.
export function historyFilter(rows: GradeHistoryRow[]): (search: string) => GradeHistoryRow[] {
  const texts = rows.map(historySearchText);
  return (search) => {
    const wanted = search.trim().toLowerCase();
    if (wanted === "") return [];
    return rows.filter((_, index) => texts[index].includes(wanted));
  };
}

// The matches kept from one drawing to the next while neither the rows nor the search change (a
// grade typed below draws the screen again).
export function useHistoryMatches(rows: GradeHistoryRow[], search: string): GradeHistoryRow[] {
  const filter = useMemo(() => historyFilter(rows), [rows]);
  return useMemo(() => filter(search), [filter, search]);
}

// The id of the chosen item when the list still holds it, else the first item's (none for an
// empty list).
export function keptChoice(chosen: number | null, ids: number[]): number | null {
  return chosen !== null && ids.includes(chosen) ? chosen : ids[0] ?? null;
}
