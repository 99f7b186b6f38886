// Years and classes in the real window: a director creates, activates and closes years and creates
// classes; a secretary is offered neither closing nor deletion, and the commands refuse her.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const ref = (id) => ({ [ELEMENT]: id });

function sql(app, statement) {
  return execFileSync("sqlite3", ["-json", join(app.dataDir, "tavelune.db"), statement], { encoding: "utf8" }).trim();
}
function rows(app, statement) {
  const text = sql(app, statement);
  return text ? JSON.parse(text) : [];
}

// The control of the labelled field whose caption reads `label` (the required star left aside).
async function field(app, label, scope = "body") {
  const found = await app.waitUntil(
    () =>
      app.script(
        `const wanted = arguments[1];
         const field = [...document.querySelectorAll(arguments[0] + " label.field")].find(
           (f) => (f.querySelector("span")?.textContent ?? "").replace("*", "").trim() === wanted);
         return field ? field.querySelector("input, select, textarea") : null;`,
        [scope, label],
      ),
    10000,
    `field "${label}"`,
  );
  return found[ELEMENT];
}

// Sets a value the way a user's edit does, so React sees it (date inputs and selects included).
async function setValue(app, element, value) {
  await app.script(
    `const el = arguments[0];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
       : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
     return true;`,
    [ref(element), value],
  );
}

async function fill(app, label, value, scope) {
  await setValue(app, await field(app, label, scope), value);
}

// The texts of the buttons inside the year card headed by `label`.
function yearCard(app, label) {
  return app.script(
    `const heading = [...document.querySelectorAll(".year-card h3")].find((h) => h.textContent === arguments[0]);
     if (!heading) return null;
     const card = heading.closest(".card");
     return {
       selected: card.classList.contains("selected-card"),
       badges: [...card.querySelectorAll(".badge")].map((b) => b.textContent),
       buttons: [...card.querySelectorAll("button")].map((b) => b.textContent.trim()),
     };`,
    [label],
  );
}

async function waitForCard(app, label, predicate, what) {
  return app.waitUntil(
    async () => {
      const card = await yearCard(app, label);
      return card && predicate(card) ? card : null;
    },
    10000,
    `${label}: ${what}`,
  );
}

async function clickInCard(app, label, text) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const heading = [...document.querySelectorAll(".year-card h3")].find((h) => h.textContent === arguments[0]);
         return heading ? [...heading.closest(".card").querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[1]) ?? null : null;`,
        [label, text],
      ),
    10000,
    `${text} on ${label}`,
  );
  await app.click(button[ELEMENT]);
}

// Screenshots show the last painted frame: wait for two frames first.
async function shot(app, path) {
  await app.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  await app.screenshot(path);
}

async function toast(app, text) {
  await app.waitForText(text, ".toast");
}

// Creates an account at the sign-in screen, signs in with it and completes the forced profile.
async function signUpAndIn(app, username, password, role, lastName) {
  await app.waitFor(".login-screen");
  await app.clickText("Créer un compte hors ligne");
  await app.waitForText("Créer un compte", ".login-panel h2");
  await fill(app, "Nom d’utilisateur", username, ".login-panel");
  await fill(app, "Type de compte", role, ".login-panel");
  await fill(app, "Mot de passe", password, ".login-panel");
  await fill(app, "Confirmation", password, ".login-panel");
  await fill(app, "Réponse secrète", "Antsirabe", ".login-panel");
  await app.clickText("Créer le compte", ".login-panel button");
  await app.waitForText("Compte créé.", ".login-panel");
  await fill(app, "Mot de passe", password, ".login-panel");
  await app.clickText("Se connecter", ".login-panel button");

  await app.waitForText("Complétez obligatoirement votre profil", ".modal");
  await fill(app, "Nom", lastName, ".modal");
  await fill(app, "Prénom", "Hery", ".modal");
  await fill(app, "Date de naissance", "1985-04-12", ".modal");
  await fill(app, "Lieu de naissance", "Fianarantsoa", ".modal");
  await app.clickText("Enregistrer le profil", ".modal button");
  await app.waitUntil(async () => !(await app.script("return !!document.querySelector('.modal')")), 10000, "profile saved");
  await app.waitFor(".app-shell");
}

async function openModule(app, label) {
  await app.clickText(label, ".sidebar button");
}

async function signOut(app) {
  await app.clickText("Déconnexion", ".topbar button");
  await app.waitFor(".login-screen");
}

async function createYear(app, label, start, end) {
  await app.clickText("Nouvelle année", ".page-actions button");
  await app.waitForText("Nouvelle année scolaire", ".modal h2");
  await fill(app, "Libellé", label, ".modal");
  await fill(app, "Date de début", start, ".modal");
  await fill(app, "Date de fin", end, ".modal");
  await app.clickText("Créer", ".modal button");
}

async function createClass(app, name, level = "") {
  await app.clickText("Nouvelle classe", ".page-actions button");
  await app.waitForText("Nouvelle classe", ".modal h2");
  await fill(app, "Nom de la classe", name, ".modal");
  if (level) await fill(app, "Niveau", level, ".modal");
  await app.clickText("Enregistrer", ".modal button");
}

function classNames(app) {
  return app.script(`return [...document.querySelectorAll(".table-wrap tbody tr td:first-child")].map((td) => td.textContent);`);
}

test("years and classes: creation, activation, classes, closing, and what a secretary may do", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1", "directeur", "Rakoto");
    await openModule(app, "Années scolaires");
    await app.waitForText("Aucune année scolaire", ".empty");

    // The first year becomes active and viewed.
    await createYear(app, "2025–2026", "2025-09-01", "2026-07-15");
    await toast(app, "Année scolaire créée.");
    await waitForCard(app, "2025–2026", (c) => c.badges.includes("Année active") && c.selected, "active and viewed");
    await app.waitForText("2025–2026", ".year-indicator");

    // A refused creation keeps the modal open.
    await createYear(app, "2025–2026", "2026-09-01", "2027-07-15");
    await toast(app, "Cette année scolaire existe déjà.");
    assert.equal(await app.script("return !!document.querySelector('.modal')"), true);
    await app.clickText("Annuler", ".modal button");

    // A second year: the first stays active, the second is viewed.
    await createYear(app, "2026–2027", "2026-09-01", "2027-07-15");
    await toast(app, "Année scolaire créée.");
    const viewed = await waitForCard(app, "2026–2027", (c) => c.selected, "viewed");
    assert.deepEqual(viewed.badges, ["En consultation", "Ouverte"]);
    assert.deepEqual(viewed.buttons, ["Activer", "Clôturer", "Supprimer"]);
    const first = await yearCard(app, "2025–2026");
    assert.deepEqual(first.badges, ["Année active", "Ouverte"]);
    assert.deepEqual(first.buttons, ["Afficher l’année active", "Clôturer", "Supprimer"]);
    assert.deepEqual(rows(app, "SELECT label FROM academic_years WHERE is_active = 1"), [{ label: "2025–2026" }]);
    await shot(app, "build/e2e-shots/years-second-viewed.png");

    // Activating the second year.
    await clickInCard(app, "2026–2027", "Activer");
    await toast(app, "Année scolaire activée.");
    await waitForCard(app, "2026–2027", (c) => c.badges.includes("Année active") && c.selected, "active");
    assert.deepEqual((await yearCard(app, "2025–2026")).buttons, ["Activer", "Clôturer", "Supprimer"]);
    assert.deepEqual(rows(app, "SELECT label FROM academic_years WHERE is_active = 1"), [{ label: "2026–2027" }]);

    // Classes of the active year; a duplicate name is refused, another letter case is not.
    await openModule(app, "Classes & Prof & Matière");
    await app.waitForText("Organisation des classes · 2026–2027", ".page-header");
    await createClass(app, "6e A", "Collège");
    await toast(app, "Classe ajoutée.");
    await createClass(app, "6e a");
    await toast(app, "Classe ajoutée.");
    await createClass(app, "6e A");
    await toast(app, "Une classe porte déjà ce nom cette année.");
    await app.clickText("Annuler", ".modal button");
    await app.waitUntil(async () => (await classNames(app)).length === 2, 10000, "two classes");
    assert.deepEqual(await classNames(app), ["6e A", "6e a"]);

    // Closing the active year: it stays viewed, read-only everywhere.
    await openModule(app, "Années scolaires");
    await clickInCard(app, "2026–2027", "Clôturer");
    await app.waitForText("Clôturer 2026–2027 ?", ".modal h2");
    await app.clickText("Clôturer l’année", ".modal button");
    await toast(app, "L’année 2026–2027 est maintenant clôturée et reste consultable.");
    const closed = await waitForCard(app, "2026–2027", (c) => c.badges.includes("Clôturée"), "closed");
    assert.deepEqual(closed.buttons, ["Supprimer"]);
    assert.ok(closed.selected);
    await app.waitForText("Aucune année active", ".year-indicator");
    const [closedRow] = rows(app, "SELECT id, status, is_active, closed_at FROM academic_years WHERE label = '2026–2027'");
    assert.equal(closedRow.status, "closed");
    assert.equal(closedRow.is_active, 0);
    assert.ok(closedRow.closed_at);

    await openModule(app, "Classes & Prof & Matière");
    await app.waitForText("Année 2026–2027 clôturée : consultation uniquement.", ".notice");
    await app.waitUntil(async () => (await classNames(app)).length === 2, 10000, "classes listed");
    assert.equal(await app.script(`return [...document.querySelectorAll(".page-actions button")].find((b) => b.textContent.includes("Nouvelle classe")).disabled`), true);
    assert.equal(await app.script(`return document.querySelectorAll(".row-actions button").length`), 0);
    assert.deepEqual(await app.invoke("classes.save", { yearId: closedRow.id, name: "5e A" }), {
      ok: false,
      error: "Cette année est clôturée et ne peut plus être modifiée.",
    });
    await shot(app, "build/e2e-shots/classes-closed-year.png");

    // A secretary: no closing, no deletion, and the commands refuse her.
    await signOut(app);
    await signUpAndIn(app, "secretaire", "motdepasse-2", "secretaire", "Rasoa");
    await openModule(app, "Années scolaires");
    await waitForCard(app, "2025–2026", () => true, "listed");
    const texts = await app.script(`return [...document.querySelectorAll(".year-card button")].map((b) => b.textContent.trim())`);
    assert.ok(!texts.includes("Clôturer") && !texts.includes("Supprimer"), texts.join(", "));
    assert.deepEqual(texts.sort(), ["Activer", "Consulter"].sort());
    const open = rows(app, "SELECT id FROM academic_years WHERE label = '2025–2026'")[0];
    for (const name of ["years.close", "years.delete"]) {
      assert.deepEqual(await app.invoke(name, { id: open.id }), { ok: false, error: "Action réservée au directeur." }, name);
    }
    assert.deepEqual(rows(app, "SELECT label, status FROM academic_years ORDER BY id"), [
      { label: "2025–2026", status: "open" },
      { label: "2026–2027", status: "closed" },
    ]);
    await shot(app, "build/e2e-shots/years-secretary.png");
  } finally {
    await app.stop();
  }
});
