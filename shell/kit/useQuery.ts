import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { invokeHost, type HostArgs } from "./bridge";

export type Row = Record<string, unknown>;

export type QueryResult<T> = {
  rows: T[];
  loading: boolean;
  error: Error | null;
  reload: () => Promise<void>;
};

// Loads a screen's rows through a bridge command and loads them again when the command, the
// arguments' JSON text, `enabled` or one of `deps` changes. Only the newest load may set the
// rows: an older load that answers late is dropped, so a quick change of filter never shows the
// previous filter's rows. A failed load keeps the previous rows.
export function useQuery<T = Row>(
  command: string,
  args: HostArgs = {},
  deps: DependencyList = [],
  enabled = true,
): QueryResult<T> {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(enabled);
  const [error, setError] = useState<Error | null>(null);
  const latest = useRef(0);
  const argsJson = JSON.stringify(args);
  const argsRef = useRef(args);
  argsRef.current = args;

  const reload = useCallback(async () => {
    const request = ++latest.current;
    if (!enabled) {
      setRows([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      const answer = await invokeHost<unknown>(command, argsRef.current);
      if (request !== latest.current) return;
      if (!Array.isArray(answer)) throw new Error(`La commande ${command} n’a pas renvoyé de liste.`);
      setRows(answer as T[]);
      setError(null);
    } catch (failure) {
      if (request !== latest.current) return;
      setError(failure instanceof Error ? failure : new Error(String(failure)));
    }
    setLoading(false);
    // argsJson stands for the arguments: a new object with the same values loads nothing again.
  }, [command, argsJson, enabled]);

  useEffect(() => {
    void reload();
  }, [reload, ...deps]);

  // Answers that arrive after the screen is gone are dropped too.
  useEffect(
    () => () => {
      latest.current++;
    },
    [],
  );

  return { rows, loading, error, reload };
}
