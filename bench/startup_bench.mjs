// Start-up and bridge figures, measured on the real executable under Xvfb:
//   - cold start to the sign-in screen, on the large school of bench/large_school.hpp (a fresh
//     data folder when lists_bench has not built it yet), beside a bare WebKitGTK window
//     (build/bare_window) loading the same page. Both are started the same way (same
//     environment, inspector server and --automation), in turn and alternately first, and neither
//     has a WebDriver attached while it starts: the program's time is read from its page's mark
//     once it is up; and beside the same bare window loading a minimal page of its own that asks
//     one question through the bridge (build/bare_window --minimal). Goal: median ratio to the
//     minimal window at most 1.1 (the ratio to the window on the program's page is shown too);
//     The sign-in screen comes drawn into the page: its time is the page's first contentful paint
//     (where the engine reports it; else the frame after React's commit), and the time at which
//     the page's code has taken it over is printed beside it;
//   - cold start to the page's first bridge request;
//   - bridge round trip: a small command answered by a worker, median of many calls.
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { App, appIdentifier, executable, freePort, repoRoot, sleep } from "../tests/e2e/harness.mjs";

const bareWindow = resolve(repoRoot, "build/bare_window");
const largeSchool = resolve(repoRoot, "build/bench-data/large-school-v2.db");
// TAVELUNE_STARTUP_PAIRS sets the number of pairs; TAVELUNE_STARTUP_FRESH=1 starts on a fresh data
// folder even when the large school is there.
const pairs = Number(process.env.TAVELUNE_STARTUP_PAIRS) || 10;
// Long enough for either window to be up on a loaded machine before the program is looked at.
const settleMs = 3000;

const now = () => performance.timeOrigin + performance.now();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The same environment for both windows: their own data folder and inspector server.
async function startEnvironment(dataHome) {
  const inspectorPort = await freePort();
  writeFileSync(join(dataHome, "dialog-script.txt"), "");
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    TAVELUNE_DIALOG_SCRIPT: join(dataHome, "dialog-script.txt"),
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
  };
  return { env, inspectorPort };
}

// From spawning the bare window to its page's first screen drawn, as it reports it.
async function bareStart(dataHome, minimal = false) {
  const { env } = await startEnvironment(dataHome);
  return new Promise((done, fail) => {
    const t0 = now();
    const child = spawn(bareWindow, minimal ? ["--automation", "--minimal"] : ["--automation"], { env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    const timer = setTimeout(() => {
      child.kill();
      fail(new Error("bare window: no page after 20 s"));
    }, 20000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const shown = /shown (\d+(\.\d+)?)/.exec(out);
      if (!shown) return;
      clearTimeout(timer);
      const elapsed = Number(shown[1]) - t0;
      // Both windows stay up the same time, so that neither's exit overlaps the next start.
      sleep(settleMs).then(() => done(elapsed));
    });
    child.on("exit", (code) => {
      if (!/shown/.test(out)) fail(new Error(`bare window ended (${code}) before its page was shown`));
    });
  });
}

// From spawning the program to its sign-in screen (and to its first bridge request), read from
// the page's marks once the program has had time to start undisturbed.
async function programStart(dataHome, measureBridge) {
  const { env, inspectorPort } = await startEnvironment(dataHome);
  const t0 = now();
  const program = spawn(executable, ["--automation"], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  program.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((ok) => program.on("exit", (code, signal) => ok(code ?? signal)));
  await sleep(settleMs);
  const app = new App(program, exited, () => stderr, dataHome, join(dataHome, appIdentifier), env.TAVELUNE_DIALOG_SCRIPT, inspectorPort);
  try {
    await app.attach();
    const mark = (name) =>
      app.script(`const m = performance.getEntriesByName('${name}')[0]; return m ? performance.timeOrigin + m.startTime : null;`);
    const signIn = await app.waitUntil(() => mark("tavelune:sign-in-shown"), 20000, "sign-in screen");
    const firstRequest = await mark("tavelune:first-request");
    // Long since there after the settling time (a build without the mark gives none).
    const live = await mark("tavelune:page-live");
    const trips = measureBridge ? await bridgeTrips(app) : null;
    return { signIn: signIn - t0, firstRequest: firstRequest ? firstRequest - t0 : null, live: live ? live - t0 : null, trips };
  } finally {
    await app.stop();
  }
}

async function bridgeTrips(app) {
  return app.asyncScript(`
    const done = arguments[arguments.length - 1];
    const bridge = window.webkit.messageHandlers.tavelune;
    const batches = [];
    (async () => {
      // The page's clock is coarse, so each figure is the mean of a batch of 50 calls.
      for (let b = 0; b < 20; b++) {
        const t = performance.now();
        for (let i = 0; i < 50; i++) {
          await bridge.postMessage(JSON.stringify({ name: "app.today", args: {} })).catch(() => null);
        }
        batches.push((performance.now() - t) / 50);
      }
      done(batches);
    })();`);
}

const programHome = mkdtempSync(join(tmpdir(), "tavelune-startup-"));
const bareHome = mkdtempSync(join(tmpdir(), "tavelune-startup-bare-"));
const onLargeSchool = existsSync(largeSchool) && process.env.TAVELUNE_STARTUP_FRESH !== "1";
if (onLargeSchool) {
  mkdirSync(join(programHome, appIdentifier), { recursive: true });
  copyFileSync(largeSchool, join(programHome, appIdentifier, "tavelune.db"));
}
console.log(`cold start on ${onLargeSchool ? "the large school" : existsSync(largeSchool) ? "a fresh data folder" : "a fresh data folder (run lists_bench to build the large school)"}`);

const signIns = [];
const lives = [];
const firstRequests = [];
const bares = [];
const ratios = [];
const minimals = [];
const minimalRatios = [];
let trips = null;
try {
  // A first start of each, not counted: the program's first opening of a database adds what it lacks.
  await programStart(programHome, false);
  if (existsSync(bareWindow)) {
    await bareStart(bareHome);
    await bareStart(bareHome, true);
  }
  for (let pair = 0; pair < pairs; pair++) {
    const measureBridge = pair === 0;
    let program;
    let bare = null;
    let minimal = null;
    if (!existsSync(bareWindow)) program = await programStart(programHome, measureBridge);
    else if (pair % 2 === 0) {
      minimal = await bareStart(bareHome, true);
      bare = await bareStart(bareHome);
      program = await programStart(programHome, measureBridge);
    } else {
      program = await programStart(programHome, measureBridge);
      bare = await bareStart(bareHome);
      minimal = await bareStart(bareHome, true);
    }
    signIns.push(program.signIn);
    if (program.live !== null) lives.push(program.live);
    if (program.firstRequest !== null) firstRequests.push(program.firstRequest);
    if (program.trips) trips = program.trips;
    if (bare !== null) {
      bares.push(bare);
      ratios.push(program.signIn / bare);
    }
    if (minimal !== null) {
      minimals.push(minimal);
      minimalRatios.push(program.signIn / minimal);
    }
  }
} finally {
  rmSync(programHome, { recursive: true, force: true });
  rmSync(bareHome, { recursive: true, force: true });
}

if (trips) console.log(`bridge round trip (app.today): median ${median(trips).toFixed(3)} ms per call, 20 batches of 50 (goal ≤ 0.6 ms)`);
console.log(`cold start to first bridge request: median ${median(firstRequests).toFixed(0)} ms over ${firstRequests.length} starts (goal ≤ 800 ms)`);
if (lives.length) console.log(`cold start to the page's code taking over the sign-in screen: median ${median(lives).toFixed(0)} ms over ${lives.length} starts`);
if (ratios.length) {
  const ratio = median(ratios);
  const minimalRatio = median(minimalRatios);
  console.log(
    `cold start to the sign-in screen: median ${median(signIns).toFixed(0)} ms; bare WebKitGTK window on the same page: ` +
      `${median(bares).toFixed(0)} ms; median ratio over ${ratios.length} pairs ${ratio.toFixed(2)} ` +
      `(pairs: ${ratios.map((r) => r.toFixed(2)).join(" ")})`,
  );
  console.log(
    `cold start beside a bare window on a minimal page with one bridge call: ${median(minimals).toFixed(0)} ms; ` +
      `median ratio over ${minimalRatios.length} pairs ${minimalRatio.toFixed(2)} ` +
      `(pairs: ${minimalRatios.map((r) => r.toFixed(2)).join(" ")}) (goal ≤ 1.10) ${minimalRatio <= 1.1 ? "ok" : "SLOW"}`,
  );
} else {
  console.log(`cold start to the sign-in screen: median ${median(signIns).toFixed(0)} ms (build/bare_window missing: no ratio)`);
}
