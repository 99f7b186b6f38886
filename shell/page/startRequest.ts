import { invokeHost } from "../kit/bridge";
import type { AcademicYear } from "./screenProps";

// `paintsOnProcessor`: the window is painted on the processor (a machine without a graphics device).
// `notice`: what this start did that the user must know (a restore put back), shown until closed.
export type StartAnswer = {
  activeYear: AcademicYear | null;
  backgroundColor: string;
  paintsOnProcessor?: boolean;
  notice?: string;
};

const settledAnswers = new WeakMap<Promise<StartAnswer>, StartAnswer>();

// The page's start: the host clears the session and opens the database, then answers the active
// year and the school's background. The page's entry sends it as soon as its code runs, before
// React draws anything, so that the answer is usually back for the first frame and the first
// screen drawn is the sign-in screen rather than the loading screen.
export function requestStart(): Promise<StartAnswer> {
  const start = invokeHost<StartAnswer>("app.start");
  // App shows a failure; until it listens, the rejection is not an unhandled one.
  start.then(
    (answer) => settledAnswers.set(start, answer),
    () => {},
  );
  return start;
}

// The answer of a start request when it has already come back, so that App's first render can be
// the screen that follows it.
export function settledStart(start: Promise<StartAnswer>): StartAnswer | undefined {
  return settledAnswers.get(start);
}
