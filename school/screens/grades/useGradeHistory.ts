import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { invokeHost } from "../../../shell/kit";
import { joinHistory, noHistory, type GradeHistoryAnswer } from "./gradeRows";

// `loading` while the newest read has not answered; `slow` once it has waited `loadingSignDelayMs`,
// the time after which the screen shows the loading sign. A read answers in a few tens of
// milliseconds: a sign drawn for that time would only cost the drawing of a frame, and a jump of
// what lies below, before the answer.
// `first` is the first answer of the newest read that came (the later answers joined to it keep
// it); `more` asks for the pupils after those loaded, when some are left.
export type GradeHistory = { answer: GradeHistoryAnswer; first: GradeHistoryAnswer; loading: boolean; slow: boolean; more: () => void };

const loadingSignDelayMs = 200;

const isHistoryAnswer = (value: unknown): value is GradeHistoryAnswer =>
  typeof value === "object" && value !== null && Array.isArray((value as GradeHistoryAnswer).pupils);

// The grade history of the pupils `search` names, read while `enabled` (a search is typed) and
// read again when the year, the search or `refreshKey` changes. Until the newest read answers,
// `loading` holds and the previous answer stays, for the screen to filter by the new search; an
// answer that comes after a newer read was sent, or once the screen is gone, is dropped, and a
// failed read keeps the previous answer. An answer holds the first pupils named (see
// grade_history.hpp); `more` adds the next ones, one answer at a time.
export function useGradeHistory(yearId: number, search: string, refreshKey: unknown, enabled: boolean): GradeHistory {
  const [answer, setAnswer] = useState<GradeHistoryAnswer>(noHistory);
  const [first, setFirst] = useState<GradeHistoryAnswer>(noHistory);
  // The `next` already asked for, while its answer has not come.
  const asked = useRef<number | null>(null);
  // The read whose answer (or failure) came last; `loading` while it is not the newest one.
  const [settled, setSettled] = useState<string | null>(null);
  const [waitedLong, setWaitedLong] = useState<string | null>(null);
  const latest = useRef(0);
  const read = JSON.stringify([yearId, search, refreshKey]);

  useEffect(() => {
    const request = ++latest.current;
    asked.current = null;
    if (!enabled) {
      setAnswer(noHistory);
      setFirst(noHistory);
      setSettled(read);
      return;
    }
    const sign = setTimeout(() => setWaitedLong(read), loadingSignDelayMs);
    const settle = (found: GradeHistoryAnswer | null) => {
      if (request !== latest.current) return;
      clearTimeout(sign);
      flushSync(() => {
        if (found) {
          setAnswer(found);
          setFirst(found);
        }
        setSettled(read);
      });
    };
    invokeHost<unknown>("grades.history", { yearId, search }).then(
      (found) => settle(isHistoryAnswer(found) ? found : null),
      () => settle(null),
    );
    return () => clearTimeout(sign);
    // `read` stands for the year, the search and the refresh key.
  }, [read, enabled]);

  useEffect(
    () => () => {
      latest.current++;
    },
    [],
  );

  const loading = enabled && settled !== read;
  const { next } = answer;
  const more = useCallback(() => {
    if (loading || next === undefined || asked.current === next) return;
    asked.current = next;
    const request = latest.current;
    invokeHost<unknown>("grades.history", { yearId, search, from: next }).then(
      (found) => {
        if (request !== latest.current || !isHistoryAnswer(found)) return;
        setAnswer((loaded) => (loaded.next === next ? joinHistory(loaded, found) : loaded));
      },
      () => {
        if (asked.current === next) asked.current = null;
      },
    );
  }, [loading, next, yearId, search]);
  return { answer, first, loading, slow: loading && waitedLong === read, more };
}
