// Report cards in the real window: the class's entries are edited, the class's report cards are
// written through the save dialog and read back, then one pupil's card is printed on its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, sql, field, setValue, openModule, openTab, toast, signUpAndIn, createYear, ELEMENT, shot } from "./school_steps.mjs";

const pdfText = (path) => execFileSync("pdftotext", ["-enc", "UTF-8", "-layout", path, "-"], { encoding: "utf8" });

// The control of the details editor labelled `label` (for instance "Absences de Rakoto Zo").
async function editorControl(app, label) {
  const found = await app.waitUntil(
    () => app.script("return document.querySelector(`.bulletin-details-editor [aria-label='${arguments[0]}']`)", [label]),
    10000,
    label,
  );
  return found[ELEMENT];
}

test("reports: a class's report cards with their entries, then one pupil's card", async () => {
  const out = mkdtempSync(join(tmpdir(), "tavelune-reports-"));
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const year = await createYear(app, "2025-2026", "2025-09-01", "2026-07-15", ["6e A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes WHERE name = '6e A'");
    // Two pupils with first-term grades: Andria 12 (14 × 2 and 8 × 1), Rakoto 15.
    sql(
      app,
      `INSERT INTO students (registration_number, last_name, first_name, birth_date) VALUES
         ('M-1', 'Rakoto', 'Zo', '2014-03-09'), ('M-2', 'Andria', 'Hery', '');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
         SELECT ${year}, id, ${classId}, '2025-09-02' FROM students;
       INSERT INTO subjects (academic_year_id, name) VALUES (${year}, 'Mathématiques'), (${year}, 'Français');
       INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score, coefficient)
         SELECT ${year}, e.id, sub.id, '1er trimestre',
                CASE WHEN s.last_name = 'Rakoto' THEN 15 WHEN sub.name = 'Mathématiques' THEN 14 ELSE 8 END,
                CASE WHEN s.last_name = 'Andria' AND sub.name = 'Mathématiques' THEN 2 ELSE 1 END
         FROM enrollments e JOIN students s ON s.id = e.student_id JOIN subjects sub ON sub.academic_year_id = e.academic_year_id;`,
    );

    await openModule(app, "Saisies des Notes & Création Bulletin");
    await openTab(app, "CRÉATION BULLETIN");
    await app.waitForText("Création Bulletin", ".page-header h1");
    const classChoice = await field(app, "Classe", ".card");
    await app.waitForText("6e A · 2 élève(s)", "option");
    await setValue(app, classChoice, String(classId));
    await app.waitForText("Renseignements personnalisés du bulletin", ".bulletin-details-editor");

    await setValue(app, await editorControl(app, "Absences de Rakoto Zo"), "3");
    await setValue(app, await editorControl(app, "Conduite de Rakoto Zo"), "Moyenne");
    await setValue(app, await editorControl(app, "Appréciation générale de Andria Hery"), "Bon trimestre, continue ainsi.");
    await shot(app, "build/e2e-shots/reports-editor.png");

    const classFile = join(out, "bulletins.pdf");
    app.dialogScript([classFile]);
    await app.clickText("Générer les bulletins de la classe", ".card button");
    await toast(app, "Bulletins de la classe générés.");
    assert.match(app.dialogLog().at(-1), /\tBulletins_6e_A_1er_trimestre_2025-2026\.pdf$/);

    const text = pdfText(classFile);
    const pages = text.split("\f").filter((page) => page.trim() !== "");
    assert.equal(pages.length, 2);
    assert.match(pages[0], /Andria Hery/);
    assert.match(pages[0], /Moyenne générale : 12 \/ 20/);
    assert.match(pages[0], /Rang : 2 \/ 2/);
    assert.match(pages[0], /TOTAL GÉNÉRAL +22 \/ 40 +3 +36 \/ 60/);
    assert.match(pages[0], /Bon trimestre, continue ainsi\./);
    assert.match(pages[0], /Page 1 \/ 2/);
    assert.match(pages[1], /Rakoto Zo/);
    assert.match(pages[1], /Moyenne générale : 15 \/ 20/);
    assert.match(pages[1], /Rang : 1 \/ 2/);
    assert.match(pages[1], /Assiduité : 3 absence\(s\) · 0 retard\(s\)/);
    assert.match(pages[1], /Page 2 \/ 2/);
    assert.deepEqual(
      rows(app, "SELECT s.last_name, d.conduct, d.absences, d.general_appreciation FROM report_card_details d JOIN enrollments e ON e.id = d.enrollment_id JOIN students s ON s.id = e.student_id ORDER BY s.last_name"),
      [
        { last_name: "Andria", conduct: "Bonne", absences: 0, general_appreciation: "Bon trimestre, continue ainsi." },
        { last_name: "Rakoto", conduct: "Moyenne", absences: 3, general_appreciation: "" },
      ],
    );

    // One pupil: a cancelled dialog writes nothing and says nothing; then the card is written.
    await app.clickText("Un élève", ".segmented button");
    const pupilChoice = await field(app, "Élève", ".card");
    const [{ id: rakoto }] = rows(app, "SELECT e.id FROM enrollments e JOIN students s ON s.id = e.student_id WHERE s.last_name = 'Rakoto'");
    await setValue(app, pupilChoice, String(rakoto));
    const pupilFile = join(out, "rakoto.pdf");
    app.dialogScript(["", pupilFile]);
    await app.clickText("Générer le bulletin individuel", ".card button");
    await app.waitUntil(() => app.dialogLog().length === 2, 10000, "second dialog");
    await app.waitUntil(async () => !(await app.script("return document.querySelector('.card .button.primary[disabled]') !== null")), 10000, "idle");
    assert.equal(existsSync(pupilFile), false);
    await app.clickText("Générer le bulletin individuel", ".card button");
    await toast(app, "Bulletin individuel généré.");
    assert.match(app.dialogLog().at(-1), /\tBulletins_6e_A_Rakoto_Zo_1er_trimestre_2025-2026\.pdf$/);
    const single = pdfText(pupilFile);
    assert.match(single, /Rang : 1 \/ 2/);
    assert.match(single, /Page 1 \/ 1/);
    assert.doesNotMatch(single, /Andria/);
  } finally {
    await app.stop();
  }
});
