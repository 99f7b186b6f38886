import { Badge, useRowWindow } from "../../../shell/kit";
import { pupilName, type GradeHistoryRow } from "./gradeRows";

// Each line is as high as the others (the name over the matricule), so that the table draws only
// the lines in view of its scroll area: a search naming a hundred pupils keeps thousands of grades.
export const historyRowHeight = 52;

export function GradeHistoryTable({ rows }: { rows: GradeHistoryRow[] }) {
  const { ref, onScroll, first, last, before, after } = useRowWindow(rows.length, historyRowHeight, rows);
  return (
    <div ref={ref} className="grade-history table-wrap embedded" onScroll={onScroll}>
      <table>
        <thead>
          <tr>
            <th>Élève</th>
            <th>Classe</th>
            <th>Période</th>
            <th>Matière</th>
            <th>Note</th>
            <th>Coef.</th>
            <th>Appréciation</th>
          </tr>
        </thead>
        <tbody>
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
        </tbody>
      </table>
    </div>
  );
}
