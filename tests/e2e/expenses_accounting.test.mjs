// Expenses and accounting in the real window: two expenses recorded from the form, one deleted,
// then the period's figures of the accounting tab and its PDF report saved through the save
// dialog and read back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, sql, fill, openModule, openTab, toast, modalGone, signUpAndIn, createYear, ELEMENT, shot } from "./school_steps.mjs";

const expenseRows = (app) =>
  app.script(
    `return [...document.querySelectorAll(".expenses-card tbody tr")].map((r) => [...r.cells].slice(0, 5).map((c) => c.textContent))`,
  );
const tile = (app, label) =>
  app.script(
    `return [...document.querySelectorAll(".stat-card")].find((c) => c.querySelector("span").textContent === arguments[0])
       ?.querySelector("strong").textContent ?? null`,
    [label],
  );

async function addExpense(app, values) {
  await app.clickText("Nouvelle dépense", ".page-actions button");
  await app.waitForText("Nouvelle dépense", ".modal h2");
  for (const [label, value] of Object.entries(values)) await fill(app, label, value);
  await app.clickText("Enregistrer", ".modal button");
  await toast(app, "Dépense enregistrée avec succès.");
  await modalGone(app);
}

test("expenses and accounting: record, delete, period figures and the PDF report", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-31", ["6e A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes WHERE name = '6e A'");
    const enrolled = await app.invoke("students.enrol", {
      yearId: year, mode: "new", registration_number: "M-1", last_name: "Rakoto", first_name: "Hery",
      class_id: classId, enrollment_date: "2025-09-02",
    });
    assert.ok(enrolled.ok, enrolled.error);
    const [{ id: enrollment }] = rows(app, "SELECT id FROM enrollments");
    // One receipt of two lines, and two pays, one without a saving time.
    sql(app, `INSERT INTO payments (academic_year_id,enrollment_id,class_id,batch_id,receipt_number,payment_date,amount)
              VALUES (${year},${enrollment},${classId},'b-1','REC-20250915-000001','2025-09-15',30000),
                     (${year},${enrollment},${classId},'b-1','REC-20250915-000001','2025-09-15',20000)`);
    sql(app, "INSERT INTO teachers (employee_number,last_name,first_name) VALUES ('P-1','Rasoa','Lala')");
    sql(app, `INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,employer_cost,paid_at)
              VALUES (${year},1,'2025-10',300000,300000,300000,300000,'2025-10-31 09:00:00'),
                     (${year},1,'2026-02',200000,200000,200000,200000,NULL)`);

    await openModule(app, "Paiements");
    await openTab(app, "Dépenses diverses");
    await app.waitForText("Aucune dépense", ".empty");
    await addExpense(app, { Date: "2025-10-03", Catégorie: "Fournitures", Description: "Ramettes de papier", "Montant (Ar)": "60000", Référence: " F-12 " });
    await addExpense(app, { Date: "2025-11-20", Description: "Réparation du portail", "Montant (Ar)": "15000" });
    await app.waitUntil(async () => (await expenseRows(app)).length === 2, 10000, "two expenses");
    assert.deepEqual(await expenseRows(app), [
      ["20/11/2025", "Fonctionnement", "Réparation du portail", "—", "15.000 Ar"],
      ["03/10/2025", "Fournitures", "Ramettes de papier", "F-12", "60.000 Ar"],
    ]);
    assert.equal(await tile(app, "Dépenses affichées"), "75.000 Ar");
    await shot(app, "build/e2e-shots/expenses.png");

    const button = await app.script(`return document.querySelector(".expenses-card tbody tr button[aria-label='Supprimer']")`);
    await app.click(button[ELEMENT]);
    await toast(app, "Dépense supprimée.");
    await app.waitUntil(async () => (await expenseRows(app)).length === 1, 10000, "one expense left");
    assert.deepEqual(rows(app, "SELECT description,amount,reference,category FROM expenses"), [
      { description: "Ramettes de papier", amount: 60000, reference: "F-12", category: "Fournitures" },
    ]);

    // The accounting tab: the whole year, then from October on.
    await openTab(app, "Comptabilité générale");
    await app.waitUntil(async () => (await tile(app, "Recettes")) === "50.000 Ar", 10000, "receipts");
    assert.equal(await tile(app, "Dépenses"), "60.000 Ar");
    assert.equal(await tile(app, "Salaires"), "500.000 Ar");
    assert.equal(await tile(app, "Solde"), "-510.000 Ar");
    await fill(app, "Du", "2025-10-01", ".card");
    await app.waitUntil(async () => (await tile(app, "Recettes")) === "0 Ar", 10000, "period from October");
    assert.equal(await tile(app, "Solde"), "-560.000 Ar");
    await shot(app, "build/e2e-shots/accounting.png");

    const pdf = join(app.dataHome, "comptabilite.pdf");
    app.dialogScript([pdf]);
    await app.clickText("Générer le PDF comptable", ".page-actions button");
    await toast(app, "Comptabilité générale PDF générée.");
    assert.match(app.dialogLog()[0], /\tComptabilite_2025-10-01_2026-07-31_2025_2026\.pdf$/);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
    assert.match(text, /COMPTABILITÉ GÉNÉRALE/);
    assert.match(text, /2025-10-01 au 2026-07-31 · 2025–2026/);
    assert.match(text, /Aucune écriture/);
    assert.match(text, /2025-10-03 +F-12 +Ramettes de papier +- 60\.000 Ar/);
    assert.match(text, /2026-02-01 +2026-02 +Rasoa Lala +- 200\.000 Ar/);
    assert.doesNotMatch(text, /Rakoto Hery/);
  } finally {
    await app.stop();
  }
});
