// Backup, restore and reset with the real program: pending work left in the data folder is
// finished at the next start, before the page opens the database.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { newDataHome, startApp } from "./harness.mjs";

function sql(file, statement) {
  return execFileSync("sqlite3", ["-json", file, statement], { encoding: "utf8" }).trim();
}
function rows(file, statement) {
  const text = sql(file, statement);
  return text ? JSON.parse(text) : [];
}
// Rows of a real table of the school, so that a backup is one the program accepts back.
const addLabel = (file, label) => sql(file, `INSERT INTO staff_members (full_name, position) VALUES ('${label}', 'Gardien')`);
const labels = (file) => rows(file, "SELECT full_name FROM staff_members ORDER BY id").map((r) => r.full_name);
const tables = (file) => rows(file, "SELECT name FROM sqlite_schema WHERE type = 'table'").map((r) => r.name);

async function signInAsDirector(app) {
  const registered = await app.invoke("accounts.register", {
    username: "directeur",
    password: "motdepasse-solide",
    role: "directeur",
    secretQuestion: "Taiza ianao no teraka ?",
    secretAnswer: "Toliara",
  });
  assert.equal(registered.ok, true, registered.error);
  // The profile is taken as completed, so that the maintenance commands answer.
  sql(join(app.dataDir, "tavelune.db"), "UPDATE users SET profile_completed = 1");
  const signedIn = await app.invoke("accounts.login", { username: "directeur", password: "motdepasse-solide" });
  assert.equal(signedIn.ok, true, signedIn.error);
}


// After a restart in place: a session on the new page, however long the old one takes to go (a
// session opened too soon still speaks to the page that asked for the restart).
async function attachToTheNewPage(app, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    await app.attach();
    try {
      await app.waitUntil(
        () => app.script("return !window.tavelunePageBeforeRestart && !!document.querySelector('.app-ready, .login-screen, .app-shell');"),
        5000,
        "the page after the restart",
      );
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
    }
  }
}

test("a reset marker left before the start gives an empty database", async () => {
  const dataHome = newDataHome();
  let app = await startApp({ dataHome });
  const db = join(app.dataDir, "tavelune.db");
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    addLabel(db, "avant la réinitialisation");
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
  assert.deepEqual(labels(db), ["avant la réinitialisation"]);
  writeFileSync(join(app.dataDir, "tavelune.reset-pending"), "reset");

  app = await startApp({ dataHome });
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    assert.equal(existsSync(join(app.dataDir, "tavelune.reset-pending")), false);
    assert.deepEqual(labels(db), []);
    assert.ok(tables(db).includes("academic_years"), "the open sequence made the schema again");
    assert.deepEqual(await app.invoke("accounts.directorExists"), { ok: true, value: false });
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});

test("a backup made through the bridge is restored after the program starts again", async (t) => {
  const app = await startApp();
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    const probe = await app.invoke("backup_database");
    if (!probe.ok && probe.error === "Command backup_database not found") {
      t.skip("the maintenance commands are not registered in this build");
      return;
    }
    assert.equal(probe.error, "Veuillez vous connecter pour continuer.");
    await signInAsDirector(app);
    const db = join(app.dataDir, "tavelune.db");
    addLabel(db, "sauvegardé");

    const backup = join(app.dataHome, "copies", "sauvegarde.db");
    app.dialogScript([""]);
    assert.deepEqual(await app.invoke("backup_database"), { ok: true, value: false });
    app.dialogScript([backup]);
    assert.deepEqual(await app.invoke("backup_database"), { ok: true, value: true });
    assert.match(app.dialogLog().at(-1), /^save\t[^\t]+\tTavelune_Sauvegarde_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.db$/);
    assert.deepEqual(labels(backup), ["sauvegardé"]);

    addLabel(db, "après la sauvegarde");
    app.dialogScript([backup]);
    // The page gets no answer: the program restarts in place and a new page replaces this one.
    await app.script(
      "window.tavelunePageBeforeRestart = true; window.webkit.messageHandlers.tavelune.postMessage(JSON.stringify({ name: 'restore_database', args: {} })); return true;",
    );
    await attachToTheNewPage(app);

    assert.deepEqual(labels(db), ["sauvegardé"]);
    assert.deepEqual(labels(join(app.dataDir, "tavelune.avant-restauration.db")), ["sauvegardé", "après la sauvegarde"]);
    assert.equal(existsSync(join(app.dataDir, "tavelune.restore-pending.db")), false);
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});
