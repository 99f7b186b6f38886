// The photo gallery in the real window: a staff entry is added with a photo compressed by the page,
// a pupil's card takes a new photo on the pupil's own record, and the staff entry is deleted after
// confirmation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, sql, fill, openModule, toast, modalGone, signUpAndIn, createYear, choosePicture, waitForEqual, shot } from "./school_steps.mjs";

const cardNames = (app, heading) =>
  app.script(
    `const card = [...document.querySelectorAll(".page > .card")].find((c) => c.querySelector("h2").textContent === arguments[0]);
     return [...card.querySelectorAll(".photo-card-info strong")].map((n) => n.textContent);`,
    [heading],
  );

const waitForNames = (app, heading, expected) => waitForEqual(app, () => cardNames(app, heading), expected, heading);

test("photo gallery: staff added with a photo, a pupil's photo replaced, the staff entry deleted", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-15", ["CM2"]);
    const [{ id: cm2 }] = rows(app, `SELECT id FROM classes WHERE name = 'CM2'`);
    sql(
      app,
      `INSERT INTO students (id, registration_number, last_name, first_name, gender) VALUES (1, 'ELV-1', 'Rabe', 'Ando', 'Masculin');
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date) VALUES (${year}, 1, ${cm2}, '2025-09-01');
       INSERT INTO teachers (employee_number, last_name, first_name, specialty) VALUES ('PROF-1', 'Rakoto', 'Aina', 'Mathématiques');`,
    );

    await openModule(app, "Galerie des photos");
    await waitForNames(app, "Personnel administratif et éducatif", ["Rakoto Aina"]);
    await waitForNames(app, "Élèves", ["Rabe Ando"]);
    await app.waitForText("CM2 · Masculin", ".photo-card");

    // A new staff entry with its photo.
    await app.clickText("Ajouter un personnel", ".page-actions button");
    await app.waitForText("Ajouter un personnel", ".modal h2");
    await fill(app, "Nom complet", "Randria Be");
    await fill(app, "Fonction", "Gardien");
    await fill(app, "Téléphone", "034 11 222 33");
    await choosePicture(app, { disc: "#f59e0b" });
    await app.waitFor('.modal .photo-preview img[alt="Aperçu"]');
    await app.clickText("Enregistrer", ".modal .form-actions button");
    await toast(app, "Personnel ajouté à la galerie.");
    await modalGone(app);
    await waitForNames(app, "Personnel administratif et éducatif", ["Randria Be", "Rakoto Aina"]);
    const [guard] = rows(app, "SELECT * FROM staff_members");
    assert.equal(guard.full_name, "Randria Be");
    assert.equal(guard.position, "Gardien");
    assert.equal(guard.phone, "034 11 222 33");
    assert.match(guard.photo_data, /^data:image\/jpeg;base64,\/9j\//);
    assert.ok(guard.photo_data.length < 40000, `photo of ${guard.photo_data.length} characters`);

    // The pupil's card stores the photo on the pupil record.
    await choosePicture(app, { selector: 'input[aria-label="Photo de Rabe Ando"]', disc: "#f59e0b" });
    await toast(app, "Photo enregistrée.");
    const [pupil] = rows(app, "SELECT photo_data FROM students WHERE id = 1");
    assert.match(pupil.photo_data, /^data:image\/jpeg;base64,/);
    await app.waitFor('.photo-card img[alt="Rabe Ando"]');
    await shot(app, "build/e2e-shots/photos-gallery.png");

    // Deleting the staff entry after confirmation.
    const button = await app.script(
      `const name = [...document.querySelectorAll(".photo-card-info strong")].find((n) => n.textContent === "Randria Be");
       return name.closest(".photo-card").querySelector('button[aria-label="Supprimer"]');`,
    );
    await app.click(Object.values(button)[0]);
    await app.waitForText("Supprimer Randria Be ?", ".modal h2");
    await app.clickText("Supprimer", ".modal .form-actions button");
    await toast(app, "Fiche du personnel supprimée.");
    await waitForNames(app, "Personnel administratif et éducatif", ["Rakoto Aina"]);
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM staff_members")[0].n, 0);
  } finally {
    await app.stop();
  }
});
