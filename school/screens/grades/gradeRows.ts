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

// One line of the history table: a grade with its pupil.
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

// A grade as grades.history answers it: the period and the subject by their place in the
// answer's lists, then the score, the coefficient and the appreciation, left out when empty.
export type GradeHistoryGrade = [period: number, subject: number, score: number, coefficient: number, appreciation?: string];

// A pupil with its grades, in the order shown.
export type GradeHistoryPupil = {
  enrollment_id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  class_name: string;
  grades: GradeHistoryGrade[];
};

// What grades.history answers: each period and subject text once, and the pupils in the order of
// the table's lines, each once; `next`, when more pupils are left, is where the next answer starts.
export type GradeHistoryAnswer = { periods: string[]; subjects: string[]; pupils: GradeHistoryPupil[]; next?: number };

// The pupils of `later` after those of `loaded`, its periods and subjects found in the lists of
// `loaded` (or added to them).
export function joinHistory(loaded: GradeHistoryAnswer, later: GradeHistoryAnswer): GradeHistoryAnswer {
  const periods = [...loaded.periods];
  const subjects = [...loaded.subjects];
  const placeIn = (list: string[], text: string) => {
    const found = list.indexOf(text);
    return found !== -1 ? found : list.push(text) - 1;
  };
  const periodAt = later.periods.map((text) => placeIn(periods, text));
  const subjectAt = later.subjects.map((text) => placeIn(subjects, text));
  const pupils = loaded.pupils.concat(
    later.pupils.map((pupil) => ({
      ...pupil,
      grades: pupil.grades.map(([period, subject, ...rest]): GradeHistoryGrade => [periodAt[period], subjectAt[subject], ...rest]),
    })),
  );
  return later.next === undefined ? { periods, subjects, pupils } : { periods, subjects, pupils, next: later.next };
}

export const noHistory: GradeHistoryAnswer = { periods: [], subjects: [], pupils: [] };

export const pupilName = (row: { last_name: string; first_name: string | null }) =>
  `${row.last_name} ${row.first_name ?? ""}`.trim();

const historySearchText = (pupil: GradeHistoryPupil) =>
  [pupil.registration_number, pupil.last_name, pupil.first_name ?? ""].join(" ").toLowerCase();

// The table's lines of the kept pupils, in the answer's order.
function historyLines(answer: GradeHistoryAnswer, kept: GradeHistoryPupil[]): GradeHistoryRow[] {
  const lines: GradeHistoryRow[] = [];
  for (const pupil of kept) {
    const { enrollment_id, registration_number, last_name, first_name, class_name } = pupil;
    for (const [period, subject, score, coefficient, appreciation = ""] of pupil.grades) {
      lines.push({
        enrollment_id,
        registration_number,
        last_name,
        first_name,
        class_name,
        period: answer.periods[period],
        subject_name: answer.subjects[subject],
        score,
        coefficient,
        appreciation,
      });
    }
  }
  return lines;
}

// The search over a loaded history: the lines of the pupils whose matricule, last name and first
// name, joined by blanks and in lower case, contain the trimmed search text in lower case; nothing
// at all for an empty search. Each pupil's text is made once per load, not at every key.
export function historyFilter(answer: GradeHistoryAnswer): (search: string) => GradeHistoryRow[] {
  const texts = answer.pupils.map(historySearchText);
  return (search) => {
    const wanted = search.trim().toLowerCase();
    if (wanted === "") return [];
    return historyLines(answer, answer.pupils.filter((_, index) => texts[index].includes(wanted)));
  };
}

// The matches kept from one drawing to the next while neither the answer nor the search change.
export function useHistoryMatches(answer: GradeHistoryAnswer, search: string): GradeHistoryRow[] {
  const filter = useMemo(() => historyFilter(answer), [answer]);
  return useMemo(() => filter(search), [filter, search]);
}

// The id of the chosen item when the list still holds it, else the first item's (none for an
// empty list).
export function keptChoice(chosen: number | null, ids: number[]): number | null {
  return chosen !== null && ids.includes(chosen) ? chosen : ids[0] ?? null;
}
