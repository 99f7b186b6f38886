// Pupil documents in the real window: the pupil list of the girls saved through the save dialog,
// then a correspondence notebook whose first save is cancelled.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { fill, openModule, toast, modalGone, signUpAndIn, createYear, shot } from "./school_steps.mjs";

const pdfText = (file) => execFileSync("pdftotext", ["-enc", "UTF-8", "-layout", file, "-"], { encoding: "utf8" });
const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);
const toasts = (app) => app.script("return [...document.querySelectorAll('.toast')].map((t) => t.textContent)");

async function enrol(app, yearId, classId, number, lastName, firstName, gender) {
  const answer = await app.invoke("students.enrol", {
    yearId,
    mode: "new",
    registration_number: number,
    last_name: lastName,
    first_name: firstName,
    gender,
    birth_date: "2014-03-09",
    birth_place: "",
    address: "",
    guardian_name: "Rabe Paul",
    guardian_phone: "034 11 222 33",
    photo_data: "",
    class_id: classId,
    enrollment_date: "2025-09-02",
  });
  if (!answer.ok) throw new Error(answer.error);
}

test("pupil documents: a filtered pupil list and a notebook saved where the dialog says", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2025-2026", "2025-09-01", "2026-07-15", ["6e A", "5e A"]);
    const [classA, classB] = ["6e A", "5e A"].map(
      (name) => execFileSync("sqlite3", [join(app.dataDir, "tavelune.db"), `SELECT id FROM classes WHERE name='${name}'`],
        { encoding: "utf8" }).trim(),
    ).map(Number);
    await enrol(app, yearId, classA, "ELV-0001", "Rakoto", "Hery", "Masculin");
    await enrol(app, yearId, classA, "ELV-0002", "Rasoa", "Lalao", "Féminin");
    await enrol(app, yearId, classB, "ELV-0003", "Andry", "Aina", "Féminin");

    await openModule(app, "Élèves & inscriptions");
    await app.waitForText("3 élève(s) inscrit(s) en 2025-2026", ".page-header p");

    // The girls of the whole school, saved at the path the dialog answers.
    const list = join(app.dataHome, "liste.pdf");
    app.dialogScript([list]);
    await app.clickText("Liste des élèves", ".page-actions button");
    await app.waitForText("Le document PDF sera enregistré à l’emplacement choisi.", ".modal");
    await fill(app, "Sexe", "Féminin");
    await shot(app, "build/e2e-shots/pupil-documents-list.png");
    await app.clickText("Générer le PDF", ".modal button");
    await toast(app, "Liste des élèves générée.");
    await modalGone(app);
    assert.deepEqual(app.dialogLog().map((line) => line.split("\t")[2]), ["Liste_eleves_Toutes_les_classes_Féminin_2025-2026.pdf"]);
    const text = pdfText(list);
    assert.match(text, /LISTE DES ÉLÈVES/);
    assert.match(text, /Toutes les classes · Féminin · Année 2025-2026/);
    assert.match(text, /1\s+ELV-0003\s+Andry Aina\s+Féminin\s+12\s+5e A\s+Rabe Paul · 034 11 222 33/);
    assert.match(text, /2\s+ELV-0002\s+Rasoa Lalao\s+Féminin\s+12\s+6e A/);
    assert.doesNotMatch(text, /Rakoto/);
    assert.match(text, /Effectif total : 2/);
    assert.match(text, /Page 1 \/ 1/);

    // A notebook of three pages: the first save is cancelled and leaves the dialog open.
    const notebook = join(app.dataHome, "carnet.pdf");
    app.dialogScript(["", notebook]);
    await app.clickText("Carnet de correspondance", ".page-actions button");
    await app.waitFor(".modal.wide");
    await fill(app, "Élève", String(JSON.parse(
      execFileSync("sqlite3", ["-json", join(app.dataDir, "tavelune.db"),
        "SELECT e.id FROM enrollments e JOIN students s ON s.id=e.student_id WHERE s.registration_number='ELV-0001'"],
        { encoding: "utf8" }))[0].id));
    await fill(app, "Nombre total de pages", "3");
    await shot(app, "build/e2e-shots/pupil-documents-notebook.png");
    await app.clickText("Générer le PDF", ".modal button");
    await app.waitUntil(async () => app.dialogLog().length === 2, 10000, "second dialog");
    await app.waitForText("Générer le PDF", ".modal button");
    assert.ok(!existsSync(notebook));
    assert.deepEqual((await toasts(app)).filter((t) => !t.includes("Liste des élèves générée.")), []);
    await app.clickText("Générer le PDF", ".modal button");
    await toast(app, "Carnet de correspondance généré.");
    await modalGone(app);
    assert.equal(app.dialogLog()[2].split("\t")[2], "Carnet_correspondance_Rakoto_Hery_3_pages.pdf");
    assert.equal(pdfPages(notebook), 3);
    const pages = pdfText(notebook).split("\f");
    assert.match(pages[0], /CARNET DE CORRESPONDANCE/);
    assert.match(pages[0], /Rakoto Hery · 6e A · 2025-2026/);
    assert.match(pages[1], /CORRESPONDANCE ÉCOLE - FAMILLE/);
    assert.match(pages[2], /ABSENCES ET RETARDS/);
    assert.match(pages[2], /Page 3 \/ 3/);
  } finally {
    await app.stop();
  }
});
