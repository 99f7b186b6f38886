import { renderToString } from "react-dom/server";
import { appElement } from "./appElement";

const skippedEffectWarning = "useLayoutEffect does nothing on the server";

// The sign-in screen as App first draws it, rendered at build time into the page's root
// (tools/predraw_page.mjs), so that the page's first frame already shows it while its script is
// still on its way; main.tsx then takes the markup over. Layout effects run only once the markup
// is taken over, so the renderer's warning that it skips them is left out.
export function predrawnAppMarkup(): string {
  const report = console.error;
  console.error = (...args: unknown[]) => {
    if (!String(args[0]).includes(skippedEffectWarning)) report(...args);
  };
  try {
    return renderToString(appElement(undefined, true));
  } finally {
    console.error = report;
  }
}
