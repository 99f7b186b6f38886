// Rights the bridge checks in C++ whatever the page sends: restore for the director only, a pause
// after repeated wrong passwords or answers, and nothing but the profile until it is completed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { fill, rows, signUpAndIn, sql } from "./school_steps.mjs";

const question = "Iza no anaran'ny sekoly nianaranao taloha ?";

async function register(app, username, role, approval = {}) {
  const answer = await app.invoke("accounts.register", {
    username,
    password: "motdepasse-1",
    role,
    secretQuestion: question,
    secretAnswer: "Antsirabe",
    ...approval,
  });
  assert.equal(answer.ok, true, answer.error);
}

test("a secretary can neither restore a copy nor use the modules before completing her profile", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    await register(app, "secretaire", "secretaire");
    const signedIn = await app.invoke("accounts.login", { username: "secretaire", password: "motdepasse-1" });
    assert.equal(signedIn.ok, true, signedIn.error);

    // Profile still to complete: the commands of the modules refuse, the profile and sign-out answer.
    const refused = { ok: false, error: "Complétez votre profil avant de continuer." };
    assert.deepEqual(await app.invoke("classes.save", { yearId: 1, name: "6e A" }), refused);
    assert.deepEqual(await app.invoke("years.list", {}), refused);
    assert.equal((await app.invoke("app.refresh", {})).ok, true);
    assert.deepEqual(rows(app, "SELECT COUNT(*) AS n FROM classes"), [{ n: 0 }]);

    const profile = await app.invoke("accounts.updateProfile", {
      form: {
        username: "secretaire",
        last_name: "Rasoa",
        first_name: "Lina",
        birth_date: "1990-05-06",
        birth_place: "Toamasina",
        secret_question: question,
      },
    });
    assert.equal(profile.ok, true, profile.error);
    assert.equal((await app.invoke("years.list", {})).ok, true);

    // A restore would replace the accounts with an edited copy: it is the director's alone.
    assert.deepEqual(await app.invoke("restore_database", {}), { ok: false, error: "Action réservée au directeur." });
    assert.deepEqual(rows(app, "SELECT role FROM users WHERE username = 'secretaire'"), [{ role: "secretaire" }]);
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});

test("the settings screen offers the restore to the director only", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    await app.clickText("Paramètres de l’école", ".sidebar button");
    await app.waitForText("Restaurer une sauvegarde", "button");
    await register(app, "secretaire", "secretaire");
    sql(app, "UPDATE users SET profile_completed = 1");
    await app.clickText("Déconnexion", ".topbar button");
    await app.waitFor(".login-screen");
    await fill(app, "Nom d’utilisateur", "secretaire", ".login-panel");
    await fill(app, "Mot de passe", "motdepasse-1", ".login-panel");
    await app.clickText("Se connecter", ".login-panel button");
    await app.waitFor(".app-shell");
    await app.clickText("Paramètres de l’école", ".sidebar button");
    await app.waitForText("Créer une sauvegarde", "button");
    await app.waitForText("La restauration d’une sauvegarde est réservée au directeur.", ".notice");
    const offered = await app.script(
      "return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Restaurer une sauvegarde'))",
    );
    assert.equal(offered, false);
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});

test("five wrong passwords pause the account's sign-in and recovery; the sign-in screen says so", async () => {
  const app = await startApp();
  try {
    await app.waitFor(".login-screen");
    await register(app, "directeur", "directeur");
    for (let i = 0; i < 5; i += 1) {
      assert.deepEqual(await app.invoke("accounts.login", { username: "directeur", password: "faux" }), {
        ok: true,
        value: null,
      });
    }
    const paused = /^Trop de tentatives\. Réessayez dans (60|59) secondes\.$/;
    const answer = await app.invoke("accounts.login", { username: "directeur", password: "motdepasse-1" });
    assert.equal(answer.ok, false);
    assert.match(answer.error, paused);
    const recovery = await app.invoke("accounts.resetPassword", {
      username: "directeur",
      answer: "Antsirabe",
      newPassword: "nouveau-mot-de-passe",
    });
    assert.match(recovery.error, paused);

    // The sign-in form shows the refusal as it stands.
    await fill(app, "Nom d’utilisateur", "directeur", ".login-panel");
    await fill(app, "Mot de passe", "motdepasse-1", ".login-panel");
    await app.clickText("Se connecter", ".login-panel button");
    await app.waitForText("Trop de tentatives.", ".form-error");
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.stop();
  }
});
