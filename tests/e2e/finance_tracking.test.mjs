// Finance tracking in the real window: the director's tiles, monthly movements and pupils' dues
// for a chosen period, then a secretary's view, which C++ answers without any spending figure.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, sql, fill, openModule, signUpAndIn, createYear, signOut, shot } from "./school_steps.mjs";

const tiles = (app) =>
  app.script(
    `return [...document.querySelectorAll(".stat-card")].map((t) => t.querySelector("span").textContent + " = " + t.querySelector("strong").textContent);`,
  );
const tableRows = (app, table) =>
  app.script(
    `return [...document.querySelectorAll(arguments[0] + " tbody tr")].map((r) => [...r.cells].map((c) => c.textContent));`,
    [table],
  );

async function waitForTiles(app, expected, what) {
  await app.waitUntil(async () => JSON.stringify(await tiles(app)) === JSON.stringify(expected), 10000, what);
}

async function openTracking(app) {
  await openModule(app, "Paiements");
  await app.waitForText("Paiements frais de scolarités", ".page-header h1");
  await app.clickText("Suivi financier", ".payments-tabs button");
  await app.waitForText("Suivi financier", ".page-header h1");
}

test("finance tracking: period figures, monthly movements and dues; a secretary sees no spending", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-06-30", ["6e A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes WHERE name = '6e A'");
    const enrolments = [];
    for (const [number, last, first] of [["M-1", "Rakoto", "Hery"], ["M-2", "Rasoa", "Lova"]]) {
      const enrolled = await app.invoke("students.enrol", {
        yearId: year, mode: "new", registration_number: number, last_name: last, first_name: first,
        class_id: classId, enrollment_date: "2025-09-02",
      });
      assert.ok(enrolled.ok, enrolled.error);
      enrolments.push(enrolled.value.enrollment_id);
    }
    const fee = await app.invoke("payments.createFeeType", {
      yearId: year, classId, name: "Écolage", amount: 20000, frequency: "mensuel",
    });
    assert.ok(fee.ok, fee.error);
    const paid = await app.invoke("payments.record", {
      yearId: year, classId, enrollmentId: enrolments[0], paymentDate: "2025-10-03", method: "Espèces",
      lines: [
        { key: "fee-" + fee.value.id, periodMonth: "2025-09", amount: 20000 },
        { key: "fee-" + fee.value.id, periodMonth: "2025-10", amount: 20000 },
      ],
    });
    assert.ok(paid.ok, paid.error);
    sql(app, `INSERT INTO expenses (academic_year_id, expense_date, category, description, amount) VALUES (${year}, '2025-10-15', 'Fournitures', 'Craies', 15000)`);
    sql(app, "INSERT INTO teachers (employee_number, last_name) VALUES ('T-1', 'Randria')");
    sql(app, `INSERT INTO payrolls (academic_year_id, teacher_id, pay_month, base_salary, gross_salary, net_salary, employer_cost, paid_at)
              VALUES (${year}, 1, '2025-10', 60000, 60000, 50000, 70000, '2025-11-05 09:00:00')`);

    // The whole year: 10 months of 20 000 Ar for two pupils, 40 000 Ar paid.
    await openTracking(app);
    await waitForTiles(app, [
      "Encaissements de la période = 40.000 Ar",
      "Reste annuel estimé = 360.000 Ar",
      "Dépenses + salaires = 65.000 Ar",
      "Solde de la période = -25.000 Ar",
    ], "the director's tiles");
    assert.deepEqual(await tableRows(app, ".fee-tracking-table"), [
      ["ÉcolageFrais scolaire · 6e A", "400.000 Ar", "40.000 Ar", "360.000 Ar"],
    ]);
    assert.deepEqual(await tableRows(app, ".month-tracking-table"), [
      ["octobre 2025", "40.000 Ar", "15.000 Ar", "25.000 Ar"],
      ["novembre 2025", "0 Ar", "50.000 Ar", "-50.000 Ar"],
    ]);
    assert.deepEqual(await tableRows(app, ".pupil-dues-table"), [
      ["Rasoa Lova", "6e A", "200.000 Ar", "0 Ar", "200.000 Ar", "À suivre"],
      ["Rakoto Hery", "6e A", "200.000 Ar", "40.000 Ar", "160.000 Ar", "À suivre"],
    ]);
    await shot(app, "build/e2e-shots/finance-tracking-director.png");

    // November only: the payroll saved in November, no income; the dues do not move.
    await fill(app, "Du", "2025-11-01", ".financial-filters");
    await waitForTiles(app, [
      "Encaissements de la période = 0 Ar",
      "Reste annuel estimé = 360.000 Ar",
      "Dépenses + salaires = 50.000 Ar",
      "Solde de la période = -50.000 Ar",
    ], "November's tiles");

    // "Du" after "Au": the warning, nothing in the period; "Toute l’année" puts the year back.
    await fill(app, "Du", "2026-07-01", ".financial-filters");
    await app.waitForText("La date de début est après la date de fin. Corrigez l’une des deux dates.", ".notice.warning");
    await app.waitForText("Aucun mouvement", ".financial-grids .empty");
    await app.clickText("Toute l’année", ".financial-filters button");
    await waitForTiles(app, [
      "Encaissements de la période = 40.000 Ar",
      "Reste annuel estimé = 360.000 Ar",
      "Dépenses + salaires = 65.000 Ar",
      "Solde de la période = -25.000 Ar",
    ], "the whole year again");
    assert.equal(await app.script("return document.querySelector('.notice.warning')"), null);

    // A secretary: income, target and recovery; the monthly table has income only.
    await signOut(app);
    await signUpAndIn(app, "secretaire", "motdepasse-2", "secretaire");
    await openTracking(app);
    await waitForTiles(app, [
      "Encaissements de la période = 40.000 Ar",
      "Reste annuel estimé = 360.000 Ar",
      "Objectif annuel estimé = 400.000 Ar",
      "Recouvrement annuel = 10.0 %",
    ], "the secretary's tiles");
    assert.deepEqual(await tableRows(app, ".month-tracking-table"), [["octobre 2025", "40.000 Ar"]]);
    const answer = await app.invoke("financeTracking.summary", { yearId: year, from: "", to: "" });
    assert.ok(answer.ok, answer.error);
    for (const key of ["expenses", "salaries", "spending", "balance"]) assert.equal(key in answer.value[0], false, key);
    assert.deepEqual(answer.value[0].months, [{ month: "2025-10", label: "octobre 2025", income: 40000 }]);
    await shot(app, "build/e2e-shots/finance-tracking-secretary.png");
  } finally {
    await app.stop();
  }
});
