// Pupils and enrolments in the real window: a new pupil with a photo, a refused duplicate matricule,
// a re-enrolment in the next year, an edit, and a removal from one year that keeps the record.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, field, setValue, fill, openModule, toast, modalGone, signUpAndIn, createYear, ref, choosePicture, shot } from "./school_steps.mjs";

const subtitle = (app) => app.script("return document.querySelector('.page-header p')?.textContent ?? ''");
const folders = (app) =>
  app.script(
    `return [...document.querySelectorAll(".student-folder")].map((f) => ({
       name: f.querySelector(".student-folder-header strong").textContent,
       count: f.querySelector(".student-folder-header small").textContent,
       open: f.classList.contains("expanded"),
       rows: [...f.querySelectorAll("tbody tr")].map((r) => [...r.cells].slice(1, 6).map((c) => c.textContent)),
     }))`,
  );

async function openFolder(app, name) {
  await app.clickText(name, ".student-folder-header");
  await app.waitUntil(async () => (await folders(app)).find((f) => f.name === name)?.open, 10000, `${name} open`);
}

async function clickRowButton(app, title) {
  const [button] = await app.findAll(`.student-folder.expanded button[title="${title}"]`);
  await app.click(button);
}

test("students: enrolment with a photo, duplicate matricule, re-enrolment, edit and removal from a year", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const firstYear = await createYear(app, "2024–2025", "2024-09-01", "2025-07-15", ["CM2", "CM1"]);

    await openModule(app, "Élèves & inscriptions");
    await app.waitForText("Aucun élève inscrit", ".empty");
    assert.equal(await subtitle(app), "0 élève(s) inscrit(s) en 2024–2025");

    // A new pupil, with a photo that the page compresses and C++ accepts.
    await app.clickText("Inscrire / réinscrire", ".page-actions button");
    await app.waitForText("Inscription d’un élève", ".modal h2");
    await fill(app, "Matricule", " ELV-0001 ");
    await fill(app, "Nom", "Rakoto");
    await fill(app, "Prénom(s)", "Hery");
    await fill(app, "Sexe", "Masculin");
    await fill(app, "Date de naissance", "2014-03-09");
    await fill(app, "Responsable", "Rabe Paul");
    await fill(app, "Classe", String(rows(app, "SELECT id FROM classes WHERE name = 'CM2'")[0].id));
    await choosePicture(app, { name: "eleve.png", width: 640, height: 480, ground: "#2a7" });
    await app.waitFor(".modal .photo-preview img");
    await app.clickText("Enregistrer l’inscription", ".modal button");
    await toast(app, "Élève inscrit.");
    await modalGone(app);
    await app.waitUntil(async () => (await folders(app)).length === 1, 10000, "one folder");
    assert.deepEqual(await folders(app), [{ name: "CM2", count: "1 élève enregistré", open: false, rows: [] }]);
    await openFolder(app, "CM2");
    assert.deepEqual((await folders(app))[0].rows, [["ELV-0001", "Rakoto HeryMasculin", "09/03/2014", "Rabe Paul", "—"]]);
    // The photo comes on its own once the row is in view.
    await app.waitUntil(
      () => app.script("return document.querySelector('.table-avatar img')?.src.startsWith('data:image/jpeg;base64,')"),
      10000,
      "the pupil's photo",
    );
    const [stored] = rows(app, "SELECT id, registration_number, photo_data FROM students");
    assert.equal(stored.registration_number, "ELV-0001");
    assert.ok(stored.photo_data.startsWith("data:image/jpeg;base64,") && stored.photo_data.length < 40000, "compressed photo");
    await shot(app, "build/e2e-shots/students-folders.png");

    // The same matricule again: refused, the form stays open with its input.
    await app.clickText("Inscrire / réinscrire", ".page-actions button");
    await fill(app, "Matricule", "ELV-0001");
    await fill(app, "Nom", "Be");
    await app.clickText("Enregistrer l’inscription", ".modal button");
    await toast(app, "Ce matricule existe déjà ou l’élève est déjà inscrit cette année.");
    assert.equal(await app.script("return document.querySelector('.modal input[name=last_name]').value"), "Be");
    await app.clickText("Annuler", ".modal button");
    await modalGone(app);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM students")[0].n, 1);

    // The next year: the known pupil is re-enrolled without typing his record again.
    const secondYear = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["6e A"]);
    await openModule(app, "Élèves & inscriptions");
    await app.waitUntil(async () => (await subtitle(app)) === "0 élève(s) inscrit(s) en 2025–2026", 10000, "second year viewed");
    await app.clickText("Inscrire / réinscrire", ".page-actions button");
    await app.clickText("Réinscription", ".modal .segmented button");
    const choice = await field(app, "Élève à réinscrire", ".modal");
    const options = await app.script("return [...arguments[0].options].map((o) => o.textContent)", [ref(choice)]);
    assert.deepEqual(options, ["Sélectionner…", "ELV-0001 · Rakoto Hery · CM2 (2024–2025)"]);
    await setValue(app, choice, String(stored.id));
    await app.waitFor(".modal .photo-preview img");  // the stored photo comes with the pupil
    await app.clickText("Enregistrer l’inscription", ".modal button");
    await toast(app, "Élève réinscrit pour cette année.");
    await modalGone(app);
    assert.deepEqual(
      rows(app, "SELECT academic_year_id FROM enrollments ORDER BY academic_year_id").map((r) => r.academic_year_id),
      [firstYear, secondYear],
    );
    assert.equal(rows(app, "SELECT photo_data FROM students")[0].photo_data, stored.photo_data);

    // An edit of the record from this year's row.
    await app.waitUntil(async () => (await folders(app)).length === 1, 10000, "6e A folder");
    await openFolder(app, "6e A");
    await clickRowButton(app, "Modifier l’élève");
    await app.waitForText("Modifier l’élève", ".modal h2");
    await fill(app, "Téléphone responsable", " 034 11 222 33 ");
    await app.clickText("Enregistrer l’inscription", ".modal button");
    await toast(app, "Fiche de l’élève modifiée.");
    await modalGone(app);
    await app.waitUntil(async () => (await folders(app))[0]?.rows[0]?.[4] === "034 11 222 33", 10000, "phone shown");

    // Removal from this year: the record stays, since the pupil belongs to the previous year too.
    await clickRowButton(app, "Supprimer l’élève");
    await app.waitForText("Supprimer cet élève ?", ".modal h2");
    await app.waitForText("Cette action supprimera Rakoto Hery de l’année 2025–2026", ".modal");
    await app.clickText("Supprimer définitivement", ".modal button");
    await toast(app, "Élève supprimé de l’année scolaire avec ses données associées.");
    await app.waitForText("Aucun élève inscrit", ".empty");
    assert.deepEqual(rows(app, "SELECT academic_year_id FROM enrollments").map((r) => r.academic_year_id), [firstYear]);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM students")[0].n, 1);
  } finally {
    await app.stop();
  }
});
