// The timetable in the real window: a director adds a course to a class's Monday, is refused an
// overlapping one, adds a common activity, edits a slot, prints the class's week through the save
// dialog, deletes a slot after the web view's prompt, and finds the week read-only once the year
// is closed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import {
  sql,
  rows,
  fill,
  openModule,
  toast,
  modalGone,
  signUpAndIn,
  createYear,
  ELEMENT,
  answerPrompt,
  chooseOption,
  actionDisabled,
  shot,
} from "./school_steps.mjs";

// Answers the web view's blocking yes/no prompt once it shows; returns its text.
// The shown week: for each day, its title, its subtitle and its slots' texts.
function week(app) {
  return app.script(
    `return [...document.querySelectorAll(".weekly-schedule > .card")].map((card) => ({
       day: card.querySelector("h2").textContent,
       count: card.querySelector(".card-header p").textContent,
       adds: card.querySelectorAll(".card-actions button").length,
       slots: [...card.querySelectorAll(".schedule-day-list > article")].map((a) => ({
         type: a.className,
         time: a.querySelector(".schedule-time").textContent,
         heading: a.querySelector("h3").textContent,
         line: a.querySelector(".schedule-content p").textContent,
         actions: a.querySelectorAll(".row-actions button").length,
       })),
     }));`,
  );
}

async function waitForWeek(app, predicate, what) {
  return app.waitUntil(
    async () => {
      const days = await week(app);
      return days.length === 7 && predicate(days) ? days : null;
    },
    10000,
    what,
  );
}

const tabTexts = (app) =>
  app.script(`return [...document.querySelectorAll(".timetable-class-tabs > button")].map((b) => b.textContent + (b.classList.contains("active") ? "*" : ""));`);

async function clickInDay(app, day, selector) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const card = [...document.querySelectorAll(".weekly-schedule > .card")].find((c) => c.querySelector("h2").textContent === arguments[0]);
         return card ? card.querySelector(arguments[1]) : null;`,
        [day, selector],
      ),
    10000,
    `${selector} of ${day}`,
  );
  await app.click(button[ELEMENT]);
}

test("timetable: adding, a refused conflict, a common activity, editing, printing, deleting and a closed year", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["6e A", "5e B"]);
    const classId = Object.fromEntries(rows(app, "SELECT name, id FROM classes").map((r) => [r.name, r.id]));
    sql(
      app,
      `INSERT INTO teachers (employee_number, last_name, first_name) VALUES ('P-1','Rabe','Hery'),('P-2','Zafy','Mamy');
       INSERT INTO subjects (academic_year_id, name) VALUES (${yearId},'Mathématiques'),(${yearId},'Français');
       INSERT INTO subject_classes (academic_year_id, subject_id, class_id) SELECT ${yearId}, id, ${classId["6e A"]} FROM subjects;
       INSERT INTO teacher_assignments (academic_year_id, teacher_id, class_id, subject_id)
         SELECT ${yearId}, t.id, ${classId["6e A"]}, s.id FROM teachers t JOIN subjects s
         ON (t.last_name='Rabe' AND s.name='Mathématiques') OR (t.last_name='Zafy' AND s.name='Français');
       INSERT INTO activities (academic_year_id, name) VALUES (${yearId},'Échecs');`,
    );

    await openModule(app, "Emploi du temps");
    await app.waitForText("Cours et activités parascolaires · 2025–2026", ".page-header");
    await app.waitUntil(async () => (await tabTexts(app)).join() === "5e B*,6e A", 10000, "the class tabs");
    assert.equal(await actionDisabled(app, "Imprimer cette classe"), true, "nothing to print yet");
    await app.clickText("6e A", ".timetable-class-tabs button");
    let days = await waitForWeek(app, (d) => d.every((day) => day.count === "0 créneau(x)"), "an empty week");
    assert.deepEqual(days.map((d) => d.day), ["Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"]);
    assert.ok(days.every((d) => d.adds === 1));

    // A course on Monday from the day's own button: the class is the shown one.
    await clickInDay(app, "Lundi", ".card-actions button");
    await app.waitForText("Nouveau créneau", ".modal h2");
    await chooseOption(app, "Matière de la classe", "Mathématiques");
    await chooseOption(app, "Professeur affecté", "Rabe Hery");
    await fill(app, "Salle / lieu", " Salle 3 ");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Créneau ajouté à l’emploi du temps.");
    await modalGone(app);
    days = await waitForWeek(app, (d) => d[0].slots.length === 1, "the Monday course");
    assert.deepEqual(days[0].slots, [
      { type: "course", time: "08:0009:00", heading: "Mathématiques", line: "6e A · Rabe Hery · Salle 3", actions: 2 },
    ]);

    // An overlapping course of the same class is refused and the form keeps its values.
    await clickInDay(app, "Lundi", ".card-actions button");
    await app.waitForText("Nouveau créneau", ".modal h2");
    await fill(app, "Début", "08:30");
    await fill(app, "Fin", "09:30");
    await chooseOption(app, "Matière de la classe", "Français");
    await chooseOption(app, "Professeur affecté", "Zafy Mamy");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Conflit d’horaire détecté avec le créneau 08:00–09:00.");
    assert.equal(await app.script("return document.querySelector('.modal input[name=start_time]').value"), "08:30");
    await shot(app, "build/e2e-shots/timetable-form.png");
    // Starting when the other ends is fine.
    await fill(app, "Début", "09:00");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Créneau ajouté à l’emploi du temps.");
    await modalGone(app);

    // A common activity from the page button, supervised by nobody.
    await app.clickText("Nouveau créneau", ".page-actions button");
    await app.waitForText("Nouveau créneau", ".modal h2");
    await app.clickText("Activité parascolaire", ".schedule-type-choice button");
    await chooseOption(app, "Activité parascolaire", "Échecs");
    await chooseOption(app, "Classe concernée", "Toutes / plusieurs classes");
    await fill(app, "Jour", "3");
    await fill(app, "Titre complémentaire", "Tournoi");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Créneau ajouté à l’emploi du temps.");
    await modalGone(app);
    await app.waitUntil(async () => (await tabTexts(app)).join() === "5e B,6e A*,Activités communes", 10000, "the common tab");
    await app.clickText("Activités communes", ".timetable-class-tabs button");
    days = await waitForWeek(app, (d) => d[2].slots.length === 1, "the common activity");
    assert.deepEqual(days[2].slots[0], {
      type: "activity",
      time: "08:0009:00",
      heading: "Échecs · Tournoi",
      line: "Tous les participants",
      actions: 2,
    });
    await app.waitForText("Activités communes à plusieurs classes", ".selected-timetable-title");

    // Editing the French course: Tuesday instead of Monday.
    await app.clickText("6e A", ".timetable-class-tabs button");
    days = await waitForWeek(app, (d) => d[0].slots.length === 2, "the two Monday courses");
    await app.click(
      (await app.script(
        `return [...document.querySelectorAll(".weekly-schedule > .card")][0].querySelectorAll(".schedule-day-list > article")[1].querySelector(".row-actions button");`,
      ))[ELEMENT],
    );
    await app.waitForText("Modifier le créneau", ".modal h2");
    await fill(app, "Jour", "2");
    await app.clickText("Enregistrer", ".modal button");
    await toast(app, "Créneau modifié.");
    await modalGone(app);
    days = await waitForWeek(app, (d) => d[1].slots.length === 1, "the course on Tuesday");
    assert.deepEqual(days.map((d) => d.count), ["1 créneau(x)", "1 créneau(x)", ...Array(5).fill("0 créneau(x)")]);
    await shot(app, "build/e2e-shots/timetable-week.png");

    // The class's week as a landscape PDF through the save dialog.
    const pdf = join(app.dataHome, "emploi.pdf");
    app.dialogScript([pdf]);
    await app.clickText("Imprimer cette classe", ".page-actions button");
    await toast(app, "Emploi du temps PDF généré pour la sélection.");
    assert.match(app.dialogLog()[0], /\tEmploi_du_temps_6e_A_2025_2026\.pdf$/);
    const info = execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
    assert.match(info, /Page size: +841\.89 x 595\.28 pts/);
    assert.match(info, /Title: +EMPLOI DU TEMPS - 6e A - 2025–2026/);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
    assert.match(text, /EMPLOI DU TEMPS - 6e A/);
    assert.match(text, /Heure +Lundi +Mardi +Mercredi +Jeudi +Vendredi +Samedi +Dimanche/);
    assert.match(text, /08:00 +Mathématiques +- +- +- +- +- +-/);
    assert.match(text, /09:00 +- +Français +- +- +- +- +-/);
    assert.match(text, /Page 1 \/ 1/);

    // A cancelled dialog says nothing.
    app.dialogScript([""]);
    await app.clickText("Imprimer cette classe", ".page-actions button");
    await app.waitUntil(() => app.dialogLog().length === 2, 10000, "the second dialog");

    // Deleting asks first; a "no" keeps the slot.
    await clickInDay(app, "Mardi", ".row-actions button.danger");
    assert.equal(await answerPrompt(app, false), "Supprimer ce créneau de l’emploi du temps ?");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM timetable_entries")[0].n, 3);
    await clickInDay(app, "Mardi", ".row-actions button.danger");
    await answerPrompt(app, true);
    await toast(app, "Créneau supprimé.");
    await waitForWeek(app, (d) => d[1].slots.length === 0, "Tuesday emptied");
    assert.deepEqual(rows(app, "SELECT entry_type, location FROM timetable_entries ORDER BY id"), [
      { entry_type: "course", location: "Salle 3" },
      { entry_type: "activity", location: "" },
    ]);

    // Once the year is closed the week is read-only, still printable, and the commands refuse writes.
    await openModule(app, "Années scolaires");
    await app.clickText("Clôturer", ".year-card button");
    await app.clickText("Clôturer l’année", ".modal button");
    await app.waitForText("est maintenant clôturée", ".toast");
    await openModule(app, "Emploi du temps");
    await app.waitForText("Année 2025–2026 clôturée : consultation uniquement.", ".notice");
    await app.clickText("6e A", ".timetable-class-tabs button");
    days = await waitForWeek(app, (d) => d[0].slots.length === 1, "the closed week");
    assert.ok(days.every((d) => d.adds === 0));
    assert.equal(days[0].slots[0].actions, 0);
    assert.equal(await actionDisabled(app, "Nouveau créneau"), true);
    assert.equal(await actionDisabled(app, "Imprimer cette classe"), false);
    const [{ id: slotId }] = rows(app, "SELECT id FROM timetable_entries WHERE entry_type='course'");
    assert.deepEqual(await app.invoke("timetable.delete", { id: slotId }), {
      ok: false,
      error: "Cette année est clôturée et ne peut plus être modifiée.",
    });
    await shot(app, "build/e2e-shots/timetable-closed-year.png");
  } finally {
    await app.stop();
  }
});
