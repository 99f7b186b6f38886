// Screens of the large school (bench/large_school.hpp, built by lists_bench) on the real
// executable under Xvfb, measured inside the page:
//   - each screen of the side bar and each tab of its hubs, from its click to its rows drawn (goal
//     300 ms; the payments screen to its first receipt row, drawn from the year's newest receipts,
//     and, in the background, to the whole year's total);
//   - a search typed in each search box, to the list drawn again (goal 50 ms; median of 5);
//   - a receipt saved, to its toast and the updated receipts table (goal 300 ms; median of 5, each
//     for another pupil);
//   - the longest lists, from the command in the page to its parsed rows (goal 50 ms; median of 5;
//     the payments screen's newest receipts judged, the whole year it loads after them printed as
//     background, for its growth);
//   - the receipt picker and the certificates' pupil picker pressed, to the frame that shows them
//     (goal 100 ms), and the first key of the grade history search (goal 50 ms);
//   - the program's resident memory after the heaviest screens and at its peak (goal under 250 MiB).
// At each size of TAVELUNE_BENCH_SCALES (1, 2 and 4 times the school unless given, such as "1"),
// then each figure at every size beside its growth (goal: within 1.125 times the school's own).
// Run by ./scripts/bench after the C++ benchmarks; also `node bench/screens_bench.mjs` under Xvfb.
// TAVELUNE_BENCH_ONLY=searches measures the searches alone, after the screens that hold them.
import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appIdentifier, newDataHome, repoRoot, startApp } from "../tests/e2e/harness.mjs";
import { openTab, rows, signUpAndIn, sql } from "../tests/e2e/school_steps.mjs";
import { hubTabs, sidebarScreens } from "./school_screens.mjs";

const goalScreenMs = 300;
const goalKeyMs = 50;
const goalMemoryMiB = 250;
const goalListMs = 50;
const goalPickerMs = 100;
const runs = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (value, goal) => (value <= goal ? "ok" : "SLOW");

// The sizes measured (TAVELUNE_BENCH_SCALES, such as "1" or "1,4"; 1, 2 and 4 times the school by
// default), the one being measured, and every figure at each of them, for the growth table.
const scales = (process.env.TAVELUNE_BENCH_SCALES || "1,2,4")
  .split(",")
  .map(Number)
  .filter((scale) => Number.isInteger(scale) && scale >= 1 && scale <= 16);
if (scales.length === 0) scales.push(1);
let measuredScale = 1;
const searchesOnly = process.env.TAVELUNE_BENCH_ONLY === "searches";
const figures = new Map();

// Prints a figure beside its goal and keeps it under its name for the size being measured. A
// figure of work done in the background, which nobody waits for (goal null), is printed without a
// verdict, for its growth.
function report(name, value, goal, unit = "ms") {
  const shown = unit === "ms" ? `${value.toFixed(0).padStart(6)} ms ` : `${value.toFixed(0).padStart(6)} MiB`;
  const goalText = goal === null ? "(background)" : unit === "ms" ? `(goal ${goal} ms)` : `(goal under ${goal} MiB)`;
  console.log(`${name.padEnd(40)} ${shown} ${goalText} ${goal === null ? "" : verdict(value, goal)}`);
  if (!figures.has(name)) figures.set(name, { goal, unit, at: new Map() });
  figures.get(name).at.set(measuredScale, value);
}

// Each figure at every size and its growth from the smallest to the largest, beside the school's
// own growth (at most 1.125 times it: 4.5 for four times the school). A figure under 10 ms is
// mostly the measure itself: its growth is shown, not judged.
function printGrowth() {
  if (scales.length < 2) return;
  const smallest = scales[0];
  const largest = scales.at(-1);
  const allowed = (1.125 * largest) / smallest;
  console.log(`\n== growth from x${smallest} to x${largest} (goal: at most ${allowed.toFixed(2)})`);
  console.log(`${"figure".padEnd(40)} ${scales.map((scale) => `x${scale}`.padStart(7)).join(" ")}  growth`);
  for (const [name, { at, unit, goal }] of figures) {
    if (!at.has(smallest) || !at.has(largest)) continue;
    const growth = at.get(largest) / Math.max(at.get(smallest), 0.001);
    const values = scales.map((scale) => (at.has(scale) ? at.get(scale).toFixed(0) : "-").padStart(7)).join(" ");
    const judged = unit !== "ms" || at.get(largest) >= 10;
    const grows = !judged ? "(too short to judge)" : growth <= allowed ? "ok" : "GROWS FASTER";
    const largestGoal = goal === null || at.get(largest) <= goal ? "" : `, x${largest} above the goal of ${goal} ${unit}`;
    console.log(`${name.padEnd(40)} ${values}  ${growth.toFixed(2).padStart(6)} ${grows}${largestGoal}`);
  }
}

// Presses the select `selector` (as the mouse does) and waits for the frame that shows its list:
// the time from the press, with the lines of the list (a long select's list is drawn by the page,
// which makes only the lines in view: its height tells them all) or else the select's options.
const pressSelect = (app, selector) =>
  app.asyncScript(
    `const [selector, done] = arguments;
     setTimeout(() => {
       const select = document.querySelector(selector);
       if (!select) return done([-1, 0]);
       const start = performance.now();
       select.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
       void select.offsetWidth;
       const lines = () => {
         const list = document.querySelector(".long-choice-list");
         const line = list?.querySelector(".long-choice");
         return list && line ? Math.round(list.scrollHeight / line.offsetHeight) : select.options.length;
       };
       requestAnimationFrame(() => requestAnimationFrame(() => done([performance.now() - start, lines()])));
     }, 0);`,
    [selector],
    60000,
  );

// Clicks a button whose text contains `label` (within `scope`), then waits in the page until
// `ready` (a function body over `document`) holds, plus one painted frame; answers the time in ms.
// The page's content policy forbids evaluating strings, so `ready` is written into the script.
// The action waits for a task of its own: the driver's script may start while the page is still
// inside React's work (a typed text was then seen dropped, about one time in five).
const clickAndWait = (app, scope, label, ready) =>
  app.asyncScript(
    `const [scope, label, done] = arguments;
     const holds = (document) => { ${ready} };
     setTimeout(() => {
       const button = [...document.querySelectorAll(scope)].find((b) => b.textContent.includes(label));
       if (!button) return done(-1);
       const start = performance.now();
       button.click();
       const check = () => (holds(document) ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(check));
       requestAnimationFrame(check);
     }, 0);`,
    [scope, label],
    60000,
  );

// Types one more character into the search box, then waits until `ready` holds. The box is first
// brought into view as someone who types in it sees it: `block` as scrollIntoView takes it
// ("nearest" leaves a box in view where it is).
const typeAndWait = (app, placeholder, text, ready, block = "nearest") =>
  app.asyncScript(
    `const [placeholder, text, block, done] = arguments;
     const holds = (document) => { ${ready} };
     setTimeout(() => {
       const input = document.querySelector('input[placeholder="' + placeholder + '"]');
       input.scrollIntoView({ block });
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       const start = performance.now();
       setter.call(input, text);
       input.dispatchEvent(new Event("input", { bubbles: true }));
       const check = () => (holds(document) ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(check));
       requestAnimationFrame(check);
     }, 0);`,
    [placeholder, text, block],
    60000,
  );

// A search typed from an empty box, `runs` times (the box emptied in between), to the list drawn
// again: the median time.
async function typedSearch(app, placeholder, text, ready, block = "nearest") {
  const times = [];
  for (let run = 0; run < runs; run++) {
    await typeAndWait(app, placeholder, "", "return true;", block);
    await new Promise((settle) => setTimeout(settle, 300));
    times.push(await typeAndWait(app, placeholder, text, ready, block));
  }
  return median(times);
}

const idle = `return !document.querySelector(".workspace .loading, main .loading");`;
const screens = [
  { module: "Élèves & inscriptions", ready: `${idle.replace("return ", "return document.querySelector('.student-folder') && ")}` },
  { module: "Saisies des Notes & Création Bulletin", ready: `${idle.replace("return ", "return document.querySelector('input[placeholder^=\"Nom, prénom\"]') && ")}` },
  { module: "Paiements", ready: `${idle.replace("return ", "return document.querySelector('.receipts-table tr.receipt-row') && ")}` },
  { module: "Galerie des photos", ready: `${idle.replace("return ", "return document.querySelector('.photo-grid .photo-card') && ")}` },
  { module: "Tableau de bord", ready: idle },
];
// The other screens of the side bar, drawn once nothing is loading (the hubs' other tabs are in
// `hubTabs`).
const otherScreens = sidebarScreens
  .filter((module) => !screens.some((screen) => screen.module === module))
  .map((module) => ({ module, ready: idle }));

// The longest answers of the large school's active year (see lists_bench), each asked once to
// warm up, then `runs` times through the page's own bridge client, from the call to its parsed
// rows: the median time. The payments screen draws its table from the year's newest receipts
// (newestReceiptsCount in its useReceipts) while the whole year comes in the background: the
// newest are what the user waits for.
async function listsInPage(app, yearId, pupilSearch) {
  const lists = [
    ["payments.receipts", { yearId, newest: 40 }],
    ["payments.receipts", { yearId }],
    ["students.choices", { yearId }],
    ["students.list", { yearId }],
    ["photos.pupils", { yearId }],
    ["grades.history", { yearId, search: pupilSearch }],
    ["grades.history", { yearId, search: "é" }],
    ["reports.pupils", { yearId }],
    ["payroll.list", { yearId }],
    ["financeTracking.summary", { yearId }],
  ];
  for (const [name, args] of lists) {
    const times = await app.asyncScript(
      `const [name, args, runs, done] = arguments;
       (async () => {
         const times = [];
         await window.tavelunePage.invokeHost(name, args);
         for (let run = 0; run < runs; run++) {
           await new Promise((settle) => setTimeout(settle, 200));
           const start = performance.now();
           await window.tavelunePage.invokeHost(name, args);
           times.push(performance.now() - start);
         }
         done(times);
       })().catch(() => done([]));`,
      [name, args, runs],
      60000,
    );
    if (times.length === 0) {
      console.log(`${`${name} in the page`.padEnd(40)}      - (refused)`);
      continue;
    }
    const ms = median(times);
    const search = args.search === undefined ? "" : args.search === pupilSearch ? " (a hundred pupils)" : ` ${JSON.stringify(args.search)}`;
    if (name === "payments.receipts") {
      const newest = args.newest !== undefined;
      report(`${name} ${newest ? "newest" : "whole year"} in the page`, ms, newest ? goalListMs : null);
      continue;
    }
    report(`${name}${search} in the page`, ms, goalListMs);
  }
}

// A search that names about a hundred pupils of the active year at every size: the name of the
// year's middle pupil without its last two digits ("élève 25" for "Élève 2514"). The generated
// school enrols another run of pupils each year, so a fixed text would name none at another size.
function hundredPupilsSearch(dataDir, yearId) {
  const [{ name }] = rows(
    { dataDir },
    `SELECT s.last_name AS name FROM enrollments e JOIN students s ON s.id=e.student_id WHERE e.academic_year_id=${yearId}
     ORDER BY s.id LIMIT 1 OFFSET (SELECT COUNT(*)/2 FROM enrollments WHERE academic_year_id=${yearId})`,
  );
  return name.slice(0, -2).toLowerCase();
}

// The program's resident memory now (VmRSS), or the most it has held since it started (VmHWM).
function residentMiB(pid, field = "VmRSS") {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)[1]) / 1024;
}

async function measureSchool(withPhotos, scale) {
  measuredScale = withPhotos ? `${scale} with photos` : scale;
  const source = join(repoRoot, "build", "bench-data", `large-school-v2${scale > 1 ? `-x${scale}` : ""}${withPhotos ? "-photos" : ""}.db`);
  if (!existsSync(source)) {
    console.log(`(${source} is missing: run build/lists_bench first)`);
    return;
  }
  console.log(`\n== screens of the large school x${scale} ${withPhotos ? "with" : "without"} photos`);
  const dataHome = newDataHome();
  mkdirSync(join(dataHome, appIdentifier), { recursive: true });
  const file = join(dataHome, appIdentifier, "tavelune.db");
  copyFileSync(source, file);
  // The generated accounts have no usable password: the benchmark makes its own director.
  sql({ dataDir: join(dataHome, appIdentifier) }, "DELETE FROM users");
  const app = await startApp({ dataHome });
  try {
    await signUpAndIn(app);
    await app.waitFor(".sidebar");
    const [{ id: activeYear }] = rows({ dataDir: join(dataHome, appIdentifier) }, "SELECT id FROM academic_years WHERE is_active=1");
    const pupilSearch = hundredPupilsSearch(join(dataHome, appIdentifier), activeYear);
    console.log(`(pupil searches type "${pupilSearch}")`);
    if (!searchesOnly) await listsInPage(app, activeYear, pupilSearch);
    for (const screen of searchesOnly ? [...screens, ...otherScreens.filter(({ module }) => module === "Délivrance certificat")] : [...screens, ...otherScreens]) {
      // Each is opened from another light screen.
      const away = screen.module === "Années scolaires" ? "Tableau de bord" : "Années scolaires";
      const times = [];
      for (let run = 0; run < runs; run++) {
        await clickAndWait(app, ".sidebar button", away, idle);
        times.push(await clickAndWait(app, ".sidebar button", screen.module, screen.ready));
      }
      const ms = median(times);
      report(screen.module, ms, goalScreenMs);
      if (screen.module === "Paiements") {
        // The table comes from the year's newest receipts; the whole year follows in the
        // background, with the footer's total.
        const whole = [];
        for (let run = 0; run < runs; run++) {
          await clickAndWait(app, ".sidebar button", away, idle);
          whole.push(await clickAndWait(app, ".sidebar button", screen.module, `return !!document.querySelector('.receipts-table tfoot td strong');`));
        }
        report("Paiements, to the whole year's total", median(whole), null);
      }
    }

    // The hubs' other tabs, each opened from the hub's first tab.
    for (const [module, first, tabs] of searchesOnly ? [] : hubTabs) {
      await clickAndWait(app, ".sidebar button", module, idle);
      for (const tab of tabs) {
        const times = [];
        for (let run = 0; run < runs; run++) {
          await clickAndWait(app, ".hub-tabs button", first, idle);
          times.push(await clickAndWait(app, ".hub-tabs button", tab, idle));
        }
        const ms = median(times);
        const name = `${module} › ${tab}`;
        report(name, ms, goalScreenMs);
      }
      await clickAndWait(app, ".hub-tabs button", first, idle);
    }

    // Searches typed from an empty box, to the list drawn again.
    await clickAndWait(app, ".sidebar button", "Paiements", screens[2].ready);
    const receiptsKey = await typedSearch(app, "Élève, classe, frais ou référence…", "élève 1", `return document.querySelectorAll('.receipts-table tr.receipt-row').length > 0;`);
    report("key typed in the receipts search", receiptsKey, goalKeyMs);
    await typeAndWait(app, "Élève, classe, frais ou référence…", "", "return true;");

    // The receipt picker over every receipt of the year, pressed in a dialog opened anew each time.
    const pickerTimes = [];
    try {
      for (let run = 0; run < (searchesOnly ? 0 : runs); run++) {
        await clickAndWait(app, "button", "Reçu de paiement", `return !!document.querySelector('select[name=receipt]');`);
        const [ms, options] = await pressSelect(app, "select[name=receipt]");
        if (ms < 0 || options < 2) break;
        pickerTimes.push(ms);
        await clickAndWait(app, ".modal .icon-button", "", `return !document.querySelector('select[name=receipt]');`);
      }
    } catch (error) {
      console.log(`(receipt picker: ${error.message.slice(0, 120)})`);
    }
    if (pickerTimes.length > 0) report("receipt picker pressed, to its frame", median(pickerTimes), goalPickerMs);

    // The searches name pupils of the active year (the generated school enrols pupils 2000 to 2999).
    // The receipt is dated after every other of the year, so that it comes first in the table.
    const [{ day }] = rows(
      { dataDir: join(dataHome, appIdentifier) },
      "SELECT date(MAX(payment_date), '+1 day') AS day FROM payments WHERE academic_year_id=(SELECT id FROM academic_years WHERE is_active=1)",
    );
    const saves = [];
    for (let pupil = 1; pupil <= (searchesOnly ? 0 : runs); pupil++) {
      const one = await saveOneReceipt(app, day, pupil);
      if (one === null) break;
      saves.push(one);
      // The toast goes before the next form opens.
      await new Promise((settle) => setTimeout(settle, 4500));
    }
    const save = saves.length === runs ? median(saves) : null;
    if (save !== null) report("receipt saved to toast and table", save, goalScreenMs);

    await clickAndWait(app, ".sidebar button", screens[1].module, screens[1].ready);
    // The first key of a search names nearly every pupil of the year.
    const historyFirstKey = await typedSearch(app, "Nom, prénom ou matricule de l’élève…", "é", `return !!document.querySelector('.grade-history tbody tr');`);
    report("first key typed in the grade history", historyFirstKey, goalKeyMs);
    await typeAndWait(app, "Nom, prénom ou matricule de l’élève…", "", "return true;");
    const historyKey = await typedSearch(app, "Nom, prénom ou matricule de l’élève…", pupilSearch, `return !!document.querySelector('.grade-history tbody tr');`);
    report("key typed in the grade history search", historyKey, goalKeyMs);

    await clickAndWait(app, ".sidebar button", "Élèves & inscriptions", screens[0].ready);
    const pupilsKey = await typedSearch(app, "Nom, matricule, classe ou responsable…", pupilSearch, `return !!document.querySelector('.student-folder.expanded');`);
    report("key typed in the pupils search", pupilsKey, goalKeyMs);

    // The year's pupils searched on the certificates screen (the pupil picker) and in the gallery.
    await clickAndWait(app, ".sidebar button", "Délivrance certificat", `${idle.replace("return ", "return document.querySelector('input[placeholder^=\"Rechercher par élève\"]') && ")}`);
    const certificatesKey = await typedSearch(app, "Rechercher par élève, matricule ou classe…", pupilSearch, "return true;");
    report("key typed in the certificates search", certificatesKey, goalKeyMs);
    // The pupil picker over every pupil of the year (the search emptied), pressed after each
    // return to the screen.
    await typeAndWait(app, "Rechercher par élève, matricule ou classe…", "", "return true;");
    const pupilPicker = [];
    try {
      for (let run = 0; run < (searchesOnly ? 0 : runs); run++) {
        await clickAndWait(app, ".sidebar button", "Années scolaires", idle);
        await clickAndWait(app, ".sidebar button", "Délivrance certificat", `return !!document.querySelector('select[name=enrollment]');`);
        const [ms, options] = await pressSelect(app, "select[name=enrollment]");
        if (ms < 0 || options < 2) break;
        pupilPicker.push(ms);
      }
    } catch (error) {
      console.log(`(pupil picker: ${error.message.slice(0, 120)})`);
    }
    if (pupilPicker.length > 0) report("certificates pupil picker pressed", median(pupilPicker), goalPickerMs);
    await clickAndWait(app, ".sidebar button", "Galerie des photos", screens[3].ready);
    // The pupils' card lies below the staff: its search is typed with the card scrolled to the top.
    const galleryKey = await typedSearch(app, "Rechercher un élève par nom…", pupilSearch, `return !!document.querySelector('.gallery-pupils .photo-card');`, "start");
    report("key typed in the gallery pupils search", galleryKey, goalKeyMs);
    await typeAndWait(app, "Rechercher un élève par nom…", "", "return true;", "start");
    // The generated school's teachers are named "Enseignant <n>".
    const staffKey = await typedSearch(app, "Rechercher un personnel par nom ou fonction…", "enseignant 1", `return !!document.querySelector('.gallery-staff .photo-card');`, "start");
    report("key typed in the gallery staff search", staffKey, goalKeyMs);

    const held = residentMiB(app.program.pid);
    report("main process after the screens", held, goalMemoryMiB, "MiB");
    report("main process at its peak", residentMiB(app.program.pid, "VmHWM"), goalMemoryMiB, "MiB");
  } finally {
    await app.stop();
  }
}

// A one-line payment through the form for the class's `pupil`-th pupil, timed from the confirmation to the toast and the new
// receipt at the top of the table.
async function saveOneReceipt(app, day, pupil) {
  await openTab(app, "Paiements frais de scolarité").catch(() => undefined);
  const opened = await clickAndWait(app, ".page-header button", "Nouveau paiement", `return !!document.querySelector('.modal');`);
  if (opened < 0) return null;
  const before = await app.script("return document.querySelector('.receipts-table tr.receipt-row code')?.textContent ?? '';");
  const picked = await app.asyncScript(
    `const [day, pupil, done] = arguments;
     const select = (label) => [...document.querySelectorAll('.modal label.field')].find((f) => f.textContent.includes(label))?.querySelector('select');
     const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
     const choose = (label, i = 1) => { const s = select(label); if (!s || s.options.length <= i) return false; setter.call(s, s.options[i].value); s.dispatchEvent(new Event("change", { bubbles: true })); return true; };
     (async () => {
       if (!choose("Classe")) return done(false);
       await new Promise((r) => setTimeout(r, 300));
       if (!choose("Élève", pupil)) return done(false);
       await new Promise((r) => setTimeout(r, 500));
       const date = [...document.querySelectorAll('.modal label.field')].find((f) => f.textContent.includes("Date du paiement"))?.querySelector('input');
       if (date) {
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(date, day);
         date.dispatchEvent(new Event("input", { bubbles: true }));
       }
       const card = document.querySelector('.modal .payment-fee-card:not(:disabled)');
       if (!card) return done(false);
       card.click();
       await new Promise((r) => setTimeout(r, 200));
       const month = document.querySelector('.modal .month-payment-grid button:not(:disabled)');
       if (month) month.click();
       await new Promise((r) => setTimeout(r, 100));
       done(!document.querySelector('.modal button[type=submit]')?.disabled);
     })();`,
    [day, pupil],
  );
  if (!picked) {
    console.log("(receipt save not measured: the form offered no fee to pick)");
    return null;
  }
  return clickAndWait(
    app,
    ".modal button[type=submit]",
    "Enregistrer le paiement",
    `const first = document.querySelector('.receipts-table tr.receipt-row code')?.textContent ?? '';
     return !!document.querySelector('.toast') && first !== ${JSON.stringify(before)};`,
  );
}

// Photos at the first size only, as lists_bench builds them.
for (const scale of scales) await measureSchool(false, scale);
if (!searchesOnly) await measureSchool(true, scales[0]);
printGrowth();
