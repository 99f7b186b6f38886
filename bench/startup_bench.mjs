// Start-up and bridge figures, measured on the real executable under Xvfb:
//   - cold start: from spawning the program to the page's first bridge request;
//   - cold start to the sign-in screen, beside a bare WebKitGTK window (build/bare_window) loading
//     the same page, the two started in turn in one run (goal: at most 1.1 × the bare window);
//   - bridge round trip: a small command answered by a worker, median of many calls.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { repoRoot, startApp } from "../tests/e2e/harness.mjs";

const bareWindow = resolve(repoRoot, "build/bare_window");

// From spawning the bare window to its page's first screen drawn, as it reports it.
function bareStart() {
  return new Promise((done, fail) => {
    const t0 = performance.timeOrigin + performance.now();
    const child = spawn(bareWindow, [], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const shown = /shown (\d+(\.\d+)?)/.exec(out);
      if (shown) done(Number(shown[1]) - t0);
    });
    child.on("exit", (code) => fail(new Error(`bare window ended (${code}) before its page was shown`)));
    setTimeout(() => {
      child.kill();
      fail(new Error("bare window: no page after 20 s"));
    }, 20000).unref();
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const starts = [];
const signIns = [];
const bares = [];
for (let run = 0; run < 5; run++) {
  if (existsSync(bareWindow)) bares.push(await bareStart());
  const t0 = performance.timeOrigin + performance.now();
  const app = await startApp();
  try {
    const firstRequest = await app.script(
      "const m = performance.getEntriesByName('tavelune:first-request')[0]; return m ? performance.timeOrigin + m.startTime : null;",
    );
    if (firstRequest) starts.push(firstRequest - t0);
    const signIn = await app.waitUntil(
      () => app.script("const m = performance.getEntriesByName('tavelune:sign-in-shown')[0]; return m ? performance.timeOrigin + m.startTime : null;"),
      20000,
      "sign-in screen",
    );
    signIns.push(signIn - t0);
    if (run === 0) {
      const trips = await app.asyncScript(`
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
      console.log(`bridge round trip (app.today): median ${median(trips).toFixed(3)} ms per call, 20 batches of 50 (goal ≤ 0.6 ms)`);
    }
  } finally {
    await app.stop();
  }
}
console.log(`cold start to first bridge request: median ${median(starts).toFixed(0)} ms over ${starts.length} starts (goal ≤ 800 ms)`);
if (bares.length) {
  const ratio = median(signIns) / median(bares);
  console.log(
    `cold start to the sign-in screen: median ${median(signIns).toFixed(0)} ms; bare WebKitGTK window on the same page: ` +
      `${median(bares).toFixed(0)} ms; ratio ${ratio.toFixed(2)} (goal ≤ 1.10) ${ratio <= 1.1 ? "ok" : "SLOW"}`,
  );
} else {
  console.log(`cold start to the sign-in screen: median ${median(signIns).toFixed(0)} ms (build/bare_window missing: no ratio)`);
}
