// First of all, so that the host works on the start while React and the screens are set up.
import { earlyStart } from "./earlyStart";
import { createRoot, hydrateRoot } from "react-dom/client";
import "../kit/styles.css";
import { exposePageHooks } from "../kit/pageHooks";
import { appElement } from "./appElement";

exposePageHooks();

const root = document.getElementById("root");
if (root) {
  // The built page holds the sign-in screen already drawn (tools/predraw_page.mjs): React takes it
  // over instead of drawing it again.
  if (root.hasChildNodes()) hydrateRoot(root, appElement(earlyStart, true));
  else createRoot(root).render(appElement(earlyStart, false));
}
