// Teachers in the real window: a director adds a teacher with two classes and a photo compressed by
// the web view, meets the duplicate and blank-name refusals, and archives the teacher.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const ref = (id) => ({ [ELEMENT]: id });

function rows(app, statement) {
  const text = execFileSync("sqlite3", ["-json", join(app.dataDir, "tavelune.db"), statement], { encoding: "utf8" }).trim();
  return text ? JSON.parse(text) : [];
}

// The control of the labelled field whose caption reads `label` (the required star left aside).
async function field(app, label, scope) {
  const found = await app.waitUntil(
    () =>
      app.script(
        `const field = [...document.querySelectorAll(arguments[0] + " label.field")].find(
           (f) => (f.querySelector("span")?.textContent ?? "").replace("*", "").trim() === arguments[1]);
         return field ? field.querySelector("input, select, textarea") : null;`,
        [scope, label],
      ),
    10000,
    `field "${label}"`,
  );
  return found[ELEMENT];
}

// Sets a value the way a user's edit does, so React sees it.
async function fill(app, label, value, scope) {
  await app.script(
    `const el = arguments[0];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
     return true;`,
    [ref(await field(app, label, scope)), value],
  );
}

async function signUpAndIn(app, username, password) {
  await app.waitFor(".login-screen");
  await app.clickText("Créer un compte hors ligne");
  await app.waitForText("Créer un compte", ".login-panel h2");
  await fill(app, "Nom d’utilisateur", username, ".login-panel");
  await fill(app, "Type de compte", "directeur", ".login-panel");
  await fill(app, "Mot de passe", password, ".login-panel");
  await fill(app, "Confirmation", password, ".login-panel");
  await fill(app, "Réponse secrète", "Antsirabe", ".login-panel");
  await app.clickText("Créer le compte", ".login-panel button");
  await app.waitForText("Compte créé.", ".login-panel");
  await fill(app, "Mot de passe", password, ".login-panel");
  await app.clickText("Se connecter", ".login-panel button");
  await app.waitForText("Complétez obligatoirement votre profil", ".modal");
  await fill(app, "Nom", "Rakoto", ".modal");
  await fill(app, "Prénom", "Hery", ".modal");
  await fill(app, "Date de naissance", "1985-04-12", ".modal");
  await fill(app, "Lieu de naissance", "Fianarantsoa", ".modal");
  await app.clickText("Enregistrer le profil", ".modal button");
  await app.waitUntil(async () => !(await app.script("return !!document.querySelector('.modal')")), 10000, "profile saved");
  await app.waitFor(".app-shell");
}

// Hands the photo chooser a picture drawn in the page, as a chosen file would arrive.
async function choosePicture(app) {
  await app.asyncScript(
    `const done = arguments[arguments.length - 1];
     const canvas = document.createElement("canvas");
     canvas.width = 900; canvas.height = 600;
     const context = canvas.getContext("2d");
     context.fillStyle = "#18735a"; context.fillRect(0, 0, 900, 600);
     context.fillStyle = "#38bdf8"; context.beginPath(); context.arc(450, 300, 200, 0, 7); context.fill();
     canvas.toBlob((blob) => {
       const input = document.querySelector(".modal input[type=file]");
       const files = new DataTransfer();
       files.items.add(new File([blob], "professeur.png", { type: "image/png" }));
       input.files = files.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       done(true);
     }, "image/png");`,
  );
}

// Each class card's title and the teachers' numbers it lists, in the page's order.
function cards(app) {
  return app.script(
    `return [...document.querySelectorAll(".class-group-list > .card")].map((card) =>
       card.querySelector("h2").textContent + ": " +
       [...card.querySelectorAll("tbody tr")].map((tr) => tr.querySelector("code").textContent + (tr.classList.contains("muted-row") ? " (archivé)" : "")).join(", "));`,
  );
}

async function waitForCards(app, expected) {
  let seen;
  try {
    await app.waitUntil(async () => (seen = await cards(app)).join("\n") === expected.join("\n"), 10000, "cards");
  } catch {
    assert.deepEqual(seen, expected);
  }
}

// Screenshots show the last painted frame: wait for two frames first.
async function shoot(app, path) {
  await app.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  await app.screenshot(path);
}

async function saveForm(app) {
  await app.clickText("Enregistrer", ".modal .form-actions button");
}

test("teachers: a new teacher with two classes and a photo, the refusals, archiving", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    await app.clickText("Années scolaires", ".sidebar button");
    await app.clickText("Nouvelle année", ".page-actions button");
    await fill(app, "Libellé", "2025–2026", ".modal");
    await fill(app, "Date de début", "2025-09-01", ".modal");
    await fill(app, "Date de fin", "2026-07-15", ".modal");
    await app.clickText("Créer", ".modal button");
    await app.waitForText("Année scolaire créée.", ".toast");
    const [year] = rows(app, "SELECT id FROM academic_years");
    for (const name of ["CM2", "6e A"]) {
      assert.equal((await app.invoke("classes.save", { yearId: year.id, name })).ok, true);
    }

    await app.clickText("Classes & Prof & Matière", ".sidebar button");
    await app.clickText("PROF", ".hub-tabs button");
    await app.waitForText("Professeurs classés par classe pour l’année scolaire affichée.", ".page-header");
    await app.waitForText("Aucun professeur", ".empty");

    // The form opens with the first class by name ticked; CM2 is ticked too.
    await app.clickText("Nouveau professeur", ".page-actions button");
    await app.waitForText("Nouveau professeur", ".modal h2");
    assert.deepEqual(
      await app.script(`return [...document.querySelectorAll(".modal .check-card")].map((c) => c.querySelector("strong").textContent + ":" + c.querySelector("input").checked)`),
      ["6e A:true", "CM2:false"],
    );
    await fill(app, "Matricule", "PROF-001", ".modal");
    await fill(app, "Nom", "Randria", ".modal");
    await fill(app, "Prénom(s)", "Aina", ".modal");
    await fill(app, "Spécialité", "Mathématiques", ".modal");
    await fill(app, "E-mail", "aina@ecole.mg", ".modal");
    await fill(app, "Salaire de base (Ar)", "850000", ".modal");
    await app.clickText("CM2", ".modal .check-card");
    await choosePicture(app);
    await app.waitFor(".modal .photo-preview img");
    await shoot(app, "build/e2e-shots/teachers-form.png");
    await saveForm(app);
    await app.waitForText("Professeur ajouté.", ".toast");
    await waitForCards(app, ["6e A: PROF-001", "CM2: PROF-001"]);

    const [stored] = rows(app, "SELECT id, last_name, base_salary, active, photo_data FROM teachers");
    assert.equal(stored.last_name, "Randria");
    assert.equal(stored.base_salary, 850000);
    assert.equal(stored.active, 1);
    assert.match(stored.photo_data, /^data:image\/jpeg;base64,\/9j\//);
    assert.ok(stored.photo_data.length < 20000, `photo of ${stored.photo_data.length} characters`);
    assert.deepEqual(rows(app, `SELECT c.name FROM teacher_classes tc JOIN classes c ON c.id = tc.class_id WHERE tc.teacher_id = ${stored.id} ORDER BY c.name`), [
      { name: "6e A" },
      { name: "CM2" },
    ]);
    await shoot(app, "build/e2e-shots/teachers-list.png");

    // A second teacher: a blank-only name, then a taken number, are refused and the form stays.
    await app.clickText("Nouveau professeur", ".page-actions button");
    await fill(app, "Matricule", "PROF-001", ".modal");
    await fill(app, "Nom", "   ", ".modal");
    await saveForm(app);
    await app.waitForText("Le nom du professeur est obligatoire.", ".toast");
    await fill(app, "Nom", "Rasoa", ".modal");
    await saveForm(app);
    await app.waitForText("Ce numéro d’employé existe déjà.", ".toast");
    assert.equal(await app.script("return document.querySelector('.modal input[name=last_name]').value"), "Rasoa");
    await app.clickText("Annuler", ".modal button");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM teachers")[0].n, 1);

    // Archiving: the row stays, dimmed; the button now reactivates.
    await app.click((await app.findAll(".class-group-list button[aria-label=Archiver]"))[0]);
    await app.waitForText("Professeur archivé.", ".toast");
    await waitForCards(app, ["6e A: PROF-001 (archivé)", "CM2: PROF-001 (archivé)"]);
    assert.equal(rows(app, "SELECT active FROM teachers")[0].active, 0);
    await app.click((await app.findAll(".class-group-list button[aria-label=Réactiver]"))[1]);
    await app.waitForText("Professeur réactivé.", ".toast");
    await waitForCards(app, ["6e A: PROF-001", "CM2: PROF-001"]);
  } finally {
    await app.stop();
  }
});
