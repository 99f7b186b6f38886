// The way of a large answer from the host to a parsed value in the page, on the real executable
// under Xvfb with the large school (bench/large_school.hpp, built by lists_bench): for each of the
// longest lists, the time from the bridge's reply (its ticket) to the parsed value, median of 5,
//   - taken by the program's code in the page's process (one message, a sealed file mapped by an
//     ArrayBuffer, TextDecoder, JSON.parse): the way the page takes;
//   - fetched from the host's scheme (`/answers/<ticket>`, text, JSON.parse): the way of a page
//     without that code, and the only one before;
// and the whole call through the page's bridge client (command included; goal 50 ms).
// TAVELUNE_BENCH_SCALES: the sizes ("1,4" unless given). `node bench/answer_transport_bench.mjs`
// under Xvfb, after a build and build/lists_bench.
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { appIdentifier, newDataHome, repoRoot, startApp } from "../tests/e2e/harness.mjs";
import { rows, signUpAndIn, sql } from "../tests/e2e/school_steps.mjs";

const goalListMs = 50;
const runs = 5;
const lists = ["payments.receipts", "students.choices", "students.list", "financeTracking.summary", "payroll.list"];
const scales = (process.env.TAVELUNE_BENCH_SCALES || "1,4").split(",").map(Number).filter((scale) => Number.isInteger(scale) && scale >= 1);

// In the page: for one command, `runs` times each way, each with its own ticket.
const measureInPage = `const [name, args, runs, done] = arguments;
  (async () => {
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const ask = () => window.webkit.messageHandlers.tavelune.postMessage(JSON.stringify({ name, args }));
    const pause = () => new Promise((settle) => setTimeout(settle, 150));
    const taken = async (ticket) => {
      const buffer = await new Promise((settle) => window.tavelunePageProcess.takeAnswer(ticket, settle));
      bytes = buffer.byteLength;
      return JSON.parse(new TextDecoder().decode(buffer));
    };
    const fetched = async (ticket) => JSON.parse(await (await fetch("/answers/" + ticket, { cache: "no-store" })).text());
    const times = { taken: [], fetched: [], whole: [] };
    let bytes = 0;
    await window.tavelunePage.invokeHost(name, args);
    for (let run = 0; run < runs; run++) {
      for (const [way, read] of [["taken", taken], ["fetched", fetched]]) {
        await pause();
        const reply = await ask();
        if (!reply.startsWith("\\u001fanswer:")) return done({ small: reply.length });
        const start = performance.now();
        await read(reply.slice(8));
        times[way].push(performance.now() - start);
      }
      await pause();
      const start = performance.now();
      await window.tavelunePage.invokeHost(name, args);
      times.whole.push(performance.now() - start);
    }
    done({ bytes, taken: median(times.taken), fetched: median(times.fetched), whole: median(times.whole) });
  })().catch((error) => done({ error: String(error) }));`;

for (const scale of scales) {
  const source = join(repoRoot, "build", "bench-data", `large-school-v2${scale > 1 ? `-x${scale}` : ""}.db`);
  if (!existsSync(source)) {
    console.log(`(${source} is missing: run build/lists_bench first)`);
    continue;
  }
  const dataHome = newDataHome();
  const dataDir = join(dataHome, appIdentifier);
  mkdirSync(dataDir, { recursive: true });
  copyFileSync(source, join(dataDir, "tavelune.db"));
  sql({ dataDir }, "DELETE FROM users");
  const app = await startApp({ dataHome });
  try {
    await signUpAndIn(app);
    await app.waitFor(".sidebar");
    const [{ id: yearId }] = rows({ dataDir }, "SELECT id FROM academic_years WHERE is_active=1");
    console.log(`\n== large answers of the large school x${scale}: from the reply to the parsed value (median of ${runs})`);
    console.log(`${"list".padEnd(26)} ${"size".padStart(8)}  ${"taken".padStart(8)}  ${"fetched".padStart(8)}  ${"whole call".padStart(10)}`);
    for (const name of lists) {
      const figure = await app.asyncScript(measureInPage, [name, { yearId }, runs], 120000);
      const label = name.padEnd(26);
      if (figure.error || figure.small !== undefined) {
        console.log(`${label} ${figure.error ?? `${figure.small} characters: carried by the reply itself`}`);
        continue;
      }
      const ms = (value) => `${value.toFixed(0).padStart(5)} ms`;
      const verdict = figure.whole <= goalListMs ? "ok" : "SLOW";
      console.log(
        `${label} ${`${(figure.bytes / 1e6).toFixed(2)} MB`.padStart(8)}  ${ms(figure.taken)}  ${ms(figure.fetched)}  ${ms(figure.whole).padStart(10)} (goal ${goalListMs} ms) ${verdict}`,
      );
    }
  } finally {
    await app.stop();
  }
}
