// The page's process frees what the screens left behind: once the page settles after some work,
// the script engine collects its whole heap (read from the engine's own log of its collections).
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, startApp } from "./harness.mjs";
import { signUpAndIn } from "./school_steps.mjs";

// Full collections of the page's heap so far. Each collection's first line names its heap and its
// kind ("GC<0x…>: START … => FullCollection"), its last one the size it left ("=> 2413kb"); the
// page's heap is the largest (the others are workers').
function pageFullCollections(stderr) {
  const sizes = new Map();
  for (const [, heap, kb] of stderr.matchAll(/GC<(0x[0-9a-f]+)>:[^\n]*=> (\d+)kb/g)) sizes.set(heap, Number(kb));
  const largest = Math.max(...sizes.values());
  const page = [...sizes.keys()].find((heap) => sizes.get(heap) === largest);
  return [...stderr.matchAll(/GC<(0x[0-9a-f]+)>: START[^\n]*=> FullCollection/g)].filter(([, heap]) => heap === page).length;
}

// Opens each screen in turn, without a pause between them, each once nothing is loading and a
// frame has been drawn.
const visitScreens = (app, labels) =>
  app.asyncScript(
    `const [labels, done] = arguments;
     const open = (i) => {
       if (i === labels.length) return done(true);
       const button = [...document.querySelectorAll(".sidebar button")].find((b) => b.textContent.includes(labels[i]));
       if (!button) return done(labels[i]);
       button.click();
       const check = () => (document.querySelector(".workspace .loading, main .loading") ? requestAnimationFrame(check) : requestAnimationFrame(() => open(i + 1)));
       requestAnimationFrame(check);
     };
     open(0);`,
    [labels],
    120000,
  );

const screens = ["Élèves & inscriptions", "Classes & Prof & Matière", "Paiements", "Emploi du temps", "Saisies des Notes & Création Bulletin", "Tableau de bord"];

// The engine does a full collection of its own early on, while its heap is small; after that, not
// before the heap has grown well past its size then. Each round of screens here leaves far less.
test("each time the page settles after the screens it showed, its whole heap is collected", async () => {
  const app = await startApp({ env: { JSC_logGC: "1" } });
  try {
    await signUpAndIn(app);
    await app.waitFor(".sidebar");
    for (let round = 1; round <= 3; round++) {
      const before = pageFullCollections(app.stderr());
      assert.equal(await visitScreens(app, [...screens, ...screens]), true);
      const end = Date.now() + 30000;
      while (pageFullCollections(app.stderr()) === before && Date.now() < end) await sleep(100);
      assert.ok(pageFullCollections(app.stderr()) > before, `a full collection once the page has settled (round ${round})`);
    }
  } finally {
    await app.stop();
  }
});
