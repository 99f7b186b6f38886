// Certificates in the real window: the seeded template shows first, a DOCX template is imported
// through the file chooser and completed with a placeholder, saved, issued as a PDF for a pupil
// through the save dialog, then deleted after the web view's prompt.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateRawSync } from "node:zlib";
import { startApp } from "./harness.mjs";
import { sql, rows, fill, openModule, toast, signUpAndIn, createYear, answerPrompt, shot } from "./school_steps.mjs";

// A ZIP archive of deflated entries, as a word processor writes a DOCX.
function zipArchive(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const data = Buffer.from(text, "utf8");
    const packed = deflateRawSync(data);
    const fields = (header) => {
      header.writeUInt16LE(0x0800, 6); // UTF-8 names
      header.writeUInt16LE(8, 8); // deflated
      header.writeUInt16LE(0x21, 12); // 1 January 1980
      header.writeUInt32LE(crc32(data), 14);
      header.writeUInt32LE(packed.length, 18);
      header.writeUInt32LE(data.length, 22);
      header.writeUInt16LE(nameBytes.length, 26);
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    fields(local);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    fields(central.subarray(2));
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const paragraph = (text) => `<w:p><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;

function docx(bodyXml) {
  return zipArchive([
    ["[Content_Types].xml", "<Types/>"],
    ["word/document.xml", `<?xml version="1.0"?><w:document><w:body>${bodyXml}</w:body></w:document>`],
  ]);
}

// The workspace is drawn again while its lists reload after a write: wait for the field to be back.
const formValue = async (app, name) =>
  (
    await app.waitUntil(
      () =>
        app.script(
          `const field = document.querySelector(".certificate-workspace [name=" + arguments[0] + "]");
           return field ? { value: field.value } : null;`,
          [name],
        ),
      10000,
      `field ${name}`,
    )
  ).value;

test("certificates: importing a DOCX template, saving it, issuing a PDF and deleting it", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["6e A"]);
    sql(
      app,
      `UPDATE school_settings SET name='École Les Flamboyants', address='Antsirabe', director_name='Mme Rasoa' WHERE id=1;
       UPDATE classes SET room='Salle 3';
       INSERT INTO students (registration_number, last_name, first_name, birth_date, birth_place)
         VALUES ('MAT-014','Rakoto','Aina','2014-03-01','Antsirabe');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
         SELECT ${yearId}, s.id, c.id, '2025-09-08' FROM students s, classes c;`,
    );
    const [{ id: enrollmentId }] = rows(app, "SELECT id FROM enrollments");

    await openModule(app, "Délivrance certificat");
    await app.waitForText("Modèles acceptés :", ".notice.info");
    await app.waitUntil(async () => (await formValue(app, "name")) === "Certificat de scolarité", 10000, "the seed");

    // A new template from a DOCX whose placeholder is split over two runs, chosen in the file chooser.
    await app.clickText("Nouveau", ".form-actions button");
    const file = join(app.dataHome, "Attestation.finale.docx");
    writeFileSync(
      file,
      docx(
        `<w:p><w:r><w:t>Nous attestons que {{NOM_</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>ELEVE}}, matricule {{MATRICULE}},</w:t></w:r></w:p>` +
          paragraph("suit les cours de la classe &amp; de la salle") +
          "<w:p></w:p><w:p></w:p>" +
          paragraph("Fait pour servir et valoir ce que de droit."),
      ),
    );
    const [input] = await app.findAll(".certificate-upload input[type=file]");
    await app.type(input, file);
    await toast(app, "Le texte du modèle a été importé. Vérifiez-le puis enregistrez-le.");
    assert.equal(await formValue(app, "name"), "Attestation.finale");
    assert.equal(
      await formValue(app, "body"),
      "Nous attestons que {{NOM_ELEVE}}, matricule {{MATRICULE}},\nsuit les cours de la classe & de la salle\n\nFait pour servir et valoir ce que de droit.",
    );
    await fill(app, "Titre imprimé", "Attestation de fréquentation", ".certificate-workspace");
    // The placeholder lands at the end of the body, after a blank.
    await app.clickText("{{SALLE}}", ".placeholder-list button");
    assert.match(await formValue(app, "body"), /droit\. \{\{SALLE\}\}$/);

    await app.clickText("Enregistrer le modèle", ".form-actions button");
    await toast(app, "Modèle de certificat créé.");
    assert.deepEqual(rows(app, "SELECT name, title, source_file_name FROM certificate_templates ORDER BY id"), [
      { name: "Certificat de scolarité", title: "CERTIFICAT DE SCOLARITÉ", source_file_name: "" },
      { name: "Attestation.finale", title: "Attestation de fréquentation", source_file_name: "Attestation.finale.docx" },
    ]);

    // Issued for the pupil: the filled body, the upper-case title and the automatic number.
    await fill(app, "Élève", String(enrollmentId), ".certificate-workspace");
    await fill(app, "Date de délivrance", "2026-06-30", ".certificate-workspace");
    await shot(app, "build/e2e-shots/certificates.png");
    const pdf = join(app.dataHome, "certificat.pdf");
    app.dialogScript([pdf]);
    await app.clickText("Générer le certificat PDF", ".certificate-workspace button");
    await toast(app, "Certificat généré avec succès.");
    assert.match(app.dialogLog()[0], /\tCertificat_Attestation_finale_Rakoto_Aina_2025_2026\.pdf$/);
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    assert.match(text, /École Les Flamboyants/);
    assert.match(text, /ATTESTATION DE FRÉQUENTATION/);
    assert.match(text, /N° CERT-20252026-MAT-014-20260630/);
    assert.match(text, /Matricule : MAT-014 · Classe : 6e A · Salle : Salle 3 · Année : 2025–2026/);
    assert.match(text, /Nous attestons que Rakoto Aina, matricule MAT-014,/);
    assert.match(text, /suit les cours de la classe & de la salle/);
    assert.match(text, /Fait pour servir et valoir ce que de droit\. Salle 3/);
    assert.match(text, /Fait à Antsirabe, le 30 juin 2026/);
    assert.match(text, /Mme Rasoa/);

    // Deleting asks first; "no" keeps the template.
    await app.clickText("Supprimer", ".form-actions button");
    assert.equal(await answerPrompt(app, false), "Supprimer le modèle « Attestation.finale » ?");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM certificate_templates")[0].n, 2);
    await app.clickText("Supprimer", ".form-actions button");
    await answerPrompt(app, true);
    await toast(app, "Modèle supprimé.");
    assert.equal(await formValue(app, "name"), "");
    assert.deepEqual(rows(app, "SELECT name FROM certificate_templates"), [{ name: "Certificat de scolarité" }]);

    // A file that is not a ZIP archive is refused in French and the form keeps its text.
    const broken = join(app.dataHome, "casse.docx");
    writeFileSync(broken, "ceci n’est pas un document");
    await fill(app, "Nom du modèle", "Brouillon", ".certificate-workspace");
    await app.type((await app.findAll(".certificate-upload input[type=file]"))[0], broken);
    await toast(app, "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    assert.equal(await formValue(app, "name"), "Brouillon");
  } finally {
    await app.stop();
  }
});
