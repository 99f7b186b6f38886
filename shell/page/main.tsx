import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../kit/styles.css";
import { exposePageHooks } from "../kit/pageHooks";
import { App } from "./App";
import { requestStart } from "./startRequest";

// First of all, so that the host works on it while React prepares the first screen.
const start = requestStart();
exposePageHooks();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App start={start} />
    </StrictMode>,
  );
}
