// Closing the window ends the program cleanly, even while a save waits on a database that another
// program keeps locked; the page's messages are bounded in depth and size.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { join } from "node:path";
import { sleep, startApp } from "./harness.mjs";

// Whether another process could take the data folder's lock alone (POSIX record locks conflict
// with the open-file locks the program holds).
function folderLockIsFree(lockFile) {
  const probe = spawnSync(
    "python3",
    ["-c", "import fcntl, sys\nf = open(sys.argv[1], 'r+')\nfcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)", lockFile],
    { encoding: "utf8" },
  );
  if (probe.error) throw probe.error;
  return probe.status === 0;
}

// Another program that takes the database's write lock and keeps it until released.
async function holdWriteLock(db) {
  const holder = spawn("sqlite3", [db], { stdio: ["pipe", "pipe", "pipe"] });
  let out = "";
  holder.stdout.on("data", (d) => (out += d));
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'verrou pris';\n");
  for (let i = 0; i < 100 && !out.includes("verrou pris"); i++) await sleep(50);
  assert.ok(out.includes("verrou pris"), "the other program holds the lock");
  return {
    release() {
      holder.stdin.end("ROLLBACK;\n");
      return new Promise((ok) => holder.on("exit", ok));
    },
  };
}

function post(app, message) {
  return app.script(
    "window.webkit.messageHandlers.tavelune.postMessage(arguments[0]).then(() => {}, () => {}); return true;",
    [message],
  );
}

test("closing the window while a save waits on a busy database ends with 0 and frees the data folder", async () => {
  const app = await startApp();
  let holder;
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    const db = join(app.dataDir, "tavelune.db");
    const lockFile = join(app.dataDir, "tavelune.lock");
    assert.equal(folderLockIsFree(lockFile), false, "the running program holds its data folder");

    holder = await holdWriteLock(db);
    await post(
      app,
      JSON.stringify({
        name: "accounts.register",
        args: {
          username: "directeur",
          password: "motdepasse-solide",
          role: "directeur",
          secretQuestion: "Taiza ianao no teraka ?",
          secretAnswer: "Toliara",
        },
      }),
    );
    await sleep(700); // the save is now waiting for the lock

    assert.equal(await app.closeWindow(), 0);
    assert.equal(folderLockIsFree(lockFile), true, "the data folder is free once the program has ended");
    await holder.release();
    holder = null;
    const users = spawnSync("sqlite3", [db, "SELECT count(*) FROM users;"], { encoding: "utf8" }).stdout.trim();
    assert.equal(users, "0", "the save that gave up left nothing behind");
  } finally {
    await holder?.release();
    await app.stop();
  }
});

test("a page message too deep or too large is refused and nothing runs", async () => {
  const app = await startApp();
  try {
    await app.waitFor(".app-ready, .login-screen, .app-shell");
    const refusal = (source) =>
      app.asyncScript(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.tavelune.postMessage(${source})
           .then(() => done("answered"), (e) => done(String(e && e.message || e)));`,
        [],
        60000,
      );
    const deep = `'{"name":"accounts.directorExists","args":{"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}}'`;
    assert.equal(await refusal(deep), "Requête invalide.");
    const large = `JSON.stringify({ name: "accounts.directorExists", args: { x: "A".repeat(16 * 1024 * 1024) } })`;
    assert.equal(await refusal(large), "Requête invalide.");
    // Still alive and answering.
    assert.deepEqual(await app.invoke("accounts.directorExists"), { ok: true, value: false });
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});
