// Grade entry in the real window: a director enters a class's scores, is refused a score out of
// bounds, overwrites and clears grades, enters one pupil's score alone, finds it in the history,
// and finds the screen read-only once the year is closed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { sql, rows, field, setValue, openModule, openTab, toast, signUpAndIn, createYear, ref, ELEMENT, chooseOption, shot } from "./school_steps.mjs";

const selected = async (app, label) =>
  app.script(`const s = arguments[0]; return s.options[s.selectedIndex]?.textContent ?? null;`, [ref(await field(app, label, ".page"))]);

async function input(app, label) {
  const found = await app.waitUntil(
    () => app.script(`return document.querySelector('.grade-table input[aria-label="' + arguments[0] + '"]');`, [label]),
    10000,
    `input "${label}"`,
  );
  return found[ELEMENT];
}

const enter = async (app, label, value) => setValue(app, await input(app, label), value);

// Each line of the grade table: the pupil, then the three fields' values and whether they are disabled.
const gradeLines = (app) =>
  app.script(
    `return [...document.querySelectorAll(".grade-table tbody tr")].map((tr) =>
       [tr.querySelector("strong").textContent, ...[...tr.querySelectorAll("input")].map((i) => i.value + (i.disabled ? " (x)" : ""))]);`,
  );

async function waitForLines(app, predicate, what) {
  return app.waitUntil(
    async () => {
      const lines = await gradeLines(app);
      return lines.length && predicate(lines) ? lines : null;
    },
    10000,
    what,
  );
}

const saveDisabled = (app) =>
  app.script(`return [...document.querySelectorAll(".page-actions button")].find((b) => b.textContent.includes("Enregistrer les notes")).disabled;`);

const mathsGrades = (app) =>
  rows(
    app,
    `SELECT s.last_name, g.score, g.coefficient, g.appreciation FROM grades g JOIN enrollments e ON e.id=g.enrollment_id
     JOIN students s ON s.id=e.student_id JOIN subjects sub ON sub.id=g.subject_id
     WHERE sub.name='Mathématiques' ORDER BY s.last_name`,
  );

async function openGrades(app) {
  await openModule(app, "Saisies des Notes & Création Bulletin");
  await openTab(app, "SAISIES DES NOTES");
  await app.waitForText("Saisie des notes", ".page-header h1");
}

test("grades: entering, refusing, overwriting and clearing, one pupil alone, the history, and a closed year", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["6e A", "6e B"]);
    const classId = Object.fromEntries(rows(app, "SELECT name, id FROM classes").map((r) => [r.name, r.id]));
    sql(
      app,
      `INSERT INTO students (registration_number, last_name, first_name) VALUES
         ('M-1','Zafy','Mamy'),('M-2','Rabe','Hery'),('M-3','Andry','Lova'),('M-4','Koto','Be');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
         SELECT ${yearId}, id, CASE WHEN last_name='Koto' THEN ${classId["6e B"]} ELSE ${classId["6e A"]} END, '2025-09-10' FROM students;
       INSERT INTO subjects (academic_year_id, name, default_coefficient) VALUES (${yearId},'Mathématiques',3),(${yearId},'Français',1);
       INSERT INTO subject_classes (academic_year_id, subject_id, class_id)
         SELECT ${yearId}, s.id, c.id FROM subjects s JOIN classes c ON c.academic_year_id=s.academic_year_id
         WHERE s.name='Mathématiques' OR c.name='6e A';`,
    );

    await openGrades(app);
    await waitForLines(app, (l) => l.length === 3, "the pupils of 6e A");
    assert.equal(await selected(app, "Classe"), "6e A");
    assert.equal(await selected(app, "Matière"), "Français");
    assert.equal(await selected(app, "Période"), "1er trimestre");

    // The subject's default coefficient stands in every new line.
    await chooseOption(app, "Matière", "Mathématiques", ".page");
    let lines = await waitForLines(app, (l) => l.every((line) => line[2] === "3"), "Mathématiques' coefficients");
    assert.deepEqual(lines.map((l) => l[0]), ["Andry Lova", "Rabe Hery", "Zafy Mamy"]);
    await enter(app, "Note de Andry Lova", "13.75");
    await enter(app, "Note de Rabe Hery", "20");
    await enter(app, "Coefficient de Rabe Hery", "2");
    await enter(app, "Appréciation de Rabe Hery", "  Excellent ");
    await app.clickText("Enregistrer les notes", ".page-actions button");
    await toast(app, "3 élève(s) traité(s) · 2 note(s) enregistrée(s) pour cette matière.");
    assert.deepEqual(mathsGrades(app), [
      { last_name: "Andry", score: 13.75, coefficient: 3.0, appreciation: "" },
      { last_name: "Rabe", score: 20.0, coefficient: 2.0, appreciation: "Excellent" },
    ]);
    await waitForLines(app, (l) => l[1][3] === "Excellent", "the lines reloaded from the database");

    // A score out of bounds: refused with the pupil's name, nothing written.
    await enter(app, "Note de Andry Lova", "20.25");
    await enter(app, "Note de Zafy Mamy", "8");
    await app.clickText("Enregistrer les notes", ".page-actions button");
    await toast(app, "Enregistrement des notes impossible : La note de Andry doit être comprise entre 0 et 20.");
    assert.equal(mathsGrades(app).length, 2);

    // Overwriting Andry, clearing Rabe (his bad coefficient does not matter once his score is empty).
    await enter(app, "Note de Andry Lova", "12");
    await enter(app, "Note de Rabe Hery", "");
    await enter(app, "Coefficient de Rabe Hery", "0");
    await enter(app, "Note de Zafy Mamy", "");
    await app.clickText("Enregistrer les notes", ".page-actions button");
    await toast(app, "3 élève(s) traité(s) · 1 note(s) enregistrée(s) pour cette matière.");
    assert.deepEqual(mathsGrades(app), [{ last_name: "Andry", score: 12.0, coefficient: 3.0, appreciation: "" }]);

    // One pupil alone: the other lines stay out of the save.
    await enter(app, "Note de Andry Lova", "1");
    await app.clickText("Saisie par élève", ".segmented button");
    await chooseOption(app, "Élève", "Zafy Mamy", ".page");
    lines = await waitForLines(app, (l) => l.length === 1 && l[0][0] === "Zafy Mamy", "Zafy's line alone");
    await enter(app, "Note de Zafy Mamy", "9.5");
    await app.clickText("Enregistrer les notes", ".page-actions button");
    await toast(app, "1 élève(s) traité(s) · 2 note(s) enregistrée(s) pour cette matière.");
    assert.deepEqual(mathsGrades(app).map((g) => [g.last_name, g.score]), [["Andry", 12.0], ["Zafy", 9.5]]);

    // The history finds the pupil's grades in any case.
    await setValue(app, await app.find(".search-box input"), "ZAF");
    await app.waitForText("9.5/20", ".grade-history");
    const history = await app.script(
      `return [...document.querySelectorAll(".grade-history tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));`,
    );
    assert.deepEqual(history, [["Zafy MamyM-1", "6e A", "1er trimestre", "Mathématiques", "9.5/20", "3", "—"]]);
    await shot(app, "build/e2e-shots/grades-entry.png");

    // Once the year is closed the lines and the save are disabled and the command refuses.
    await openModule(app, "Années scolaires");
    await app.clickText("Clôturer", ".year-card button");
    await app.clickText("Clôturer l’année", ".modal button");
    await app.waitForText("est maintenant clôturée", ".toast");
    await openGrades(app);
    await app.waitForText("Année 2025–2026 clôturée : consultation uniquement.", ".notice");
    await chooseOption(app, "Matière", "Mathématiques", ".page");
    lines = await waitForLines(app, (l) => l[0][1] === "12 (x)", "disabled lines of the closed year");
    assert.deepEqual(lines[0], ["Andry Lova", "12 (x)", "3 (x)", " (x)"]);
    assert.equal(await saveDisabled(app), true);
    const [{ id: andry }] = rows(app, "SELECT e.id FROM enrollments e JOIN students s ON s.id=e.student_id WHERE s.last_name='Andry'");
    const [{ id: maths }] = rows(app, "SELECT id FROM subjects WHERE name='Mathématiques'");
    assert.deepEqual(
      await app.invoke("grades.save", {
        yearId,
        classId: classId["6e A"],
        subjectId: maths,
        period: "1er trimestre",
        rows: [{ enrollmentId: andry, entry: { score: 5, coefficient: 1, appreciation: "" } }],
      }),
      { ok: false, error: "Enregistrement des notes impossible : Cette année est clôturée et ne peut plus être modifiée." },
    );
    assert.deepEqual(mathsGrades(app).map((g) => g.score), [12.0, 9.5]);
    await shot(app, "build/e2e-shots/grades-closed-year.png");
  } finally {
    await app.stop();
  }
});
