import { StrictMode } from "react";
import { App } from "./App";
import type { StartAnswer } from "./startRequest";

// The page's whole tree, the same for the markup drawn at build time and for the page that takes it
// over, so that the two agree element for element.
export function appElement(start: Promise<StartAnswer> | undefined, predrawn: boolean) {
  return (
    <StrictMode>
      <App start={start} predrawn={predrawn} />
    </StrictMode>
  );
}
