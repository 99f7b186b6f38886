// French on a machine whose only locale is C.UTF-8: the web view's own field checks, its default
// date and month formats; the frame at the window's smallest width and at its default width with
// long labels (top-bar boxes never overlap, long texts end in an ellipsis with a tooltip, tables stay
// inside their cards, tiles show amounts whole); and the rates check, which runs once at a time.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { fill, modalGone, openModule, rows, signUpAndIn, sql, toast } from "./school_steps.mjs";

const cLocale = { LANG: "C.UTF-8", LC_ALL: undefined, LC_MESSAGES: undefined, LANGUAGE: undefined };

const activeLabel = "Année scolaire 2025-2026 (premier cycle et second cycle)";
const closedLabel = "Année scolaire 2024-2025 (premier cycle et second cycle)";

// The selects under `scope` whose chosen text does not fit beside their arrow (a select cuts it
// without an ellipsis, so the end of a question would hide under the arrow).
function cutSelects(app, scope) {
  return app.script(
    `const ruler = document.createElement("canvas").getContext("2d");
     return [...document.querySelectorAll(arguments[0] + " select")].flatMap((select) => {
       const style = getComputedStyle(select);
       ruler.font = style.font;
       const text = select.selectedOptions[0]?.textContent ?? "";
       const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
       const arrow = select.parentElement.querySelector("svg")?.getBoundingClientRect();
       const textEnd = select.getBoundingClientRect().left + select.clientLeft + parseFloat(style.paddingLeft) + ruler.measureText(text).width;
       return ruler.measureText(text).width > room || (arrow && textEnd > arrow.left) ? [select.name + ": " + text] : [];
     });`,
    [scope],
  );
}

function signUpWithLongName(app) {
  const profile = { lastName: "Randrianarivelo-Rakotomalala", firstName: "Jean-Christophe Andriamihaja" };
  return signUpAndIn(app, "directeur", "motdepasse-1", "directeur", null, profile);
}

async function resize(app, width) {
  await app.cmd("POST", "/window/rect", { width, height: 860 });
  await app.waitUntil(() => app.script("return window.innerWidth === arguments[0]", [width]), 10000, `width ${width}`);
  await app.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

// What the frame draws badly at the current width, as readable lines (empty when all is well).
function frameFaults(app) {
  return app.script(`
    const faults = [];
    const box = (e) => e.getBoundingClientRect();
    const shown = (e) => { const r = box(e); return r.width > 0.5 && r.height > 0.5 && getComputedStyle(e).display !== "none"; };
    const name = (e) => e.className || e.tagName;
    const items = [...document.querySelector(".topbar").children].filter(shown);
    for (let i = 0; i < items.length; i++)
      for (let j = i + 1; j < items.length; j++) {
        const a = box(items[i]), b = box(items[j]);
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 0.5 && h > 0.5) faults.push("overlap " + name(items[i]) + " / " + name(items[j]));
      }
    const bar = box(document.querySelector(".topbar"));
    for (const item of items) if (box(item).right > bar.right + 0.5) faults.push("outside the bar: " + name(item));
    // Inside each year box: every shown part lies within the box, and cut texts carry their tooltip.
    for (const holder of document.querySelectorAll(".year-indicator, .viewed-year-indicator")) {
      const outer = box(holder);
      for (const part of holder.children) {
        if (!shown(part)) continue;
        const r = box(part);
        if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5) faults.push("drawn outside " + name(holder) + ": " + part.textContent);
      }
      const label = holder.querySelector("strong");
      if (box(label).width < 30) faults.push("label hidden in " + name(holder));
      if (label.scrollWidth > label.clientWidth + 1) {
        if (getComputedStyle(label).textOverflow !== "ellipsis") faults.push("label cut without ellipsis in " + name(holder));
        if (label.title !== label.textContent) faults.push("cut label without tooltip in " + name(holder));
      }
    }
    const profile = document.querySelector(".sidebar-footer .sidebar-profile");
    const who = profile.querySelector("strong");
    if (who.scrollWidth > who.clientWidth + 1 && getComputedStyle(who).textOverflow !== "ellipsis") faults.push("side-bar name cut without ellipsis");
    if (box(who).right > box(profile).right + 0.5) faults.push("side-bar name outside its button");
    if (profile.title !== who.textContent) faults.push("side-bar name without tooltip");
    return faults;`);
}

test("on a C.UTF-8 machine the web view checks fields and writes dates in French", async () => {
  const app = await startApp({ env: cLocale });
  try {
    await app.waitFor(".login-screen");
    const locale = await app.script(`return {
      language: navigator.language,
      intl: Intl.DateTimeFormat().resolvedOptions().locale,
      date: new Date(2026, 11, 16).toLocaleDateString(),
      month: new Date(2026, 2, 1).toLocaleDateString(undefined, { month: "long", year: "numeric" }),
    };`);
    assert.deepEqual(locale, { language: "fr-FR", intl: "fr-FR", date: "16/12/2026", month: "mars 2026" });

    // The account form's own required field, then fields of each kind the screens use.
    await app.clickText("Créer un compte hors ligne");
    await app.waitForText("Créer un compte", ".login-panel h2");
    assert.deepEqual(await cutSelects(app, ".login-panel"), [], "the account form's questions show whole");
    const checks = await app.script(`
      const message = (attributes) => {
        const input = document.createElement("input");
        Object.assign(input, attributes);
        document.body.appendChild(input);
        const text = input.validationMessage;
        input.remove();
        return text;
      };
      return {
        account: document.querySelector(".login-panel input[required]").validationMessage,
        required: message({ required: true }),
        email: message({ type: "email", value: "pas-une-adresse" }),
        minimum: message({ type: "number", min: "1", value: "0" }),
      };`);
    assert.deepEqual(checks, {
      account: "Remplir ce champ",
      required: "Remplir ce champ",
      email: "Saisir une adresse de courriel",
      minimum: "La valeur doit être supérieure ou égale à 1",
    });
  } finally {
    await app.stop();
  }
});

test("the frame holds at 1100 and 1440 px with long labels; tables and tiles fit", async () => {
  const app = await startApp({ env: cLocale });
  try {
    await signUpWithLongName(app);
    sql(app, `INSERT INTO academic_years (label, start_date, end_date, status, is_active, closed_at)
              VALUES ('${closedLabel}', '2024-09-01', '2025-07-15', 'closed', 0, '2025-07-20 10:00:00')`);
    await openModule(app, "Années scolaires");
    await app.clickText("Nouvelle année", ".page-actions button");
    await fill(app, "Libellé", activeLabel);
    await fill(app, "Date de début", "2025-09-01");
    await fill(app, "Date de fin", "2026-07-15");
    await app.clickText("Créer", ".modal button");
    await toast(app, "Année scolaire créée.");
    await app.waitForText(activeLabel, ".year-indicator");
    await app.clickText("Consulter", ".year-actions button");
    await app.waitFor(".viewed-year-indicator");

    // Either side of each width step, and the default width.
    for (const width of [1100, 1200, 1201, 1320, 1440, 1600]) {
      await resize(app, width);
      assert.deepEqual(await frameFaults(app), [], `at ${width} px`);
      await app.screenshot(`build/e2e-shots/frame-${width}.png`);
    }
    for (const width of [1100, 1440]) {
      await resize(app, width);
      // The profile form's longest secret question shows whole, its " ?" clear of the arrow.
      await app.click(await app.find(".sidebar-footer .sidebar-profile"));
      await app.waitForText("Sécurité du compte", ".modal");
      await fill(app, "Question secrète", "Iza no anaran'ny sekoly nianaranao taloha ?");
      assert.deepEqual(await cutSelects(app, ".modal"), [], `profile form at ${width} px`);
      await app.click(await app.find(".modal button[aria-label=Fermer]"));
      await modalGone(app);
    }

    // Nine-digit amounts in the finance tracking of the active year.
    await app.clickText("Revenir à l’année active", ".viewed-year-indicator button");
    await app.waitUntil(() => app.script("return !document.querySelector('.viewed-year-indicator')"), 10000, "consultation left");
    for (const width of [1100, 1440]) {
      await resize(app, width);
      assert.deepEqual(await frameFaults(app), [], `active year alone at ${width} px`);
    }
    const [{ id: yearId }] = rows(app, `SELECT id FROM academic_years WHERE label = '${activeLabel}'`);
    sql(app, `INSERT INTO classes (academic_year_id, name) VALUES (${yearId}, 'Terminale scientifique A');
              INSERT INTO students (registration_number, last_name, first_name) VALUES ('M-001', 'Rabe', 'Lova');
              INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
                VALUES (${yearId}, 1, 1, '2025-09-01');
              INSERT INTO payment_fee_types (academic_year_id, class_id, name, amount, frequency)
                VALUES (${yearId}, 1, 'Écolage mensuel', 99000000, 'mensuel');
              INSERT INTO payments (academic_year_id, enrollment_id, class_id, fee_type_id, batch_id, receipt_number,
                payment_date, period_month, amount)
                VALUES (${yearId}, 1, 1, 1, 'b-1', 'REC-2025-000123', '2025-10-02', '2025-10', 210000000);`);
    await openModule(app, "Paiements");
    await app.waitForText("REC-2025-000123", "td");
    const chip = await app.script(
      "const c = [...document.querySelectorAll('td code')].find((e) => e.textContent === 'REC-2025-000123'); return c.getClientRects().length;",
    );
    assert.equal(chip, 1, "the receipt-number chip stays on one line");
    await app.clickText("Suivi financier", ".page button, .module-tabs button, [role=tab]");
    await app.waitForText("Encaissements de la période", ".stat-card");
    for (const width of [1100, 1440]) {
      await resize(app, width);
      const faults = await app.script(`
        const faults = [];
        for (const value of document.querySelectorAll(".stat-card strong"))
          if (value.scrollWidth > value.clientWidth + 1) faults.push("tile cut: " + value.textContent);
        for (const card of document.querySelectorAll(".card")) {
          const outer = card.getBoundingClientRect();
          for (const wrap of card.querySelectorAll(".table-wrap")) {
            const r = wrap.getBoundingClientRect();
            if (r.right > outer.right + 0.5) faults.push("table wider than its card: " + (card.querySelector("h2")?.textContent ?? ""));
          }
        }
        return faults;`);
      assert.deepEqual(faults, [], `at ${width} px`);
    }
    const income = await app.script(
      "return [...document.querySelectorAll('.stat-card')].find((c) => c.textContent.includes('Encaissements')).querySelector('strong').textContent",
    );
    assert.equal(income, "210.000.000 Ar");
    await app.screenshot("build/e2e-shots/finance-tracking-1440.png");
  } finally {
    await app.stop();
  }
});

test("the rates check runs once at a time, and a screen shown again during it shows it running", async () => {
  // Every request of the check is held for a while before it fails offline.
  const app = await startApp({ env: { ...cLocale, TAVELUNE_HTTP_HOLD_MS: "6000" } });
  try {
    await signUpWithLongName(app);
    await openModule(app, "Taux sociaux & fiscaux");
    await app.clickText("Vérifier en ligne", ".page-actions button");
    await app.waitForText("Consultation des sources…", ".page-actions button");

    // A second check from the bridge is refused while the first runs.
    assert.deepEqual(await app.invoke("rates.check"), { ok: false, error: "Une vérification en ligne est déjà en cours." });
    assert.deepEqual(await app.invoke("rates.check_status"), { ok: true, value: { running: true } });

    // Leaving and coming back: the button still says the check runs and stays disabled.
    await openModule(app, "Tableau de bord");
    await openModule(app, "Taux sociaux & fiscaux");
    await app.waitForText("Consultation des sources…", ".page-actions button");
    assert.equal(await app.script("return document.querySelector('.page-actions button').disabled"), true);

    // The first check ends with one short French sentence per source; the button comes back.
    await toast(app, "Vérification en ligne impossible : Aucune source officielle n’est joignable.");
    const message = await app.script("return document.querySelector('.toast').textContent");
    assert.ok(!/https?:|Could not|resolve/i.test(message), message);
    assert.match(message, /Détails : CNaPS : [^·]+\. · OSTIE : [^·]+\. · DGI : [^·]+\.$/);
    await app.waitForText("Vérifier en ligne", ".page-actions button");
    assert.equal(await app.script("return document.querySelector('.page-actions button').disabled"), false);
    assert.deepEqual(await app.invoke("rates.check_status"), { ok: true, value: { running: false } });
  } finally {
    await app.stop();
  }
});
