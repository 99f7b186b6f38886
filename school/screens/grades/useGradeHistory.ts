import { useEffect, useRef, useState } from "react";
import { invokeHost } from "../../../shell/kit";
import { noHistory, type GradeHistoryAnswer } from "./gradeRows";

export type GradeHistory = { answer: GradeHistoryAnswer; loading: boolean };

const isHistoryAnswer = (value: unknown): value is GradeHistoryAnswer =>
  typeof value === "object" && value !== null && Array.isArray((value as GradeHistoryAnswer).pupils);

// The grade history of the pupils `search` names, read while `enabled` (a search is typed) and
// read again when the year, the search or `refreshKey` changes. Until the newest read answers,
// `loading` holds and the previous answer stays, for the screen to filter by the new search; an
// answer that comes after a newer read was sent, or once the screen is gone, is dropped, and a
// failed read keeps the previous answer.
export function useGradeHistory(yearId: number, search: string, refreshKey: unknown, enabled: boolean): GradeHistory {
  const [answer, setAnswer] = useState<GradeHistoryAnswer>(noHistory);
  // The read whose answer (or failure) came last; `loading` while it is not the newest one.
  const [settled, setSettled] = useState<string | null>(null);
  const latest = useRef(0);
  const read = JSON.stringify([yearId, search, refreshKey]);

  useEffect(() => {
    const request = ++latest.current;
    if (!enabled) {
      setAnswer(noHistory);
      setSettled(read);
      return;
    }
    const settle = (found: GradeHistoryAnswer | null) => {
      if (request !== latest.current) return;
      if (found) setAnswer(found);
      setSettled(read);
    };
    invokeHost<unknown>("grades.history", { yearId, search }).then(
      (found) => settle(isHistoryAnswer(found) ? found : null),
      () => settle(null),
    );
    // `read` stands for the year, the search and the refresh key.
  }, [read, enabled]);

  useEffect(
    () => () => {
      latest.current++;
    },
    [],
  );

  return { answer, loading: enabled && settled !== read };
}
