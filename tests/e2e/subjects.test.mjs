// Subjects and assignments in the real window: a director adds subjects to classes, assigns a
// teacher, removes a subject from a class, and finds the screen read-only once the year is closed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { sql, rows, field, fill, toast, signUpAndIn, ELEMENT, ref, chooseOption, actionDisabled, modalOpen, modalGone, shot } from "./school_steps.mjs";

const optionTexts = async (app, label) =>
  app.script(`return [...arguments[0].options].map((o) => o.textContent);`, [ref(await field(app, label, ".modal"))]);

async function closeModal(app) {
  await app.clickText("Annuler", ".modal button");
  await modalGone(app);
}

// Each class card: its title, subtitle, the two lists' lines and how many delete buttons it has.
function subjectCards(app) {
  return app.script(
    `return [...document.querySelectorAll(".class-group-list > .card")].map((card) => {
       const [subjects, staff] = card.querySelectorAll(".split-grid > div");
       const lines = (column) => [...column.querySelectorAll(".compact-list > li")].map(
         (li) => [...li.querySelectorAll("strong, small")].map((e) => e.textContent).join(" | "));
       return {
         title: card.querySelector("h2").textContent,
         subtitle: card.querySelector(".card-header p").textContent,
         subjects: lines(subjects),
         teachers: lines(staff),
         deletes: card.querySelectorAll(".list-delete").length,
       };
     });`,
  );
}

async function waitForCards(app, predicate, what) {
  return app.waitUntil(
    async () => {
      const cards = await subjectCards(app);
      return cards.length && predicate(cards) ? cards : null;
    },
    10000,
    what,
  );
}

async function openSubjectsTab(app) {
  await app.clickText("Classes & Prof & Matière", ".sidebar button");
  await app.clickText("MATIÈRES", ".hub-tabs button");
  await app.waitForText("Matières & affectations", ".page-header h1");
}

async function addSubject(app, className, name, code = "", coefficient = "") {
  await app.clickText("Nouvelle matière", ".page-actions button");
  await app.waitForText("Nouvelle matière pour une classe", ".modal h2");
  await chooseOption(app, "Classe", className);
  await fill(app, "Nom", name);
  await fill(app, "Code", code);
  if (coefficient) await fill(app, "Coefficient par défaut", coefficient);
  await app.clickText("Ajouter à la classe", ".modal button");
}

async function clickDelete(app, cardTitle, lineText) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const card = [...document.querySelectorAll(".class-group-list > .card")].find((c) => c.querySelector("h2").textContent === arguments[0]);
         const line = card && [...card.querySelectorAll(".compact-list > li")].find((li) => li.querySelector("strong").textContent === arguments[1]);
         return line ? line.querySelector(".list-delete") : null;`,
        [cardTitle, lineText],
      ),
    10000,
    `delete of ${lineText} in ${cardTitle}`,
  );
  await app.click(button[ELEMENT]);
}

test("subjects: adding to classes, assigning a teacher, removing, and a closed year", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    await app.clickText("Années scolaires", ".sidebar button");
    await app.clickText("Nouvelle année", ".page-actions button");
    await fill(app, "Libellé", "2025–2026");
    await fill(app, "Date de début", "2025-09-01");
    await fill(app, "Date de fin", "2026-07-15");
    await app.clickText("Créer", ".modal button");
    await toast(app, "Année scolaire créée.");
    const [{ id: yearId }] = rows(app, "SELECT id FROM academic_years");
    for (const name of ["6e B", "6e A"]) {
      assert.equal((await app.invoke("classes.save", { yearId, name })).ok, true, name);
    }
    const classId = Object.fromEntries(rows(app, "SELECT name, id FROM classes").map((r) => [r.name, r.id]));
    sql(
      app,
      `INSERT INTO teachers (employee_number, last_name, first_name, active) VALUES ('P-1','Rabe','Hery',1),('P-2','Andry','Lova',0);
       INSERT INTO teacher_classes (academic_year_id, teacher_id, class_id)
         SELECT ${yearId}, id, ${classId["6e A"]} FROM teachers;`,
    );

    await openSubjectsTab(app);
    await app.waitForText("Programme de 2025–2026", ".page-header");
    let cards = await waitForCards(app, (c) => c.length === 2, "two class cards");
    assert.deepEqual(cards.map((c) => [c.title, c.subtitle]), [
      ["6e A", "0 matière(s) · 0 affectation(s)"],
      ["6e B", "0 matière(s) · 0 affectation(s)"],
    ]);
    assert.equal(await actionDisabled(app, "Affecter un professeur"), true, "no subject yet");

    // A new subject, then the same one in another letter case: the stored one is linked.
    await addSubject(app, "6e A", "  Mathématiques ", "MATH", "3");
    await toast(app, "Matière ajoutée à la classe.");
    await addSubject(app, "6e B", "mathématiques", "XX", "5");
    await toast(app, "Matière ajoutée à la classe.");
    cards = await waitForCards(app, (c) => c[1].subjects.length === 1, "the subject in 6e B");
    assert.deepEqual(cards.map((c) => c.subjects), [["Mathématiques | MATH · Coef. 3"], ["Mathématiques | MATH · Coef. 3"]]);
    assert.deepEqual(rows(app, "SELECT name, code, default_coefficient FROM subjects"), [
      { name: "Mathématiques", code: "MATH", default_coefficient: 3.0 },
    ]);
    await addSubject(app, "6e A", "MATHéMATIQUES");
    await toast(app, "Cette matière était déjà enregistrée dans cette classe.");

    // A name of blanks only is refused and the form stays.
    await addSubject(app, "6e A", "   ");
    await toast(app, "Saisissez le nom de la matière.");
    assert.equal(await modalOpen(app), true);
    await closeModal(app);

    // Assigning: only the active teacher of the class is offered.
    await app.clickText("Affecter un professeur", ".page-actions button");
    await app.waitForText("La classe choisie filtre les professeurs et les matières disponibles.", ".modal");
    await chooseOption(app, "Classe", "6e A");
    assert.deepEqual(await optionTexts(app, "Matière de la classe"), ["Sélectionner…", "Mathématiques"]);
    assert.deepEqual(await optionTexts(app, "Professeur rattaché à la classe"), ["Sélectionner…", "Rabe Hery"]);
    await chooseOption(app, "Matière de la classe", "Mathématiques");
    await chooseOption(app, "Professeur rattaché à la classe", "Rabe Hery");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Affectation enregistrée.");
    cards = await waitForCards(app, (c) => c[0].teachers.length === 1, "the assignment");
    assert.deepEqual(cards[0], {
      title: "6e A",
      subtitle: "1 matière(s) · 1 affectation(s)",
      subjects: ["Mathématiques | MATH · Coef. 3"],
      teachers: ["Rabe Hery | Mathématiques"],
      deletes: 2,
    });
    await app.clickText("Affecter un professeur", ".page-actions button");
    await chooseOption(app, "Classe", "6e A");
    await chooseOption(app, "Matière de la classe", "Mathématiques");
    await chooseOption(app, "Professeur rattaché à la classe", "Rabe Hery");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Cette affectation existe déjà.");
    await closeModal(app);
    await shot(app, "build/e2e-shots/subjects-assigned.png");

    // Removing the subject from 6e A takes its assignment there; 6e B keeps the subject.
    await clickDelete(app, "6e A", "Mathématiques");
    await toast(app, "Élément supprimé.");
    cards = await waitForCards(app, (c) => c[0].subjects.length === 0, "the subject removed from 6e A");
    assert.deepEqual(cards.map((c) => c.subtitle), ["0 matière(s) · 0 affectation(s)", "1 matière(s) · 0 affectation(s)"]);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM teacher_assignments")[0].n, 0);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM subjects")[0].n, 1);

    // Once the year is closed the screen is read-only and the commands refuse writes.
    await app.clickText("Années scolaires", ".sidebar button");
    await app.clickText("Clôturer", ".year-card button");
    await app.clickText("Clôturer l’année", ".modal button");
    await app.waitForText("est maintenant clôturée", ".toast");
    await openSubjectsTab(app);
    await app.waitForText("Année 2025–2026 clôturée : consultation uniquement.", ".notice");
    cards = await waitForCards(app, (c) => c.length === 2, "cards of the closed year");
    assert.deepEqual(cards.map((c) => c.deletes), [0, 0]);
    assert.equal(await actionDisabled(app, "Nouvelle matière"), true);
    assert.equal(await actionDisabled(app, "Affecter un professeur"), true);
    const [{ id: linkId }] = rows(app, "SELECT id FROM subject_classes");
    assert.deepEqual(await app.invoke("subjects.removeLink", { id: linkId }), {
      ok: false,
      error: "Cette année est clôturée et ne peut plus être modifiée.",
    });
    await shot(app, "build/e2e-shots/subjects-closed-year.png");
  } finally {
    await app.stop();
  }
});
