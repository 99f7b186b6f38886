// First of all, so that the host works on the start while React and the screens are set up.
import { earlyStart } from "./earlyStart";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../kit/styles.css";
import { exposePageHooks } from "../kit/pageHooks";
import { App } from "./App";

exposePageHooks();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App start={earlyStart} />
    </StrictMode>,
  );
}
