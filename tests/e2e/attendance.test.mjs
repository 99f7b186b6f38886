// Attendance in the real window: the register opens on today and the first class with everybody
// present, a sheet is saved with its statuses and trimmed reasons, and a day outside the year is refused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { ELEMENT, rows, sql, setValue, openModule, toast, signUpAndIn, createYear, waitForEqual, shot } from "./school_steps.mjs";

// The UTC day `days` away from today, as the page takes today.
const day = (days) => new Date(Date.now() + days * 86400000).toISOString().slice(0, 10);

const tiles = (app) =>
  app.script(
    `return [...document.querySelectorAll(".attendance-stats .stat-card")].map((t) => t.querySelector("span").textContent + " " + t.querySelector("strong").textContent);`,
  );

async function control(app, selector) {
  const found = await app.waitUntil(() => app.script("return document.querySelector(arguments[0]);", [selector]), 10000, selector);
  return found[ELEMENT];
}

const waitForTiles = (app, expected) => waitForEqual(app, () => tiles(app), expected, "tiles");

test("attendance: a day's sheet is saved for the whole class and a day outside the year is refused", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const start = day(-100);
    const end = day(100);
    const year = await createYear(app, "2025–2026", start, end, ["CM2", "CP"]);
    const [{ id: cm2 }] = rows(app, `SELECT id FROM classes WHERE name = 'CM2'`);
    sql(
      app,
      `INSERT INTO students (id, registration_number, last_name, first_name) VALUES (1, 'ELV-1', 'Rakoto', 'Zoé'), (2, 'ELV-2', 'Rabe', 'Ando');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date) VALUES (${year}, 1, ${cm2}, '${start}'), (${year}, 2, ${cm2}, '${start}');`,
    );

    await openModule(app, "Présences et absences");
    await app.waitForText("Registre journalier · 2025–2026", ".page-header");
    await app.waitForText("Rabe Ando", ".attendance-table");
    assert.equal(await app.script(`return document.querySelector('input[name="attendance_date"]').value;`), day(0));
    assert.equal(await app.script(`return document.querySelector('select[name="class_id"]').selectedOptions[0].textContent;`), "CM2");
    await waitForTiles(app, ["Présents 2", "Absents 0", "En retard 0", "Justifiés 0"]);

    await setValue(app, await control(app, 'select[aria-label="Statut de Rakoto Zoé"]'), "absent");
    await setValue(app, await control(app, 'input[aria-label="Motif de Rakoto Zoé"]'), "  Malade  ");
    await setValue(app, await control(app, 'select[aria-label="Statut de Rabe Ando"]'), "late");
    await waitForTiles(app, ["Présents 0", "Absents 1", "En retard 1", "Justifiés 0"]);
    await shot(app, "build/e2e-shots/attendance-sheet.png");

    await app.clickText("Enregistrer la feuille", ".page-actions button");
    await toast(app, "Présences et absences enregistrées.");
    const saved = rows(
      app,
      `SELECT a.enrollment_id, a.status, a.reason, a.attendance_date, a.academic_year_id, u.username FROM student_attendance a
       JOIN users u ON u.id = a.recorded_by ORDER BY a.enrollment_id`,
    );
    assert.deepEqual(
      saved.map((r) => [r.status, r.reason, r.attendance_date, r.academic_year_id, r.username]),
      [
        ["absent", "Malade", day(0), year, "directeur"],
        ["late", "", day(0), year, "directeur"],
      ],
    );
    // After the refresh the sheet shows what was stored.
    await app.waitUntil(
      () => app.script(`return document.querySelector('input[aria-label="Motif de Rakoto Zoé"]')?.value === "Malade";`),
      10000,
      "stored reason shown",
    );

    // A day after the year's end, typed by hand, is refused and writes nothing.
    await setValue(app, await control(app, 'input[name="attendance_date"]'), day(101));
    await waitForTiles(app, ["Présents 2", "Absents 0", "En retard 0", "Justifiés 0"]);
    await app.clickText("Enregistrer la feuille", ".page-actions button");
    await toast(app, `La date doit être comprise entre ${start} et ${end}.`);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM student_attendance")[0].n, 2);
  } finally {
    await app.stop();
  }
});
