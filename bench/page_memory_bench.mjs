// The page's process over repeated use: ten passes over every screen of the side bar and every tab
// of its hubs, on the large school (bench/large_school.hpp, built by lists_bench), with the web
// process's memory read after each pass (resident and proportional set, from /proc). Its goal: at
// most 10 % growth from the second pass to the tenth (the first pass fills what every screen
// keeps for good: the page's code, fonts, the engine's caches).
// After each pass the page also says how many elements it holds, and the JavaScript heap as the
// engine's collector left it at its last collection, with how many full collections it has had
// (read from the collector's log, which the program is started with; TAVELUNE_BENCH_GC_LOG=0
// leaves it off).
// At each size of TAVELUNE_BENCH_SCALES (1 and 4 times the school unless given, such as "1").
// Run by ./scripts/bench after the screens; also `node bench/page_memory_bench.mjs` under Xvfb.
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { appIdentifier, newDataHome, repoRoot, startApp } from "../tests/e2e/harness.mjs";
import { signUpAndIn, sql } from "../tests/e2e/school_steps.mjs";
import { hubTabs, sidebarScreens } from "./school_screens.mjs";

const passes = Number(process.env.TAVELUNE_BENCH_PASSES || 10);
const goalGrowthPercent = 10;
const withGcLog = process.env.TAVELUNE_BENCH_GC_LOG !== "0";

const scales = (process.env.TAVELUNE_BENCH_SCALES || "1,4")
  .split(",")
  .map(Number)
  .filter((scale) => Number.isInteger(scale) && scale >= 1 && scale <= 16);
if (scales.length === 0) scales.push(1);

// Clicks a button whose text contains `label` (within `scope`), then waits in the page until
// nothing is loading, plus one painted frame (as bench/screens_bench.mjs opens its screens).
const clickAndWait = (app, scope, label) =>
  app.asyncScript(
    `const [scope, label, done] = arguments;
     setTimeout(() => {
       const button = [...document.querySelectorAll(scope)].find((b) => b.textContent.includes(label));
       if (!button) return done(false);
       button.click();
       const idle = () => !document.querySelector(".workspace .loading, main .loading");
       const check = () => (idle() ? requestAnimationFrame(() => done(true)) : requestAnimationFrame(check));
       requestAnimationFrame(check);
     }, 0);`,
    [scope, label],
    60000,
  );

// The hubs' tabs after their first.
const otherTabs = new Map(hubTabs.map(([module, , tabs]) => [module, tabs]));

async function onePass(app) {
  for (const module of sidebarScreens) {
    if (!(await clickAndWait(app, ".sidebar button", module))) throw new Error(`no side bar button "${module}"`);
    for (const tab of otherTabs.get(module) ?? []) {
      if (!(await clickAndWait(app, ".hub-tabs button", tab))) throw new Error(`no tab "${tab}"`);
    }
  }
  // Each pass ends on the same light screen.
  await clickAndWait(app, ".sidebar button", "Tableau de bord");
}

// The processes below `pid` (WebKit's helpers may sit under a sandbox's own process).
function descendants(pid) {
  const found = [];
  let children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      children.push(...readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim().split(/\s+/).filter(Boolean));
    }
  } catch {
    children = [];
  }
  for (const child of children) found.push(Number(child), ...descendants(child));
  return found;
}

function webProcessOf(pid) {
  const pids = descendants(pid).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  if (pids.length !== 1) throw new Error(`expected one web process under ${pid}, found ${pids.length}`);
  return pids[0];
}

const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? NaN);
function memoryMiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  return { rss: kib(rollup, "Rss") / 1024, pss: kib(rollup, "Pss") / 1024 };
}

// The page's heap after the engine's last collection, in MiB, and how many of its collections
// so far were full ones, from the collector's log on the program's error stream: each
// collection's last line names its heap ("GC<0x…>") and ends with the size it left ("=> 2413kb"),
// its first says which kind it is ("=> FullCollection"). The page's heap is the largest of them
// (the others are workers').
function pageHeapCollections(stderr) {
  const last = new Map();
  for (const [, heap, kb] of stderr.matchAll(/GC<(0x[0-9a-f]+)>:[^\n]*=> (\d+)kb/g)) last.set(heap, Number(kb));
  if (last.size === 0) return { heap: NaN, full: NaN };
  const largest = Math.max(...last.values());
  const page = [...last.keys()].find((heap) => last.get(heap) === largest);
  let full = 0;
  for (const [, heap] of stderr.matchAll(/GC<(0x[0-9a-f]+)>: START[^\n]*=> FullCollection/g)) if (heap === page) full++;
  return { heap: largest / 1024, full };
}

// A moment for the page's last requests and timers, and for the page's process to collect once
// the page has been quiet for a second, then two frames.
const settle = (app) =>
  app.asyncScript(
    `const [done] = arguments;
     setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(document.getElementsByTagName("*").length))), 3000);`,
    [],
    60000,
  );

const mib = (value) => (Number.isFinite(value) ? value.toFixed(0).padStart(6) : "     -");

async function measureSchool(scale) {
  const source = join(repoRoot, "build", "bench-data", `large-school-v2${scale > 1 ? `-x${scale}` : ""}.db`);
  if (!existsSync(source)) {
    console.log(`(${source} is missing: run build/lists_bench first)`);
    return;
  }
  console.log(`\n== the web process over ${passes} passes over every screen, large school x${scale}`);
  const dataHome = newDataHome();
  mkdirSync(join(dataHome, appIdentifier), { recursive: true });
  copyFileSync(source, join(dataHome, appIdentifier, "tavelune.db"));
  // The generated accounts have no usable password: the benchmark makes its own director.
  sql({ dataDir: join(dataHome, appIdentifier) }, "DELETE FROM users");
  const app = await startApp({ dataHome, env: withGcLog ? { JSC_logGC: "1" } : {} });
  try {
    await signUpAndIn(app);
    await app.waitFor(".sidebar");
    const web = webProcessOf(app.program.pid);
    console.log(
      `${"pass".padEnd(6)} ${"RSS MiB".padStart(8)} ${"PSS MiB".padStart(8)} ${"JS heap".padStart(8)} ${"full GCs".padStart(9)} ${"elements".padStart(9)}`,
    );
    const figures = [];
    for (let pass = 1; pass <= passes; pass++) {
      await onePass(app);
      const elements = await settle(app);
      const { rss, pss } = memoryMiB(web);
      const { heap, full } = withGcLog ? pageHeapCollections(app.stderr()) : { heap: NaN, full: NaN };
      figures.push({ rss, pss });
      console.log(
        `${String(pass).padEnd(6)} ${mib(rss).padStart(8)} ${mib(pss).padStart(8)} ${mib(heap).padStart(8)} ${(Number.isFinite(full) ? String(full) : "-").padStart(9)} ${String(elements).padStart(9)}`,
      );
    }
    if (figures.length >= 2) {
      const second = figures[1];
      const last = figures.at(-1);
      const growth = (100 * (last.rss - second.rss)) / second.rss;
      const verdict = growth <= goalGrowthPercent ? "ok" : "GROWS";
      console.log(
        `${`web process x${scale}, pass 2 to ${figures.length}`.padEnd(40)} ${second.rss.toFixed(0)} → ${last.rss.toFixed(0)} MiB  ${growth >= 0 ? "+" : ""}${growth.toFixed(1)} % (goal at most ${goalGrowthPercent} %) ${verdict}`,
      );
    }
  } finally {
    await app.stop();
  }
}

for (const scale of scales) await measureSchool(scale);
