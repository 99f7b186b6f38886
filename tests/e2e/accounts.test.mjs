// Accounts and the frame in the real window: first account, forced profile, role gating, sign-out, toasts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { shot } from "./school_steps.mjs";

const question = "Iza no anaran'ny sekoly nianaranao taloha ?";

async function typeInto(app, selector, text) {
  const element = await app.waitFor(selector);
  await app.clear(element);
  await app.type(element, text);
}

// React reads a field's value from its input event; a date field is filled that way.
async function setValue(app, selector, value) {
  await app.script(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    [selector, value],
  );
}

const count = (app, selector) => app.script("return document.querySelectorAll(arguments[0]).length", [selector]);
const texts = (app, selector) =>
  app.script("return [...document.querySelectorAll(arguments[0])].map(e => e.textContent.trim())", [selector]);

async function signIn(app, username, password) {
  await app.waitFor(".login-screen input[name=username]");
  await typeInto(app, ".login-screen input[name=username]", username);
  await typeInto(app, ".login-screen input[name=password]", password);
  await app.clickText("Se connecter", ".login-panel button");
  await app.waitFor(".app-shell");
}

async function completeProfile(app) {
  await app.waitForText("Complétez obligatoirement votre profil", ".modal");
  await typeInto(app, ".modal input[name=last_name]", "Rakoto");
  await typeInto(app, ".modal input[name=first_name]", "Jean");
  await setValue(app, ".modal input[name=birth_date]", "1985-03-14");
  await typeInto(app, ".modal input[name=birth_place]", "Fianarantsoa");
  await app.clickText("Enregistrer le profil", ".modal button");
  await app.waitUntil(async () => (await count(app, ".modal")) === 0, 10000, "the profile form to close");
}

test("a first account on an empty database signs in, completes its forced profile and sees fourteen modules", async () => {
  const app = await startApp();
  try {
    await app.waitFor(".login-screen");
    await app.waitForText("Connexion", ".login-panel h2");
    await shot(app, "build/e2e-shots/accounts-login.png");

    await app.clickText("Créer un compte hors ligne", ".auth-links button");
    await app.waitFor("form.auth-long-form");
    assert.equal(await count(app, "input[name=directorUsername]"), 0, "no director yet: no approval fields");
    await typeInto(app, "input[name=username]", "  Directeur1 ");
    await typeInto(app, "input[name=password]", "motdepasse");
    await typeInto(app, "input[name=confirmation]", "motdepasse");
    await typeInto(app, "input[name=secretAnswer]", "Lycée Jean-Joseph Rabearivelo");
    await app.clickText("Créer le compte", ".login-panel button");
    await app.waitForText("Compte créé. Connectez-vous maintenant pour compléter obligatoirement votre profil.");
    assert.equal(await app.script("return document.querySelector('input[name=username]').value"), "Directeur1");

    await typeInto(app, "input[name=password]", "motdepasse");
    await app.clickText("Se connecter", ".login-panel button");
    await app.waitForText("Complétez obligatoirement votre profil", ".modal");

    // Neither the close button nor the backdrop closes the forced form.
    await app.click(await app.find(".modal .icon-button"));
    await app.cmd("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", x: 8, y: 8, origin: "viewport" },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    // The clicks are handled and their drawing done once two frames have passed.
    await app.asyncScript("const [done] = arguments; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    assert.equal(await count(app, ".modal"), 1, "the forced profile form stays open");
    assert.equal(await count(app, ".modal .form-actions button"), 1, "no cancel button");
    assert.equal(await count(app, ".sidebar > nav > button"), 14);

    await completeProfile(app);
    await app.waitForText("Profil et compte mis à jour.", ".toast");
    assert.deepEqual(await texts(app, ".user-pill strong"), ["Rakoto Jean"]);
    assert.equal(await count(app, ".sidebar > nav > button"), 14);
    assert.ok((await texts(app, ".year-indicator")).join("").includes("Aucune année active"));
    await shot(app, "build/e2e-shots/accounts-frame.png");

    // Sign-out brings back a fresh sign-in screen; the session is gone in C++ too.
    await app.click(await app.find(".topbar-logout"));
    await app.waitFor(".login-screen input[name=username]");
    assert.equal(await app.script("return document.querySelector('input[name=username]').value"), "");
    assert.equal(await app.script("return document.querySelector('input[name=password]').value"), "");
    assert.deepEqual(await app.invoke("app.refresh", {}), { ok: false, error: "Veuillez vous connecter pour continuer." });

    // Signing in again needs no profile form any more.
    await signIn(app, "directeur1", "motdepasse");
    assert.equal(await count(app, ".modal"), 0);
  } finally {
    await app.stop();
  }
});

test("a secretary sees thirteen modules, and a new director account needs an existing director", async () => {
  const app = await startApp();
  try {
    const register = (username, role, extra = {}) =>
      app.invoke("accounts.register", {
        username, password: "motdepasse", role, secretQuestion: question, secretAnswer: "Toliara", ...extra,
      });
    assert.deepEqual(await register("chef", "directeur"), { ok: true, value: null });
    assert.deepEqual(await register("secretaire1", "secretaire"), { ok: true, value: null });
    assert.deepEqual(await register("chef2", "directeur"), {
      ok: false,
      error: "La création d’un compte directeur doit être autorisée par un directeur existant.",
    });

    await app.clickText("Créer un compte hors ligne", ".auth-links button");
    await app.waitFor("input[name=directorUsername]");
    await app.waitForText("Identifiant d’un directeur", "label");
    await app.waitForText("Mot de passe de ce directeur", "label");
    await shot(app, "build/e2e-shots/accounts-register-approval.png");
    await app.click(await app.find("select[name=role] option[value=secretaire]"));
    await app.waitUntil(async () => (await count(app, "input[name=directorUsername]")) === 0, 5000, "approval fields to go");
    await app.clickText("J’ai déjà un compte", ".auth-links button");

    await signIn(app, "SECRETAIRE1", "motdepasse");
    await completeProfile(app);
    assert.equal(await count(app, ".sidebar > nav > button"), 13);
    assert.ok(!(await texts(app, ".sidebar > nav > button")).includes("Taux sociaux & fiscaux"));
    await app.clickText("Paiements", ".sidebar > nav > button");
    await app.waitFor(".hub-tabs");
    assert.deepEqual(await texts(app, ".hub-tabs > button"), ["Paiements frais de scolarité"]);

    // Signing out from the side bar works as from the top bar.
    await app.clickText("Déconnexion", ".sidebar-footer button");
    await app.waitFor(".login-screen");
  } finally {
    await app.stop();
  }
});

test("two notifications within four seconds show only the second, for four seconds", async () => {
  const app = await startApp();
  try {
    await app.invoke("accounts.register", {
      username: "chef", password: "motdepasse", role: "directeur", secretQuestion: question, secretAnswer: "Toliara",
    });
    await signIn(app, "chef", "motdepasse");
    await completeProfile(app);
    await app.script("document.querySelector('.toast button')?.click(); return true;");

    // The page's own timers set the times, so that a busy machine only delays every step alike:
    // the second notice comes two seconds after the first, and the look at 4.8 s (past the first
    // one's four seconds, before the second one's) is taken by a timer that runs before the
    // second one's end.
    const seen = await app.asyncScript(
      `const [done] = arguments;
       const shown = () => [...document.querySelectorAll(".toast")].map((toast) => toast.textContent);
       const root = window.tavelunePageRoot;
       const seen = {};
       root.notify("Premier message");
       setTimeout(() => {
         seen.first = shown();
         root.notify("Second message");
       }, 2000);
       setTimeout(() => {
         seen.past = shown();
         done(seen);
       }, 4800);`,
    );
    assert.equal(seen.first.length, 1);
    assert.ok(seen.first[0].includes("Premier message"), JSON.stringify(seen));
    assert.equal(seen.past.length, 1, JSON.stringify(seen));
    assert.ok(seen.past[0].includes("Second message") && !seen.past[0].includes("Premier"), JSON.stringify(seen));
    await app.waitUntil(async () => (await count(app, ".toast")) === 0, 20000, "the toast to go");
  } finally {
    await app.stop();
  }
});
