// Events and the dashboard in the real window: a director adds, edits and deletes events (an end
// before the start does not submit), sees the year's figures and next events on the dashboard; a
// secretary's dashboard shows the payments received only; a closed year's events are read-only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, sql, fill, openModule, toast, modalGone, painted, signUpAndIn, signIn, createYear, signOut, waitForEqual, shot } from "./school_steps.mjs";

// The UTC day `days` away from today, as the page takes today.
const day = (days) => new Date(Date.now() + days * 86400000).toISOString().slice(0, 10);
const shown = (iso) => iso.split("-").reverse().join("/");

// The event titles of each card of the events screen, by card title.
const eventCards = (app) =>
  app.script(
    `return Object.fromEntries([...document.querySelectorAll(".page > .card")].map((card) => [
       card.querySelector("h2").textContent,
       [...card.querySelectorAll(".event-card h3")].map((h) => h.textContent),
     ]));`,
  );

async function clickOnEvent(app, title, label) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const heading = [...document.querySelectorAll(".event-card h3")].find((h) => h.textContent === arguments[0]);
         return heading?.closest(".event-card").querySelector('button[aria-label="' + arguments[1] + '"]') ?? null;`,
        [title, label],
      ),
    10000,
    `${label} on ${title}`,
  );
  await app.click(Object.values(button)[0]);
}

const waitForEventCards = (app, expected) => waitForEqual(app, () => eventCards(app), expected, "event cards");

const statTiles = (app) =>
  app.script(
    `return [...document.querySelectorAll(".stat-card")].map((t) => t.querySelector("span").textContent + " = " + t.querySelector("strong").textContent);`,
  );

test("events and dashboard: calendar writes, figures by role, a closed year read-only", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["CM2"]);

    await openModule(app, "Événements de l’école");
    await app.waitForText("Calendrier de l’année 2025–2026", ".page-header");
    await app.waitForText("Les événements ajoutés seront également visibles dans le tableau de bord.", ".empty");

    // A coming event: the title is stored trimmed; an end before the start does not submit.
    const coming = day(10);
    await app.clickText("Nouvel événement", ".page-actions button");
    await app.waitForText("Nouvel événement", ".modal h2");
    await fill(app, "Titre", "  Réunion des parents  ");
    await fill(app, "Catégorie", "Réunion");
    await fill(app, "Date de début", coming);
    await fill(app, "Date de fin", day(9));
    await fill(app, "Lieu", "Salle 3");
    await fill(app, "Description", "Bilan du trimestre.");
    await app.clickText("Enregistrer", ".modal .form-actions button");
    await painted(app);
    assert.equal(await app.script("return !!document.querySelector('.modal')"), true);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM school_events")[0].n, 0);
    await fill(app, "Date de fin", coming);
    await app.clickText("Enregistrer", ".modal .form-actions button");
    await toast(app, "Événement ajouté au calendrier.");
    await modalGone(app);

    // A past event.
    await app.clickText("Nouvel événement", ".page-actions button");
    await fill(app, "Titre", "Rentrée des classes");
    await fill(app, "Date de début", day(-3));
    await app.clickText("Enregistrer", ".modal .form-actions button");
    await toast(app, "Événement ajouté au calendrier.");
    await waitForEventCards(app, { "À venir": ["Réunion des parents"], "Événements passés": ["Rentrée des classes"] });

    const [stored] = rows(app, "SELECT e.*, u.username FROM school_events e JOIN users u ON u.id = e.created_by WHERE e.title LIKE 'Réunion%'");
    assert.equal(stored.title, "Réunion des parents");
    assert.equal(stored.category, "Réunion");
    assert.equal(stored.event_date, coming);
    assert.equal(stored.end_date, coming);
    assert.equal(stored.academic_year_id, year);
    assert.equal(stored.username, "directeur");
    await app.waitForText(`${shown(coming)} — ${shown(coming)}`, ".event-card");
    await app.waitForText("Saisi par", ".event-card");

    // Editing the place, then deleting the past event after confirmation.
    await clickOnEvent(app, "Réunion des parents", "Modifier");
    await app.waitForText("Modifier l’événement", ".modal h2");
    await fill(app, "Lieu", "Préau");
    await app.clickText("Enregistrer", ".modal .form-actions button");
    await toast(app, "Événement modifié.");
    await app.waitForText("Préau", ".event-card");
    await clickOnEvent(app, "Rentrée des classes", "Supprimer");
    await app.waitForText("Supprimer « Rentrée des classes » ?", ".modal h2");
    await app.clickText("Supprimer", ".modal .form-actions button");
    await toast(app, "Événement supprimé.");
    await waitForEventCards(app, { "À venir": ["Réunion des parents"] });
    await shot(app, "build/e2e-shots/events-list.png");

    // Known figures: one pupil paying 250.000 Ar, 60.000 Ar of expenses, 100.000 Ar of net salary.
    sql(
      app,
      `INSERT INTO students (registration_number, last_name, first_name) VALUES ('ELV-1', 'Rakoto', 'Hery');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
         SELECT ${year}, s.id, c.id, '2025-09-02' FROM students s, classes c;
       INSERT INTO teachers (employee_number, last_name) VALUES ('T-1', 'Randria');
       INSERT INTO payments (academic_year_id, enrollment_id, payment_date, amount) SELECT ${year}, id, '2025-10-05', 250000 FROM enrollments;
       INSERT INTO expenses (academic_year_id, expense_date, category, description, amount) VALUES (${year}, '2025-10-06', 'Fournitures', 'Craies', 60000);
       INSERT INTO payrolls (academic_year_id, teacher_id, pay_month, base_salary, gross_salary, net_salary, employer_cost)
         SELECT ${year}, id, '2025-10', 100000, 100000, 100000, 120000 FROM teachers;`,
    );
    await openModule(app, "Tableau de bord");
    await app.waitForText("Vue d’ensemble de l’année 2025–2026", ".page-header");
    await app.waitUntil(async () => (await statTiles(app)).length === 4, 10000, "tiles");
    assert.deepEqual(await statTiles(app), [
      "Élèves inscrits = 1",
      "Professeurs actifs = 1",
      "Classes = 1",
      "Solde de l’année = 90.000 Ar",
    ]);
    await app.waitForText("Salaires nets100.000 Ar", ".finance-summary");
    await app.waitForText("Paiement · 05/10/2025", ".activity-list");
    await app.waitForText("Préau", ".dashboard-events");
    await shot(app, "build/e2e-shots/dashboard-director.png");

    // A secretary's dashboard: the payments received, and C++ answers her no other money figure.
    await signOut(app);
    await signUpAndIn(app, "secretaire", "motdepasse-2", "secretaire");
    await app.waitForText("Situation des encaissements", ".card h2");
    await app.waitUntil(async () => (await statTiles(app))[3] === "Paiements reçus = 250.000 Ar", 10000, "secretary tile");
    assert.equal(await app.script("return document.querySelector('.finance-summary').textContent"), "Paiements reçus250.000 Ar");
    const answer = await app.invoke("dashboard.figures", { yearId: year });
    assert.deepEqual(answer.value, [{ students: 1, teachers: 1, classes: 1, income: 250000 }]);

    // Back as the director: once the year is closed its events are read-only.
    await signOut(app);
    await signIn(app, "directeur", "motdepasse-1");
    await app.waitFor(".app-shell");
    await openModule(app, "Années scolaires");
    await app.clickText("Clôturer", ".year-card button");
    await app.clickText("Clôturer l’année", ".modal button");
    await toast(app, "L’année 2025–2026 est maintenant clôturée et reste consultable.");
    await openModule(app, "Événements de l’école");
    await app.waitForText("Année 2025–2026 clôturée : consultation uniquement.", ".notice");
    await waitForEventCards(app, { "À venir": ["Réunion des parents"] });
    assert.equal(await app.script("return [...document.querySelectorAll('.page-actions button')].find((b) => b.textContent.includes('Nouvel événement')).disabled"), true);
    assert.equal(await app.script("return document.querySelectorAll('.event-actions').length"), 0);
    const refused = await app.invoke("events.delete", { id: stored.id });
    assert.deepEqual(refused, { ok: false, error: "Cette année est clôturée et ne peut plus être modifiée." });
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM school_events")[0].n, 1);
  } finally {
    await app.stop();
  }
});
