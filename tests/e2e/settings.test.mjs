// School settings in the real window: a director renames the school and picks a background colour,
// adds a rule section (which stores the unsaved name too), saves, deletes the section after the web
// view's prompt, backs up through the save dialog into an SQLite file that holds those changes, and
// cancels a restore at its file dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { rows, fill, openModule, toast, modalGone, signUpAndIn, answerPrompt } from "./school_steps.mjs";

const appBackground = (app) =>
  app.script("return getComputedStyle(document.documentElement).getPropertyValue('--app-bg').trim()");

// Answers the web view's blocking yes/no prompt once it shows; returns its text.
const buttonEnabled = (app, label) =>
  app.script(
    "const b = [...document.querySelectorAll('.backup-actions button')].find((e) => e.textContent.includes(arguments[0])); return !!b && !b.disabled;",
    [label],
  );

test("settings: identity and colour, a rule section, a backup file, a confirmed deletion and a cancelled restore", async () => {
  const app = await startApp();
  const backup = join(mkdtempSync(join(tmpdir(), "tavelune-backup-")), "sous-dossier", "sauvegarde.db");
  try {
    await signUpAndIn(app, "directeur", "motdepasse-1");
    await openModule(app, "Paramètres de l’école");
    await app.waitForText("Identité de l’établissement", ".card h2");
    assert.equal(await appBackground(app), "#eef7f5");

    // The name is typed but not saved yet; the swatch changes the workspace at once.
    await fill(app, "Nom officiel", "Lycée Tavelune", ".page");
    await fill(app, "Devise de l’école", "  Ar ", ".page");
    await app.clickText("", '.color-presets button[title="#f2eefb"]');
    assert.equal(await appBackground(app), "#f2eefb");

    // A section change stores the form as shown: the new name is in the row before any save.
    await app.clickText("Retards", ".discipline-presets button");
    await app.waitForText("Nouvelle section de discipline", ".modal h2");
    await fill(app, "Règles de cette section", "  Trois retards valent un avertissement. ");
    await app.clickText("Enregistrer la section", ".modal button");
    await toast(app, "Section de discipline créée.");
    await modalGone(app);
    await app.waitForText("Trois retards valent un avertissement.", ".discipline-section-grid");
    assert.deepEqual(rows(app, "SELECT name, currency FROM school_settings"), [{ name: "Lycée Tavelune", currency: "Ar" }]);
    assert.deepEqual(rows(app, "SELECT title, content, sort_order FROM school_discipline_sections"), [
      { title: "Retards", content: "Trois retards valent un avertissement.", sort_order: 0 },
    ]);

    await app.clickText("Enregistrer la couleur", "button");
    await toast(app, "Informations de l’établissement enregistrées.");
    assert.deepEqual(rows(app, "SELECT background_color FROM school_settings"), [{ background_color: "#f2eefb" }]);
    assert.equal(await appBackground(app), "#f2eefb");

    // Deleting asks first; a "no" keeps the section.
    const removeButton = async () => (await app.findAll(".discipline-section-grid button[title=Supprimer]"))[0];
    await app.click(await removeButton());
    assert.equal(await answerPrompt(app, false), "Supprimer la section « Retards » ?");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM school_discipline_sections")[0].n, 1);
    await app.click(await removeButton());
    await answerPrompt(app, true);
    await toast(app, "Section de discipline supprimée.");
    await app.waitForText("Aucune section de discipline", ".empty");
    assert.equal(rows(app, "SELECT COUNT(*) AS n FROM school_discipline_sections")[0].n, 0);

    // The backup goes where the save dialog says, into a folder that does not exist yet. From here
    // on the live database is read through the program only, until it has closed.
    app.dialogScript([backup]);
    await app.clickText("Créer une sauvegarde", ".backup-actions button");
    await toast(app, "Sauvegarde complète créée avec succès.");
    assert.equal(readFileSync(backup).subarray(0, 16).toString("latin1"), "SQLite format 3\0");
    const saved = execFileSync(
      "sqlite3",
      [backup, "SELECT name || '|' || background_color FROM school_settings; SELECT COUNT(*) FROM school_discipline_sections;"],
      { encoding: "utf8" },
    );
    assert.equal(saved, "Lycée Tavelune|#f2eefb\n0\n");
    await app.waitUntil(() => buttonEnabled(app, "Créer une sauvegarde"), 10000, "backup button back");

    // A restore confirmed but cancelled at its file dialog changes nothing and gives the buttons back.
    app.dialogScript([""]);
    await app.clickText("Restaurer une sauvegarde", ".backup-actions button");
    assert.match(await answerPrompt(app, true), /^Restaurer cette sauvegarde \?/);
    await app.waitUntil(() => buttonEnabled(app, "Restaurer une sauvegarde"), 10000, "restore button back");
    assert.equal(app.dialogLog().length, 2);
    const settings = await app.invoke("settings.get");
    assert.equal(settings.value[0].name, "Lycée Tavelune");

    assert.equal(await app.closeWindow(), 0);
    assert.deepEqual(rows(app, "SELECT name, background_color FROM school_settings"), [
      { name: "Lycée Tavelune", background_color: "#f2eefb" },
    ]);
  } finally {
    await app.stop();
  }
});
