// Payments in the real window: two monthly fee types created from the screen, then one receipt
// paying both fees for two months, seen in the receipts list and in the database.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, fill, openModule, toast, modalGone, signUpAndIn, createYear, ELEMENT, shot } from "./school_steps.mjs";

async function createFeeType(app, classId, name, amount) {
  await app.clickText("Types de frais", ".page-actions button");
  await app.waitForText("Nouveau type de frais", ".modal h2");
  await fill(app, "Classe", String(classId));
  await fill(app, "Libellé", name);
  await fill(app, "Montant indicatif (Ar)", String(amount));
  await fill(app, "Fréquence", "mensuel");
  await app.clickText("Créer pour cette classe", ".modal button");
  await toast(app, "Type de frais créé pour la classe.");
  await modalGone(app);
}

// The month button of a monthly fee's card in the payment form.
async function clickMonth(app, fee, month) {
  const button = await app.waitUntil(
    () =>
      app.script(
        `const card = [...document.querySelectorAll(".modal .payment-fee-card")]
           .find((c) => c.querySelector("strong")?.textContent === arguments[0]);
         return card ? [...card.querySelectorAll(".month-payment-grid button")]
           .find((b) => b.textContent.startsWith(arguments[1])) ?? null : null;`,
        [fee, month],
      ),
    10000,
    `${fee} ${month}`,
  );
  await app.click(button[ELEMENT]);
}

const receiptRows = (app) =>
  app.script(
    `return [...document.querySelectorAll(".receipts-table tbody tr")].map((r) => [...r.cells].map((c) => c.textContent))`,
  );

test("payments: one receipt for two fees over two months, listed with its total", async () => {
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

    await openModule(app, "Paiements");
    await app.waitForText("Paiements frais de scolarités", ".page-header h1");
    await app.waitForText("Aucun paiement", ".empty");
    await createFeeType(app, classId, "Écolage", 30000);
    await createFeeType(app, classId, "Cantine", 10000);
    await app.waitUntil(
      () => app.script("return document.querySelectorAll('.fee-catalog-card').length === 2"),
      10000,
      "two fee cards",
    );

    await app.clickText("Nouveau paiement", ".page-actions button");
    await app.waitForText("Enregistrer un paiement", ".modal h2");
    await fill(app, "Classe", String(classId));
    await fill(app, "Élève", String(enrolled.value.enrollment_id));
    await fill(app, "Date du paiement", "2025-10-03");
    for (const fee of ["Écolage", "Cantine"]) {
      await clickMonth(app, fee, "Septembre 2025");
      await clickMonth(app, fee, "Octobre 2025");
    }
    await app.waitForText("80.000 Ar", ".modal .payment-total strong");
    await fill(app, "Référence", " GUICHET-1 ");
    await app.script("const body = document.querySelector('.modal-body'); body.scrollTop = body.scrollHeight; return true;");
    await shot(app, "build/e2e-shots/payments-form.png");
    await app.clickText("Enregistrer le paiement", ".modal button");
    await toast(app, "Paiement enregistré · REC-20251003-");
    await app.waitForText("Paiement enregistré", ".modal h2");
    await app.waitForText("L’encaissement est enregistré.", ".modal");
    await app.waitUntil(
      () => app.script("return document.querySelectorAll('.modal .receipt-lines tbody tr').length === 4"),
      10000,
      "the receipt's four lines",
    );

    const stored = rows(app, "SELECT batch_id, receipt_number, fee_type_id, period_month, amount, reference FROM payments ORDER BY id");
    assert.equal(stored.length, 4);
    assert.equal(new Set(stored.map((r) => r.batch_id)).size, 1);
    assert.match(stored[0].batch_id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(new Set(stored.map((r) => r.receipt_number)).size, 1);
    assert.match(stored[0].receipt_number, /^REC-20251003-\d{6}$/);
    assert.deepEqual(stored.map((r) => [r.period_month, r.amount, r.reference]), [
      ["2025-09", 30000, "GUICHET-1"],
      ["2025-10", 30000, "GUICHET-1"],
      ["2025-09", 10000, "GUICHET-1"],
      ["2025-10", 10000, "GUICHET-1"],
    ]);

    await app.clickText("Fermer", ".modal .form-actions button");
    await modalGone(app);
    await app.waitUntil(async () => (await receiptRows(app)).length === 1, 10000, "one receipt listed");
    assert.deepEqual(await receiptRows(app), [
      [
        stored[0].receipt_number,
        "03/10/2025",
        "Rakoto Hery",
        "6e A",
        "Cantine · octobre 2025 · Cantine · septembre 2025 · Écolage · octobre 2025 · Écolage · septembre 2025GUICHET-1",
        "Espèces",
        "80.000 Ar",
      ],
    ]);
    assert.deepEqual(
      await app.script("return [...document.querySelectorAll('.stat-card strong')].map((s) => s.textContent)"),
      ["80.000 Ar", "1"],
    );
    await shot(app, "build/e2e-shots/payments-list.png");
    // The receipt was read alone after the save: the year's list read again shows the same.
    const merged = await receiptRows(app);
    await openModule(app, "Tableau de bord");
    await openModule(app, "Paiements");
    await app.waitUntil(async () => (await receiptRows(app)).length === 1, 10000, "the receipt listed again");
    assert.deepEqual(await receiptRows(app), merged);

    // The months just paid are shown as paid in the next payment form.
    await app.clickText("Nouveau paiement", ".page-actions button");
    await fill(app, "Classe", String(classId));
    await fill(app, "Élève", String(enrolled.value.enrollment_id));
    await app.waitForText("Déjà payé", ".modal .month-payment-grid");
    const paid = await app.script(
      `return [...document.querySelectorAll(".modal .month-payment-grid button:disabled")].map((b) => b.textContent)`,
    );
    assert.deepEqual(paid, ["Septembre 2025Déjà payé", "Octobre 2025Déjà payé", "Septembre 2025Déjà payé", "Octobre 2025Déjà payé"]);
  } finally {
    await app.stop();
  }
});
