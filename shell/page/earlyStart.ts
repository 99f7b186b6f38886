import { requestStart } from "./startRequest";

// The page's entry imports this module before any other, so that the start request leaves while
// the rest of the page's code (React first) is still being set up, and its answer is back by the
// time App is first drawn.
export const earlyStart = requestStart();
