// End-to-end harness: starts the real executable through WebKitWebDriver and drives its window.
//
//   const app = await startApp();            // fresh data folder, page ready
//   await app.waitFor("css selector", ".login-screen");
//   const el = await app.find(".login-screen input[name=username]");
//   await app.type(el, "directeur"); await app.click(el2);
//   await app.script("return document.title");           // synchronous script
//   await app.asyncScript("arguments[0](await window.tavelunePage.x())"); // last argument is the callback
//   await app.screenshot("build/e2e-shots/login.png");
//   const code = await app.closeWindow();    // exit status of the program
//   await app.stop();                         // in a finally: kills whatever is left
//   app.dataDir                              // <XDG_DATA_HOME>/mg.tavelune.desktop
//   app.dialogScript(["/tmp/out.pdf", ""])  // answers of the next dialogs ("" = cancel)
//   app.dialogLog()                          // lines "save\t<title>\t<default name>"
//
// Options of startApp: { dataHome, env, args, waitReady = true }.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const executable = process.env.TAVELUNE_EXE ?? resolve(repoRoot, "build/tavelune");
export const appIdentifier = "mg.tavelune.desktop";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: controller.signal,
    });
    const text = await response.text();
    const json = text ? JSON.parse(text) : {};
    if (!response.ok) {
      const err = new Error(`${method} ${path}: ${json.value?.error ?? response.status} ${json.value?.message ?? text}`);
      err.webdriver = json.value;
      throw err;
    }
    return json.value;
  } finally {
    clearTimeout(timer);
  }
}

async function waitForDriver(base) {
  for (let i = 0; i < 100; i++) {
    try {
      await request(base, "GET", "/status", undefined, 1000);
      return;
    } catch {
      await sleep(100);
    }
  }
  throw new Error("WebKitWebDriver did not answer");
}

export async function startDriver(env, target) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${target}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  let stderr = "";
  driver.stderr.on("data", (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  await waitForDriver(base);
  return {
    base,
    stderr: () => stderr,
    kill() {
      try {
        process.kill(-driver.pid, "SIGKILL");
      } catch {}
    },
  };
}

// Every data folder made here is removed when the test file or benchmark ends: the large school's
// copies alone take hundreds of megabytes each.
const madeDataHomes = [];
process.on("exit", () => {
  for (const home of madeDataHomes) {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 3 });
    } catch {}
  }
});

export function newDataHome() {
  const home = mkdtempSync(join(tmpdir(), "tavelune-e2e-"));
  madeDataHomes.push(home);
  return home;
}

// The program is started by us (so its exit status is ours to read) with the inspector server
// open for the driver, which attaches to it.
export async function startApp(options = {}) {
  const dataHome = options.dataHome ?? newDataHome();
  const dataDir = join(dataHome, appIdentifier);
  const dialogFile = join(dataHome, "dialog-script.txt");
  if (!existsSync(dialogFile)) writeFileSync(dialogFile, "");
  const inspectorPort = await freePort();
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    TAVELUNE_DIALOG_SCRIPT: dialogFile,
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    ...(options.env ?? {}),
  };
  const program = spawn(executable, ["--automation", ...(options.args ?? [])], { env, stdio: ["ignore", "pipe", "pipe"] });
  const exited = new Promise((ok) => program.on("exit", (code, signal) => ok(code ?? signal)));
  let stderr = "";
  program.stderr.on("data", (d) => (stderr += d));
  program.stdout.on("data", () => {});
  const app = new App(program, exited, () => stderr, dataHome, dataDir, dialogFile, inspectorPort);
  await app.attach();
  if (options.waitReady !== false) await app.waitForPage();
  return app;
}

export class App {
  constructor(program, exited, stderr, dataHome, dataDir, dialogFile, inspectorPort) {
    this.program = program;
    this.exited = exited;
    this.stderr = stderr;
    this.dataHome = dataHome;
    this.dataDir = dataDir;
    this.dialogFile = dialogFile;
    this.inspectorPort = inspectorPort;
  }

  // Opens a WebDriver session on the running program (again after a restart, which keeps the
  // process and its inspector port).
  async attach(timeoutMs = 30000) {
    this.driver?.kill();
    const end = Date.now() + timeoutMs;
    let lastError;
    while (Date.now() < end) {
      this.driver = await startDriver(process.env, `127.0.0.1:${this.inspectorPort}`);
      try {
        const session = await request(this.driver.base, "POST", "/session", { capabilities: {} }, 10000);
        this.sessionId = session.sessionId;
        return;
      } catch (error) {
        lastError = error;
        this.driver.kill();
        await sleep(200);
      }
    }
    throw new Error(`no WebDriver session: ${lastError?.message}\n${this.stderr()}`);
  }

  cmd(method, path, body, timeoutMs) {
    return request(this.driver.base, method, `/session/${this.sessionId}${path}`, body, timeoutMs);
  }

  // The page has rendered something into #root (loading screen excluded), and its code has taken
  // over what the page came with (the sign-in screen is drawn into the page before its script runs).
  async waitForPage(timeoutMs = 20000) {
    await this.waitUntil(
      () =>
        this.script(
          "const r=document.getElementById('root');return !!r && r.children.length>0 && !document.querySelector('.app-loading')" +
            " && performance.getEntriesByName('tavelune:page-live').length>0;",
        ),
      timeoutMs,
    );
  }

  async waitUntil(predicate, timeoutMs = 10000, what = "condition") {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      try {
        last = await predicate();
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}: ${last?.message ?? last}`);
  }

  script(source, args = []) {
    return this.cmd("POST", "/execute/sync", { script: source, args });
  }

  asyncScript(source, args = [], timeoutMs = 30000) {
    return this.cmd("POST", "/execute/async", { script: source, args }, timeoutMs);
  }

  // Calls a bridge command from the page through the page's own bridge client, as a screen would
  // (a large answer fetched by its ticket, a packed list unpacked): { ok, value } or
  // { ok: false, error }.
  invoke(name, args = {}) {
    return this.asyncScript(
      `const [name, args, done] = arguments;
       const call = () => window.tavelunePage.invokeHost(name, args)
         .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e && e.message || e) }));
       const whenReady = (tries) => window.tavelunePage?.invokeHost ? call()
         : tries > 0 ? setTimeout(() => whenReady(tries - 1), 50) : done({ ok: false, error: "page hooks missing" });
       whenReady(200);`,
      [name, args],
    );
  }

  async find(selector) {
    const found = await this.cmd("POST", "/element", { using: "css selector", value: selector });
    return found[ELEMENT];
  }

  async findAll(selector) {
    const found = await this.cmd("POST", "/elements", { using: "css selector", value: selector });
    return found.map((f) => f[ELEMENT]);
  }

  waitFor(selector, timeoutMs = 10000) {
    return this.waitUntil(async () => (await this.findAll(selector))[0], timeoutMs, selector);
  }

  // Waits for an element whose text contains `text` (optionally within a selector).
  waitForText(text, selector = "body", timeoutMs = 10000) {
    return this.waitUntil(
      () => this.script(
        "return [...document.querySelectorAll(arguments[0])].some(e => e.textContent.includes(arguments[1]));",
        [selector, text],
      ),
      timeoutMs,
      `text "${text}" in ${selector}`,
    );
  }

  text(element) {
    return this.cmd("GET", `/element/${element}/text`);
  }

  click(element) {
    return this.cmd("POST", `/element/${element}/click`, {});
  }

  async clickText(text, selector = "button") {
    const handle = await this.waitUntil(
      () => this.script(
        "return [...document.querySelectorAll(arguments[0])].find(e => e.textContent.trim().includes(arguments[1])) || null;",
        [selector, text],
      ),
      10000,
      `${selector} with "${text}"`,
    );
    return this.click(handle[ELEMENT]);
  }

  clear(element) {
    return this.cmd("POST", `/element/${element}/clear`, {});
  }

  type(element, text) {
    return this.cmd("POST", `/element/${element}/value`, { text, value: [...text] });
  }

  async screenshot(path) {
    const data = await this.cmd("GET", "/screenshot", undefined, 60000);
    const target = resolve(repoRoot, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, Buffer.from(data, "base64"));
    return target;
  }

  dialogScript(answers) {
    writeFileSync(this.dialogFile, answers.map((a) => a + "\n").join(""));
  }

  dialogLog() {
    const log = this.dialogFile + ".log";
    return existsSync(log) ? readFileSync(log, "utf8").trim().split("\n").filter(Boolean) : [];
  }

  // Closes the window; resolves with the program's exit status.
  async closeWindow() {
    try {
      await this.cmd("DELETE", "/window", undefined, 10000);
    } catch {}
    const status = await Promise.race([this.exited, sleep(15000).then(() => "still running")]);
    await this.quit();
    return status;
  }

  // Ends everything, whatever state the program is in.
  async stop() {
    await this.quit();
    try {
      this.program.kill("SIGKILL");
    } catch {}
  }

  async quit() {
    try {
      await request(this.driver.base, "DELETE", `/session/${this.sessionId}`, undefined, 5000);
    } catch {}
    this.driver.kill();
  }
}

// Runs the program directly (no driver), for start-up failures: resolves with { code, stderr }.
export function runDirect(env, args = [], timeoutMs = 20000) {
  return new Promise((ok, fail) => {
    const child = spawn(executable, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    let stdout = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.stdout.on("data", (d) => (stdout += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      fail(new Error(`program did not end within ${timeoutMs} ms: ${stderr}`));
    }, timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      ok({ code, stderr, stdout, child });
    });
    child.on("error", fail);
  });
}
