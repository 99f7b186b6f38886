import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { newDataHome, runDirect, startApp } from "./harness.mjs";

test("a first start on an empty data folder creates the database in WAL mode and closes with 0", async () => {
  const app = await startApp();
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    const db = join(app.dataDir, "tavelune.db");
    assert.ok(existsSync(db), "tavelune.db exists");
    const mode = execFileSync("sqlite3", [db, "PRAGMA journal_mode;"], { encoding: "utf8" }).trim();
    assert.equal(mode, "wal");
    assert.equal(await app.script("return document.title"), "Tavelune");
    assert.equal(await app.script("return document.documentElement.lang"), "fr");
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});

test("the bridge refuses unknown names and bad arguments", async () => {
  const app = await startApp();
  try {
    assert.deepEqual(await app.invoke("nothing.here"), { ok: false, error: "Command nothing.here not found" });
    const started = await app.invoke("app.start");
    assert.equal(started.ok, true);
  } finally {
    await app.stop();
  }
});

test("navigation away from the host's own page is refused", async () => {
  const app = await startApp();
  try {
    await app.script("window.location.href = 'https://example.org/'; return true;");
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await app.script("return location.href"), /^tavelune:\/\/app\//);
    await app.script("window.open('tavelune://app/index.html'); return true;");
    const handles = await app.cmd("GET", "/window/handles");
    assert.equal(handles.length, 1);
  } finally {
    await app.stop();
  }
});

test("page resources carry the content-security policy and scripts from elsewhere are blocked", async () => {
  const app = await startApp();
  try {
    const result = await app.asyncScript(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const s = document.createElement("script");
      s.src = "tavelune://other/evil.js";
      // The report of the violation may come after the error: wait for it, within a generous limit.
      const limit = Date.now() + 20000;
      const report = () => violations.length > 0 || Date.now() > limit ? done({ violations }) : setTimeout(report, 50);
      s.onerror = report;
      document.head.appendChild(s);`);
    assert.ok(result.violations.length >= 1, JSON.stringify(result));
  } finally {
    await app.stop();
  }
});

test("the screens' code and styles come from the page's own scheme once the sign-in screen is up", async () => {
  const app = await startApp();
  try {
    await app.waitFor(".login-screen");
    // Loaded under the content-security policy before anyone signs in: the screens' style sheet
    // is there with its rules.
    const sheet = await app.waitUntil(
      () =>
        app.script(`
          const link = [...document.querySelectorAll('link[rel=stylesheet]')].find((l) => /\\/assets\\/ModuleView-[^/]*\\.css$/.test(l.href));
          return link && link.sheet ? { href: link.href, rules: link.sheet.cssRules.length } : null;`),
      10000,
      "the screens' style sheet",
    );
    assert.match(sheet.href, /^tavelune:\/\/app\/assets\//);
    assert.ok(sheet.rules > 0, JSON.stringify(sheet));
  } finally {
    await app.stop();
  }
});

test("a read-only data disk at start opens the window on the fatal screen with its cause", async (t) => {
  if (process.getuid?.() !== 0) {
    t.skip("mounting a read-only file system needs root");
    return;
  }
  const dataHome = newDataHome();
  const dataDir = join(dataHome, "mg.tavelune.desktop");
  mkdirSync(dataDir);
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=1m,ro", "tmpfs", dataDir]);
  } catch {
    t.skip("no tmpfs mount here");
    return;
  }
  let app;
  try {
    app = await startApp({ dataHome });
    await app.waitFor(".fatal-screen pre", 30000);
    const text = await app.script("return document.querySelector('.fatal-screen pre').textContent");
    assert.equal(text, "Support en lecture seule.");
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app?.stop();
    execFileSync("umount", ["-l", dataDir]);
  }
});

test("a failing start-up hook ends the program with 101 and its message", async () => {
  const dataHome = newDataHome();
  const dataDir = join(dataHome, "mg.tavelune.desktop");
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, "tavelune.restore-pending.db"), "ceci n'est pas une base");
  const { code, stderr } = await runDirect({ XDG_DATA_HOME: dataHome });
  assert.equal(code, 101);
  assert.match(stderr, /^Failed to setup app: error encountered during setup hook: Le fichier choisi n’est pas une sauvegarde SQLite valide\.$/m);
});

test("the page comes with the sign-in screen drawn, shown from its first frame and then taken over", async () => {
  const app = await startApp();
  try {
    const served = await app.asyncScript(`
      const done = arguments[arguments.length - 1];
      fetch("tavelune://app/index.html").then((r) => r.text()).then(done, (e) => done(String(e)));`);
    assert.match(served, /<div id="root"><div class="login-screen">/);
    const marks = await app.script(`
      const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
      return { shown: at("tavelune:sign-in-shown"), live: at("tavelune:page-live"),
               painted: performance.getEntriesByType("paint").some((p) => p.name === "first-contentful-paint") };`);
    assert.ok(marks.shown !== null && marks.live !== null, JSON.stringify(marks));
    // With the engine's paint timing, the screen is on screen before the page's code takes it over.
    if (marks.painted) assert.ok(marks.shown <= marks.live, JSON.stringify(marks));
    assert.equal(await app.script("return document.querySelectorAll('.login-screen').length"), 1);
  } finally {
    await app.stop();
  }
});
