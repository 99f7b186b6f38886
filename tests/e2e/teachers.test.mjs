// Teachers in the real window: a director adds a teacher with two classes and a photo compressed by
// the web view, meets the duplicate and blank-name refusals, and archives the teacher.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, fill, openModule, openTab, toast, signUpAndIn, createYear, choosePicture, waitForEqual, shot } from "./school_steps.mjs";

// Each class card's title and the teachers' numbers it lists, in the page's order.
function cards(app) {
  return app.script(
    `return [...document.querySelectorAll(".class-group-list > .card")].map((card) =>
       card.querySelector("h2").textContent + ": " +
       [...card.querySelectorAll("tbody tr")].map((tr) => tr.querySelector("code").textContent + (tr.classList.contains("muted-row") ? " (archivé)" : "")).join(", "));`,
  );
}

const waitForCards = (app, expected) => waitForEqual(app, () => cards(app), expected, "cards");

async function saveForm(app) {
  await app.clickText("Enregistrer", ".modal .form-actions button");
}

test("teachers: a new teacher with two classes and a photo, the refusals, archiving", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1", "directeur", null, { lastName: "Rakoto", firstName: "Hery" });
    await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["CM2", "6e A"]);

    await openModule(app, "Classes & Prof & Matière");
    await openTab(app, "PROF");
    await app.waitForText("Professeurs classés par classe pour l’année scolaire affichée.", ".page-header");
    await app.waitForText("Aucun professeur", ".empty");

    // The form opens with the first class by name ticked; CM2 is ticked too.
    await app.clickText("Nouveau professeur", ".page-actions button");
    await app.waitForText("Nouveau professeur", ".modal h2");
    assert.deepEqual(
      await app.script(`return [...document.querySelectorAll(".modal .check-card")].map((c) => c.querySelector("strong").textContent + ":" + c.querySelector("input").checked)`),
      ["6e A:true", "CM2:false"],
    );
    await fill(app, "Matricule", "PROF-001");
    await fill(app, "Nom", "Randria");
    await fill(app, "Prénom(s)", "Aina");
    await fill(app, "Spécialité", "Mathématiques");
    await fill(app, "E-mail", "aina@ecole.mg");
    await fill(app, "Salaire de base (Ar)", "850000");
    await app.clickText("CM2", ".modal .check-card");
    await choosePicture(app, { name: "professeur.png", disc: "#38bdf8" });
    await app.waitFor(".modal .photo-preview img");
    await shot(app, "build/e2e-shots/teachers-form.png");
    await saveForm(app);
    await toast(app, "Professeur ajouté.");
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
    await shot(app, "build/e2e-shots/teachers-list.png");

    // A second teacher: a blank-only name, then a taken number, are refused and the form stays.
    await app.clickText("Nouveau professeur", ".page-actions button");
    await fill(app, "Matricule", "PROF-001");
    await fill(app, "Nom", "   ");
    await saveForm(app);
    await toast(app, "Le nom du professeur est obligatoire.");
    await fill(app, "Nom", "Rasoa");
    await saveForm(app);
    await toast(app, "Ce numéro d’employé existe déjà.");
    assert.equal(await app.script("return document.querySelector('.modal input[name=last_name]').value"), "Rasoa");
    await app.clickText("Annuler", ".modal button");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM teachers")[0].n, 1);

    // Archiving: the row stays, dimmed; the button now reactivates.
    await app.click((await app.findAll(".class-group-list button[aria-label=Archiver]"))[0]);
    await toast(app, "Professeur archivé.");
    await waitForCards(app, ["6e A: PROF-001 (archivé)", "CM2: PROF-001 (archivé)"]);
    assert.equal(rows(app, "SELECT active FROM teachers")[0].active, 0);
    await app.click((await app.findAll(".class-group-list button[aria-label=Réactiver]"))[1]);
    await toast(app, "Professeur réactivé.");
    await waitForCards(app, ["6e A: PROF-001", "CM2: PROF-001"]);
  } finally {
    await app.stop();
  }
});
