// Start-up and bridge figures, measured on the real executable under Xvfb:
//   - cold start: from spawning the program to the page's first bridge request;
//   - bridge round trip: a small command answered by a worker, median of many calls.
import { startApp } from "../tests/e2e/harness.mjs";

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const starts = [];
for (let run = 0; run < 5; run++) {
  const t0 = performance.timeOrigin + performance.now();
  const app = await startApp();
  try {
    const firstRequest = await app.script(
      "const m = performance.getEntriesByName('tavelune:first-request')[0]; return m ? performance.timeOrigin + m.startTime : null;",
    );
    if (firstRequest) starts.push(firstRequest - t0);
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
