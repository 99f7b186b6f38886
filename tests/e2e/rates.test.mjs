// Contribution rates in the real window: the director edits and saves the rates (a cleared number
// is stored as 0, the date as typed), the brackets stay read-only, and a secretary neither sees the
// module nor reaches its commands. The online check is not run here: it would reach the network.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, fill, openModule, toast, signUpAndIn, signOut, shot } from "./school_steps.mjs";

const storedRates = (app) =>
  rows(
    app,
    "SELECT effective_date, cnaps_employee, cnaps_employer, ostie_employee, ostie_employer, contribution_ceiling, " +
      "family_reduction, family_reduction_limit, irsa_minimum, last_checked_at FROM payroll_rates WHERE id = 1",
  )[0];

test("contribution rates: the director edits and saves them; a secretary is kept out", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    await openModule(app, "Taux sociaux & fiscaux");
    await app.waitForText("Taux applicables depuis le 01/03/2026", ".card");
    const brackets = await app.script("return [...document.querySelectorAll('.bracket-list > *')].map((b) => b.textContent)");
    assert.equal(brackets.length, 6);
    assert.equal(brackets[5], "4.000.000 Ar — et plus25 %");
    assert.equal(await app.script("return document.querySelectorAll('.bracket-list input').length"), 0);

    await fill(app, "Date d’effet", "2027-01-01", ".page");
    await fill(app, "Plafond de cotisation (Ar)", "2101440", ".page");
    await fill(app, "OSTIE salarié (%)", "1.5", ".page");
    await fill(app, "Minimum IRSA", "", ".page");
    await app.clickText("Enregistrer les taux saisis manuellement", ".page button");
    await toast(app, "Taux enregistrés.");
    await app.waitForText("Taux applicables depuis le 01/01/2027", ".card");
    assert.deepEqual(storedRates(app), {
      effective_date: "2027-01-01",
      cnaps_employee: 1.0,
      cnaps_employer: 13.0,
      ostie_employee: 1.5,
      ostie_employer: 5.0,
      contribution_ceiling: 2101440.0,
      family_reduction: 2000.0,
      family_reduction_limit: 6,
      irsa_minimum: 0.0,
      last_checked_at: null,
    });
    // The reloaded form shows what is stored.
    assert.equal(await app.script("return [...document.querySelectorAll('.page input')].map((i) => i.value).join('|')"),
      "2027-01-01|2101440|1|13|1.5|5|2000|6|0");
    await shot(app, "build/e2e-shots/rates.png");

    // A value the form refuses never reaches the database, whatever the page sends.
    const refused = await app.invoke("rates.save", {
      effective_date: "2027-01-01", cnaps_employee: "-1", cnaps_employer: "13", ostie_employee: "1.5", ostie_employer: "5",
      contribution_ceiling: "2101440", family_reduction: "2000", family_reduction_limit: "6", irsa_minimum: "0",
    });
    assert.deepEqual(refused, { ok: false, error: "« CNaPS salarié (%) » ne peut pas être négatif." });
    assert.equal(storedRates(app).cnaps_employee, 1.0);

    await signOut(app);
    await signUpAndIn(app, "secretaire", "motdepasse-2", "secretaire");
    const modules = await app.script("return [...document.querySelectorAll('.sidebar nav button')].map((b) => b.textContent)");
    assert.ok(modules.length > 0);
    assert.ok(!modules.some((label) => label.includes("Taux sociaux")), modules.join(", "));
    assert.deepEqual(await app.invoke("rates.get"), { ok: false, error: "Action réservée au directeur." });
    assert.deepEqual(await app.invoke("rates.check"), { ok: false, error: "Action réservée au directeur." });
  } finally {
    await app.stop();
  }
});
