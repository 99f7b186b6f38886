// The receipt document in the real window: a payment recorded through the bridge, its receipt
// printed from the payments screen on an 80 mm ticket, then on an A4 sheet from the same dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, sql, fill, openModule, toast, signUpAndIn, createYear, shot } from "./school_steps.mjs";

const pdfText = (file) => execFileSync("pdftotext", ["-enc", "UTF-8", "-layout", file, "-"], { encoding: "utf8" });
// Width and height of the first page, in mm.
const pageSize = (file) => {
  const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }));
  return [Number(width), Number(height)].map((points) => Math.round((points * 25.4) / 72));
};
const squeezed = (text) => text.replace(/\s+/g, " ");

async function invoked(app, name, args) {
  const answer = await app.invoke(name, args);
  if (!answer.ok) throw new Error(name + ": " + answer.error);
  return answer.value;
}

test("receipt: a recorded payment printed on a ticket, then on an A4 sheet", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2025–2026", "2025-09-01", "2026-07-31", ["6e A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes WHERE name = '6e A'");
    const { enrollment_id: enrollmentId } = await invoked(app, "students.enrol", {
      yearId, mode: "new", registration_number: "M-1", last_name: "Rakoto", first_name: "Hery",
      class_id: classId, enrollment_date: "2025-09-02",
    });
    const { id: tuition } = await invoked(app, "payments.createFeeType", {
      yearId, classId, name: "Écolage", amount: 30000, frequency: "mensuel",
    });
    const { id: enrolmentFee } = await invoked(app, "payments.createFeeType", {
      yearId, classId, name: "Droit d'inscription", amount: 20000, frequency: "unique",
    });
    sql(app, "UPDATE school_settings SET name='École Les Palmiers', address='Antananarivo', nif='4001234567' WHERE id=1");
    const { batchId, receiptNumber } = await invoked(app, "payments.record", {
      yearId, classId, enrollmentId, paymentDate: "2025-10-03", method: "Mobile Money", mobileOperator: "MVola",
      reference: "MV-889", notes: "",
      lines: [
        { key: `fee-${tuition}`, periodMonth: "2025-10", amount: "30000" },
        { key: `fee-${enrolmentFee}`, periodMonth: "", amount: "20000" },
      ],
    });

    await openModule(app, "Paiements");
    await app.waitForText(receiptNumber, ".receipts-table code");
    await app.clickText("Reçu de paiement", ".page-actions button");
    await app.waitForText("Générer un reçu de paiement", ".modal h2");
    await fill(app, "Format du reçu", "thermal80");
    const ticket = join(app.dataHome, "ticket.pdf");
    const sheet = join(app.dataHome, "feuille.pdf");
    app.dialogScript([ticket, sheet]);
    await shot(app, "build/e2e-shots/receipt-dialog.png");
    await app.clickText("Générer le reçu PDF", ".modal button");
    await toast(app, "Reçu de paiement généré.");

    assert.equal(app.dialogLog()[0].split("\t")[2], `Recu_${receiptNumber}_Thermique_80mm.pdf`);
    assert.deepEqual(pageSize(ticket), [80, 102 + 2 * 9 + 4 + 4]); // two lines, the words and the legal line on one line each
    const ticketText = squeezed(pdfText(ticket));
    for (const expected of [
      "École Les Palmiers", "REÇU DE PAIEMENT", `N° ${receiptNumber}`, "Date : 03/10/2025", "Élève : Rakoto Hery",
      "Classe : 6e A", "Écolage - octobre 2025 30.000 Ar", "Droit d'inscription 20.000 Ar", "TOTAL 50.000 Ar",
      "Montant en lettres : cinquante mille Ariary", "Mode : Mobile Money · MVola", "Réf. : MV-889",
      "NIF : 4001234567", "Merci et à bientôt.",
    ]) {
      assert.ok(ticketText.includes(expected), `${expected} in ${ticketText}`);
    }

    // The dialog stays open: the same receipt once more, on an A4 sheet.
    await app.waitForText("Générer le reçu PDF", ".modal button");
    await fill(app, "Format du reçu", "a4");
    await app.clickText("Générer le reçu PDF", ".modal button");
    await app.waitUntil(async () => app.dialogLog().length === 2, 10000, "second save dialog");
    await app.waitUntil(
      async () => (await app.script("return document.querySelectorAll('.toast').length")) >= 1,
      10000,
      "toast",
    );
    assert.equal(app.dialogLog()[1].split("\t")[2], `Recu_${receiptNumber}_A4.pdf`);
    await app.waitUntil(async () => { try { return pageSize(sheet)[0] === 210; } catch { return false; } }, 10000, "the sheet");
    assert.deepEqual(pageSize(sheet), [210, 297]);
    const sheetText = squeezed(pdfText(sheet));
    assert.match(sheetText, /TOTAL PAYÉ 50\.000 Ar/);
    assert.match(sheetText, /Mode de paiement : Mobile Money · MVola · Référence : MV-889/);
    assert.ok(rows(app, `SELECT 1 FROM payments WHERE batch_id='${batchId}'`).length === 2);
  } finally {
    await app.stop();
  }
});
