// Payroll in the real window: a teacher's pay computed live from the stored rates with an extra
// earning and an extra deduction, saved into the month's register, and its payslip saved through
// the save dialog and read back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, sql, field, fill, setValue, openModule, openTab, toast, modalGone, signUpAndIn, createYear, ELEMENT, ref, shot } from "./school_steps.mjs";

const previewCell = (app, label) =>
  app.script(
    `return [...document.querySelectorAll(".modal .payroll-preview > div")]
       .find((cell) => cell.querySelector("span").textContent === arguments[0])?.querySelector("strong").textContent ?? null`,
    [label],
  );

async function addLine(app, cardTitle, placeholder, label, amount) {
  await app.script(
    `const card = [...document.querySelectorAll(".modal .card")].find((c) => c.querySelector("h2")?.textContent === arguments[0]);
     card.querySelector(".card-actions button").click(); return true;`,
    [cardTitle],
  );
  const labelInput = await app.waitUntil(
    () => app.script(`return [...document.querySelectorAll('.modal input[placeholder="${placeholder}"]')].find((i) => i.value === "") ?? null`),
    10000,
    "new line",
  );
  await setValue(app, labelInput[ELEMENT], label);
  const amountInput = await app.script(
    `return arguments[0].parentElement.querySelector('input[type=number]')`,
    [labelInput],
  );
  await setValue(app, amountInput[ELEMENT], amount);
}

test("payroll: a pay computed, saved, listed and its payslip printed", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-31", ["6e A"]);
    sql(app, `INSERT INTO teachers (employee_number, last_name, first_name, specialty, base_salary, dependents)
              VALUES ('PROF-001', 'Rakoto', 'Hery', 'Mathématiques', 1000000, 2)`);
    const [{ id: teacher }] = rows(app, "SELECT id FROM teachers WHERE employee_number = 'PROF-001'");

    await openModule(app, "Paiements");
    await openTab(app, "Paiement des personnels");
    await app.waitForText("Paie des personnels", ".page-header h1");
    await app.waitForText("Aucune paie enregistrée", ".empty");

    await app.clickText("Calculer une paie", ".page-actions button");
    await app.waitForText("Calculer la paie", ".modal h2");
    const month = await field(app, "Mois", ".modal");
    assert.match(await app.script("return arguments[0].value", [ref(month)]), /^\d{4}-\d\d$/);
    await fill(app, "Professeur", String(teacher));
    await fill(app, "Mois", "2026-03");
    await app.waitUntil(async () => (await previewCell(app, "Net à payer")) === "880.500 Ar", 10000, "preview of the base salary");
    assert.equal(await previewCell(app, "IRSA"), "- 99.500 Ar");

    await fill(app, "Primes", "50000");
    await addLine(app, "Autres primes ou avantages", "Libellé : prime de transport…", "Transport", "20000");
    await addLine(app, "Autres déductions", "Libellé : avance, retenue…", "Avance", "30000");
    await app.waitUntil(async () => (await previewCell(app, "Net à payer")) === "905.380 Ar", 10000, "preview with the lines");
    assert.equal(await previewCell(app, "Salaire brut"), "1.070.000 Ar");
    assert.equal(await previewCell(app, "CNaPS salarié"), "- 10.700 Ar");
    assert.equal(await previewCell(app, "IRSA"), "- 113.220 Ar");
    assert.equal(await previewCell(app, "Autres déductions"), "- 30.000 Ar");
    await shot(app, "build/e2e-shots/payroll-form.png");

    await app.clickText("Enregistrer la paie", ".modal button");
    await toast(app, "Paie calculée, enregistrée et ajoutée à la liste.");
    await modalGone(app);
    await app.waitForText("mars 2026", ".payroll-month-folders h2");
    assert.deepEqual(
      await app.script(`return [...document.querySelectorAll(".payroll-month-folders tbody td")].map((td) => td.textContent)`),
      ["Rakoto Hery", "1.070.000 Ar", "10.700 Ar", "10.700 Ar", "113.220 Ar", "30.000 Ar", "905.380 Ar", "PDF"],
    );
    const [saved] = rows(app, `SELECT * FROM payrolls WHERE academic_year_id = ${year}`);
    assert.equal(saved.net_salary, 905380);
    assert.equal(saved.other_earnings_json, '[{"label":"Transport","amount":20000}]');
    await shot(app, "build/e2e-shots/payroll-register.png");

    const pdf = join(app.dataHome, "bulletin.pdf");
    app.dialogScript([pdf]);
    await app.clickText("PDF", ".payroll-month-folders button");
    await toast(app, "Bulletin de paiement du personnel généré.");
    assert.match(app.dialogLog()[0], /\tBulletin_paie_Rakoto_Hery_2026-03\.pdf$/);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
    assert.match(text, /BULLETIN DE PAIE/);
    assert.match(text, /Mois mars 2026 · Année scolaire 2025–2026/);
    assert.match(text, /Matricule : PROF-001 · Fonction : Mathématiques/);
    assert.match(text, /TOTAUX +1\.070\.000 Ar +164\.620 Ar +905\.380 Ar/);
    assert.match(text, /neuf cent cinq mille trois cent quatre-vingts Ariary/);
  } finally {
    await app.stop();
  }
});
