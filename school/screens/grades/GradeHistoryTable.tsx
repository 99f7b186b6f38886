import { useEffect, useMemo } from "react";
import { Badge, DataTable, assumedViewport, useRowWindow } from "../../../shell/kit";
import { pupilName, type GradeHistoryRow } from "./gradeRows";

// Each line is as high as the others (the name over the matricule), so that the table draws only
// the lines in view of its scroll area: a search naming a hundred pupils keeps thousands of grades.
export const historyRowHeight = 52;

const historyHead = ["Élève", "Classe", "Période", "Matière", "Note", "Coef.", "Appréciation"];

// The scroll area is at most this share of the window high (`.grade-history` in grades.css): a
// new search draws the lines of that height, not of a taller view, each more to lay out and paint
// in the frame that shows the answer.
const areaShareOfWindow = 0.6;

// `onNearEnd` is called once the lines drawn come this close to the last one.
const linesBeforeEnd = 60;

type Props = {
  rows: GradeHistoryRow[];
  // What the lines are drawn from (the search and its first answer): the table goes back to its
  // first line when it changes, not when later lines are added to the same ones.
  shownFrom: readonly unknown[];
  onNearEnd?: () => void;
};

export function GradeHistoryTable({ rows, shownFrom, onNearEnd }: Props) {
  const from = useMemo(() => ({}), shownFrom);
  const areaHeight = Math.round((window.innerHeight || assumedViewport) * areaShareOfWindow);
  const { ref, onScroll, first, last, before, after } = useRowWindow(rows.length, historyRowHeight, from, areaHeight);
  const nearEnd = last >= rows.length - linesBeforeEnd;
  useEffect(() => {
    if (nearEnd) onNearEnd?.();
  }, [nearEnd, onNearEnd, rows.length]);
  return (
    <DataTable wrapRef={ref} onScroll={onScroll} wrapClassName="grade-history" embedded head={historyHead}>
      {before > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: before }} /> : null}
      {rows.slice(first, last).map((row, offset) => (
        <tr key={`${row.enrollment_id}-${row.period}-${row.subject_name}-${first + offset}`} className="history-row windowed-row">
          <td>
            <strong>{pupilName(row)}</strong>
            <small>{row.registration_number}</small>
          </td>
          <td>{row.class_name}</td>
          <td>
            <Badge tone="blue">{row.period}</Badge>
          </td>
          <td>{row.subject_name}</td>
          <td>{`${row.score}/20`}</td>
          <td>{String(row.coefficient)}</td>
          <td>{row.appreciation || "—"}</td>
        </tr>
      ))}
      {after > 0 ? <tr className="row-spacer" aria-hidden="true" style={{ height: after }} /> : null}
    </DataTable>
  );
}
