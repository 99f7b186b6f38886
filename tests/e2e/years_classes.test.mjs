// Years and classes in the real window: a director creates, activates and closes years and creates
// classes; a secretary is offered neither closing nor deletion, and the commands refuse her.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, fill, openModule, toast, signUpAndIn, signOut, ELEMENT, shot } from "./school_steps.mjs";

// The texts of the buttons inside the year card headed by `label`.
function yearCard(app, label) {
  return app.script(
    `const heading = [...document.querySelectorAll(".year-card h3")].find((h) => h.textContent === arguments[0]);
     if (!heading) return null;
     const card = heading.closest(".card");
     return {
       selected: card.classList.contains("selected-card"),
       badges: [...card.querySelectorAll(".badge")].map((b) => b.textContent),
       buttons: [...card.querySelectorAll("button")].map((b) => b.textContent.trim()),
     };`,
    [label],
  );
}

async function waitForCard(app, label, predicate, what) {
  return app.waitUntil(
    async () => {
      const card = await yearCard(app, label);
      return card && predicate(card) ? card : null;
    },
    10000,
    `${label}: ${what}`,
  );
}

async function clickInCard(app, label, text) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const heading = [...document.querySelectorAll(".year-card h3")].find((h) => h.textContent === arguments[0]);
         return heading ? [...heading.closest(".card").querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[1]) ?? null : null;`,
        [label, text],
      ),
    10000,
    `${text} on ${label}`,
  );
  await app.click(button[ELEMENT]);
}

async function createYear(app, label, start, end) {
  await app.clickText("Nouvelle année", ".page-actions button");
  await app.waitForText("Nouvelle année scolaire", ".modal h2");
  await fill(app, "Libellé", label);
  await fill(app, "Date de début", start);
  await fill(app, "Date de fin", end);
  await app.clickText("Créer", ".modal button");
}

async function createClass(app, name, level = "") {
  await app.clickText("Nouvelle classe", ".page-actions button");
  await app.waitForText("Nouvelle classe", ".modal h2");
  await fill(app, "Nom de la classe", name);
  if (level) await fill(app, "Niveau", level);
  await app.clickText("Enregistrer", ".modal button");
}

function classNames(app) {
  return app.script(`return [...document.querySelectorAll(".table-wrap tbody tr td:first-child")].map((td) => td.textContent);`);
}

test("years and classes: creation, activation, classes, closing, and what a secretary may do", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1", "directeur", null, { lastName: "Rakoto", firstName: "Hery" });
    await openModule(app, "Années scolaires");
    await app.waitForText("Aucune année scolaire", ".empty");

    // The first year becomes active and viewed.
    await createYear(app, "2025–2026", "2025-09-01", "2026-07-15");
    await toast(app, "Année scolaire créée.");
    await waitForCard(app, "2025–2026", (c) => c.badges.includes("Année active") && c.selected, "active and viewed");
    await app.waitForText("2025–2026", ".year-indicator");

    // A refused creation keeps the modal open.
    await createYear(app, "2025–2026", "2026-09-01", "2027-07-15");
    await toast(app, "Cette année scolaire existe déjà.");
    assert.equal(await app.script("return !!document.querySelector('.modal')"), true);
    await app.clickText("Annuler", ".modal button");

    // A second year: the first stays active, the second is viewed.
    await createYear(app, "2026–2027", "2026-09-01", "2027-07-15");
    await toast(app, "Année scolaire créée.");
    const viewed = await waitForCard(app, "2026–2027", (c) => c.selected, "viewed");
    assert.deepEqual(viewed.badges, ["En consultation", "Ouverte"]);
    assert.deepEqual(viewed.buttons, ["Activer", "Clôturer", "Supprimer"]);
    const first = await yearCard(app, "2025–2026");
    assert.deepEqual(first.badges, ["Année active", "Ouverte"]);
    assert.deepEqual(first.buttons, ["Afficher l’année active", "Clôturer", "Supprimer"]);
    assert.deepEqual(rows(app, "SELECT label FROM academic_years WHERE is_active = 1"), [{ label: "2025–2026" }]);
    await shot(app, "build/e2e-shots/years-second-viewed.png");

    // Activating the second year.
    await clickInCard(app, "2026–2027", "Activer");
    await toast(app, "Année scolaire activée.");
    await waitForCard(app, "2026–2027", (c) => c.badges.includes("Année active") && c.selected, "active");
    assert.deepEqual((await yearCard(app, "2025–2026")).buttons, ["Activer", "Clôturer", "Supprimer"]);
    assert.deepEqual(rows(app, "SELECT label FROM academic_years WHERE is_active = 1"), [{ label: "2026–2027" }]);

    // Classes of the active year; a duplicate name is refused, another letter case is not.
    await openModule(app, "Classes & Prof & Matière");
    await app.waitForText("Organisation des classes · 2026–2027", ".page-header");
    await createClass(app, "6e A", "Collège");
    await toast(app, "Classe ajoutée.");
    await createClass(app, "6e a");
    await toast(app, "Classe ajoutée.");
    await createClass(app, "6e A");
    await toast(app, "Une classe porte déjà ce nom cette année.");
    await app.clickText("Annuler", ".modal button");
    await app.waitUntil(async () => (await classNames(app)).length === 2, 10000, "two classes");
    assert.deepEqual(await classNames(app), ["6e A", "6e a"]);

    // Closing the active year: it stays viewed, read-only everywhere.
    await openModule(app, "Années scolaires");
    await clickInCard(app, "2026–2027", "Clôturer");
    await app.waitForText("Clôturer 2026–2027 ?", ".modal h2");
    await app.clickText("Clôturer l’année", ".modal button");
    await toast(app, "L’année 2026–2027 est maintenant clôturée et reste consultable.");
    const closed = await waitForCard(app, "2026–2027", (c) => c.badges.includes("Clôturée"), "closed");
    assert.deepEqual(closed.buttons, ["Supprimer"]);
    assert.ok(closed.selected);
    await app.waitForText("Aucune année active", ".year-indicator");
    const [closedRow] = rows(app, "SELECT id, status, is_active, closed_at FROM academic_years WHERE label = '2026–2027'");
    assert.equal(closedRow.status, "closed");
    assert.equal(closedRow.is_active, 0);
    assert.ok(closedRow.closed_at);

    await openModule(app, "Classes & Prof & Matière");
    await app.waitForText("Année 2026–2027 clôturée : consultation uniquement.", ".notice");
    await app.waitUntil(async () => (await classNames(app)).length === 2, 10000, "classes listed");
    assert.equal(await app.script(`return [...document.querySelectorAll(".page-actions button")].find((b) => b.textContent.includes("Nouvelle classe")).disabled`), true);
    assert.equal(await app.script(`return document.querySelectorAll(".row-actions button").length`), 0);
    assert.deepEqual(await app.invoke("classes.save", { yearId: closedRow.id, name: "5e A" }), {
      ok: false,
      error: "Cette année est clôturée et ne peut plus être modifiée.",
    });
    await shot(app, "build/e2e-shots/classes-closed-year.png");

    // A secretary: no closing, no deletion, and the commands refuse her.
    await signOut(app);
    await signUpAndIn(app, "secretaire", "motdepasse-2", "secretaire", null, { lastName: "Rasoa", firstName: "Hery" });
    await openModule(app, "Années scolaires");
    await waitForCard(app, "2025–2026", () => true, "listed");
    const texts = await app.script(`return [...document.querySelectorAll(".year-card button")].map((b) => b.textContent.trim())`);
    assert.ok(!texts.includes("Clôturer") && !texts.includes("Supprimer"), texts.join(", "));
    assert.deepEqual(texts.sort(), ["Activer", "Consulter"].sort());
    const open = rows(app, "SELECT id FROM academic_years WHERE label = '2025–2026'")[0];
    for (const name of ["years.close", "years.delete"]) {
      assert.deepEqual(await app.invoke(name, { id: open.id }), { ok: false, error: "Action réservée au directeur." }, name);
    }
    assert.deepEqual(rows(app, "SELECT label, status FROM academic_years ORDER BY id"), [
      { label: "2025–2026", status: "open" },
      { label: "2026–2027", status: "closed" },
    ]);
    await shot(app, "build/e2e-shots/years-secretary.png");
  } finally {
    await app.stop();
  }
});
