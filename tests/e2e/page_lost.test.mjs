// Faults of the web view's own process, and what a normal start leaves open: the page's process
// killed (as the system does when memory runs out) comes back at the sign-in screen with the
// window saying why; every page process carries the program's own code that gives back the memory
// the page frees; a normal start opens no inspector port.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import { executable, freePort, newDataHome, sleep, startApp } from "./harness.mjs";
import { signIn, signUpAndIn } from "./school_steps.mjs";

// The web processes started by the program (directly or through the sandbox's launcher).
function pageProcesses(rootPid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const descends = (pid) => {
    for (let p = parents.get(pid), depth = 0; p && depth < 10; p = parents.get(p), depth++) if (p === rootPid) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => {
    try {
      return descends(pid) && readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

// Whether the program's own code for the page's process (build/page-process/) is loaded in it.
const carriesOwnCode = (pid) => readFileSync(`/proc/${pid}/maps`, "utf8").includes("/page-process/libtavelune_page_process.so");

function portAnswers(port) {
  return new Promise((ok) => {
    const socket = connect({ host: "127.0.0.1", port }, () => {
      socket.destroy();
      ok(true);
    });
    socket.on("error", () => ok(false));
  });
}

async function waitFor(predicate, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = await predicate();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

test("the page's process killed: the window says so, the page and the session start again at sign-in", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    assert.equal((await app.invoke("years.list")).ok, true, "signed in before");

    const [page] = await waitFor(() => pageProcesses(app.program.pid).at(0) && pageProcesses(app.program.pid), "the page's process");
    assert.ok(carriesOwnCode(page), "the page's process gives back the memory the page frees");
    process.kill(page, "SIGKILL");

    // The driver's session ended with the page it drove: a new one takes the page loaded again.
    const notice = await waitFor(() => app.dialogLog().find((line) => line.startsWith("notice\t")), "the notice");
    await app.attach();
    await app.waitFor(".login-screen", 30000);
    const [again] = pageProcesses(app.program.pid).filter((pid) => pid !== page);
    assert.ok(again && carriesOwnCode(again), "so does the page's process started again");
    assert.equal(
      notice,
      "notice\t\tL’affichage de Tavelune s’est arrêté de façon inattendue et a été rechargé. Reconnectez-vous pour " +
        "continuer : tout ce qui avait été enregistré est conservé.",
    );
    // The session went with the page: nothing answers until the user signs in again.
    assert.deepEqual(await app.invoke("years.list"), { ok: false, error: "Veuillez vous connecter pour continuer." });

    // What was saved is there: the account signs in again, its profile already complete.
    await signIn(app, "directeur", "motdepasse-1");
    await app.waitFor(".app-shell", 20000);
    assert.equal((await app.invoke("years.list")).ok, true, "signed in again");
  } finally {
    await app.stop();
  }
});

// The inspector served over HTTP would hand the signed-in page to whoever opens the port. Under
// automation (the driver's own start) the variables stay, which shows the check can see the port.
test("a normal start clears the inspector variables and opens no port; automation keeps them", async () => {
  for (const automation of [false, true]) {
    const port = await freePort();
    const inspectorPort = await freePort();
    const program = spawn(executable, automation ? ["--automation"] : [], {
      env: {
        ...process.env,
        XDG_DATA_HOME: newDataHome(),
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      },
      stdio: "ignore",
    });
    try {
      // The engine opens its servers before it starts the page's process.
      const [page] = await waitFor(() => pageProcesses(program.pid).at(0) && pageProcesses(program.pid), "the page's process");
      const environment = readFileSync(`/proc/${page}/environ`, "utf8").split("\0");
      const inherited = environment.filter((v) => v.startsWith("WEBKIT_INSPECTOR"));
      if (automation) {
        assert.equal(await waitFor(() => portAnswers(port), "the inspector's port"), true);
      } else {
        assert.deepEqual(inherited, []);
        assert.equal(await portAnswers(port), false, "inspector served over HTTP");
        assert.equal(await portAnswers(inspectorPort), false, "remote inspector");
      }
    } finally {
      program.kill("SIGKILL");
    }
  }
});
