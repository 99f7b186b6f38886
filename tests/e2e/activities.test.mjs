// Activities in the real window: two activities created from the form (which keeps its values),
// participants chosen by class with a search that hides pupils but keeps them ticked, and the
// detailed report saved through the save dialog and read back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, field, fill, setValue, openModule, toast, modalGone, signUpAndIn, createYear, ELEMENT, ref, shot } from "./school_steps.mjs";

const cards = (app) =>
  app.script(
    `return [...document.querySelectorAll(".activity-card")].map((c) => [
       c.querySelector("h3").textContent, c.querySelector(".badge").textContent,
       c.querySelector(".meta-row").textContent, c.querySelector("button").textContent])`,
  );

async function clickCardButton(app, name) {
  const button = await app.script(
    `return [...document.querySelectorAll(".activity-card")].find((c) => c.querySelector("h3").textContent === arguments[0])
       ?.querySelector("button") ?? null`,
    [name],
  );
  await app.click(button[ELEMENT]);
}

async function tick(app, pupil) {
  const box = await app.script(
    `return [...document.querySelectorAll(".modal .check-card")].find((c) => c.querySelector("strong").textContent === arguments[0])
       ?.querySelector("input") ?? null`,
    [pupil],
  );
  await app.click(box[ELEMENT]);
}

const subtitle = (app) => app.script("return document.querySelector('.modal header p')?.textContent ?? ''");

test("activities: creation, participants by class and the detailed report", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["6e A", "5e A"]);
    const classId = (name) => rows(app, `SELECT id FROM classes WHERE name = '${name}'`)[0].id;
    for (const [number, last, first, className] of [
      ["M-1", "Rakoto", "Hery", "6e A"],
      ["M-2", "Andry", "Tiana", "6e A"],
      ["M-3", "Rabe", "Zo", "5e A"],
    ]) {
      const answer = await app.invoke("students.enrol", {
        yearId: year, mode: "new", registration_number: number, last_name: last, first_name: first,
        class_id: classId(className), enrollment_date: "2025-09-02",
      });
      assert.ok(answer.ok, answer.error);
    }

    await openModule(app, "Activités para-scolaires");
    await app.waitForText("Aucune activité", ".empty");

    // A first activity through the form.
    await app.clickText("Nouvelle activité", ".page-actions button");
    await app.waitForText("Nouvelle activité", ".modal h2");
    await fill(app, "Nom", "Chorale");
    await fill(app, "Catégorie", "Club");
    await fill(app, "Début", "2026-01-15");
    await fill(app, "Fin", "2026-06-30");
    await fill(app, "Frais (Ar)", "15000");
    await fill(app, "Description", "Répétitions le mercredi.");
    await app.clickText("Créer", ".modal button");
    await toast(app, "Activité créée.");
    await modalGone(app);

    // The form opens again with those values; a second activity without dates nor fee.
    await app.clickText("Nouvelle activité", ".page-actions button");
    const name = await field(app, "Nom", ".modal");
    assert.equal(await app.script("return arguments[0].value", [ref(name)]), "Chorale");
    await fill(app, "Nom", "Atelier libre");
    await fill(app, "Catégorie", "");
    await fill(app, "Début", "");
    await fill(app, "Fin", "");
    await fill(app, "Frais (Ar)", "0");
    await fill(app, "Description", "");
    await app.clickText("Créer", ".modal button");
    await toast(app, "Activité créée.");
    await modalGone(app);
    await app.waitUntil(async () => (await cards(app)).length === 2, 10000, "two cards");
    assert.deepEqual(await cards(app), [
      ["Chorale", "Club", "15/01/2026 — 30/06/202615.000 Ar", "0 participant(s)"],
      ["Atelier libre", "Activité", "—0 Ar", "0 participant(s)"],
    ]);

    // Participants of the choir: groups by class, a search that hides a ticked pupil.
    await clickCardButton(app, "Chorale");
    await app.waitForText("Participants · Chorale", ".modal h2");
    assert.equal(await subtitle(app), "0 élève(s) sélectionné(s)");
    assert.deepEqual(
      await app.script(`return [...document.querySelectorAll(".participant-groups > section")].map((s) =>
        s.querySelector("header").textContent + ": " + [...s.querySelectorAll(".check-card strong")].map((n) => n.textContent).join(", "))`),
      ["5e A1: Rabe Zo", "6e A2: Andry Tiana, Rakoto Hery"],
    );
    await tick(app, "Rabe Zo");
    await tick(app, "Rakoto Hery");
    await tick(app, "Andry Tiana");
    await tick(app, "Andry Tiana");
    assert.equal(await subtitle(app), "2 élève(s) sélectionné(s)");
    await setValue(app, await app.find(".modal .search-box input"), " 6E a");
    await app.waitUntil(async () => (await app.script("return document.querySelectorAll('.modal .check-card').length")) === 2, 10000, "search");
    await shot(app, "build/e2e-shots/activities-participants.png");
    await app.clickText("Enregistrer les participants", ".modal button");
    await toast(app, "2 participant(s) enregistré(s).");
    await modalGone(app);
    await app.waitForText("2 participant(s)", ".activity-card button");
    assert.deepEqual(
      rows(app, `SELECT s.registration_number AS n FROM activity_enrollments ae JOIN enrollments e ON e.id = ae.enrollment_id
                 JOIN students s ON s.id = e.student_id ORDER BY n`).map((r) => r.n),
      ["M-1", "M-3"],
    );
    await shot(app, "build/e2e-shots/activities-cards.png");

    // The detailed report through the save dialog.
    const pdf = join(app.dataHome, "activites.pdf");
    app.dialogScript([pdf]);
    await app.clickText("Générer le PDF détaillé", ".page-actions button");
    await toast(app, "Rapport détaillé des activités généré.");
    assert.match(app.dialogLog()[0], /\tActivites_parascolaires_2025_2026\.pdf$/);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
    const pages = text.split("\f").filter((page) => page.trim());
    assert.equal(pages.length, 2);
    assert.match(pages[0], /Atelier libre/);
    assert.match(pages[0], /Aucun participant inscrit/);
    assert.match(pages[1], /Catégorie : Club · Du 2026-01-15 au 2026-06-30/);
    assert.match(pages[1], /Frais : 15\.000 Ar · Participants : 2/);
    assert.match(pages[1], /1 +M-3 +Rabe Zo +5e A/);
    assert.match(pages[1], /2 +M-1 +Rakoto Hery +6e A/);
  } finally {
    await app.stop();
  }
});
