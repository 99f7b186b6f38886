// A real school's data in the real window, at the default size (1440 × 900) and the smallest one
// (1100 × 700): an 83-character Malagasy name through the lists, amounts of hundreds of billions of
// ariary in the summary tiles, and a portrait photo in the gallery. The boxes are measured: every
// figure and row button lies inside its table, card and window, no card or table scrolls sideways,
// amounts keep one line, a long name either shows whole or carries it in its tooltip.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { ELEMENT, createYear, fill, modalGone, openModule, openTab, rows, setValue, signUpAndIn, sql, shot } from "./school_steps.mjs";

const lastName = "RAKOTOARIMANANA ANDRIAMAHEFA";
const firstName = "Fanomezantsoa Tsiorinirina Miarantsoa Herinjaka Nomena";
const longName = `${lastName} ${firstName}`;
const guardian = "RANDRIANASOLOARIMANANA Andriamanalina Tahiry";
const teacherLast = "RAZAFINDRAKOTOARISOA ANDRIANTSITOHAINA";
const teacherFirst = "Mamitiana Fanomezantsoa Hasinirina Tsilavina";

const sizes = [
  { width: 1440, height: 900 },
  { width: 1100, height: 700 },
];

async function resize(app, { width, height }) {
  await app.cmd("POST", "/window/rect", { width, height });
  await app.waitUntil(
    () => app.script("return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]", [width, height]),
    10000,
    `window ${width} × ${height}`,
  );
  await app.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

// What does not fit, as readable lines (empty when all is well):
// - `shown`: elements that must lie whole inside their table's visible box, their card and the window;
// - `boxes`: cards, tables and dialogs that must not scroll sideways;
// - `oneLine`: texts (amounts) that must stay on one line;
// - `names`: elements showing a long name, which must show it whole or carry it in a tooltip.
function layoutFaults(app, { shown = [], boxes = [], oneLine = [], names = [] }) {
  return app.script(
    `const [shown, boxes, oneLine, names] = arguments;
     const faults = [];
     const all = (selector) => [...document.querySelectorAll(selector)];
     const label = (e) => (e.className ? e.tagName.toLowerCase() + "." + String(e.className).split(" ").join(".") : e.tagName.toLowerCase())
       + " «" + (e.textContent.trim() || e.getAttribute("aria-label") || e.value || "").slice(0, 40) + "»";
     const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
     const visibleBox = (e) => {
       const r = e.getBoundingClientRect();
       return { left: r.left + e.clientLeft, right: r.left + e.clientLeft + e.clientWidth };
     };
     for (const selector of shown) {
       const found = all(selector);
       if (found.length === 0) faults.push("nothing matches " + selector);
       for (const e of found) {
         const r = e.getBoundingClientRect();
         if (r.width < 1) { faults.push("not drawn: " + label(e)); continue; }
         if (!inside(r, { left: 0, right: window.innerWidth })) faults.push("outside the window: " + label(e));
         const wrap = e.parentElement.closest(".table-wrap");
         if (wrap && !inside(r, visibleBox(wrap))) faults.push("outside its table's view: " + label(e));
         const card = e.closest(".card, .student-folder, .modal, .stat-card");
         if (card && !inside(r, card.getBoundingClientRect())) faults.push("outside its card: " + label(e));
       }
     }
     for (const selector of boxes)
       for (const e of all(selector))
         if (e.scrollWidth > e.clientWidth + 1) {
           // Names the first of its descendants that reaches past its right edge.
           const edge = visibleBox(e).right;
           const past = [...e.querySelectorAll("*")].find((d) => d.getBoundingClientRect().right > edge + 1);
           faults.push("scrolls sideways (" + e.scrollWidth + " > " + e.clientWidth + "): " + label(e) + (past ? ", past its edge: " + label(past) : ""));
         }
     for (const selector of oneLine)
       for (const e of all(selector)) {
         const range = document.createRange();
         range.selectNodeContents(e);
         const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
         if (lines.size > 1) faults.push("on " + lines.size + " lines: " + label(e));
       }
     for (const selector of names) {
       const found = all(selector);
       if (found.length === 0) faults.push("nothing matches " + selector);
       for (const e of found) {
         const cut = e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1;
         const tooltip = e.closest("[title]")?.title ?? "";
         const own = e.cloneNode(true);
         own.querySelectorAll("small").forEach((small) => small.remove());
         // Cut or not, a name keeps room enough to be read.
         if (e.getBoundingClientRect().width < Math.min(72, e.scrollWidth)) faults.push("squeezed to " + Math.round(e.getBoundingClientRect().width) + " px: " + label(e));
         if (cut && !tooltip.includes(own.textContent.trim())) faults.push("cut without its whole text in a tooltip: " + label(e));
       }
     }
     return faults;`,
    [shown, boxes, oneLine, names],
  );
}

// The summary tiles: every value shown whole, never cut or ended by an ellipsis.
function tileFaults(app) {
  return app.script(`
    const faults = [];
    for (const value of document.querySelectorAll(".stat-card strong")) {
      const card = value.closest(".stat-card").getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(value);
      const text = range.getBoundingClientRect();
      if (value.scrollWidth > value.clientWidth + 1 || value.scrollHeight > value.clientHeight + 1) faults.push("tile cut: " + value.textContent);
      if (text.right > card.right + 0.5 || text.left < card.left - 0.5) faults.push("tile text outside its card: " + value.textContent);
      if (getComputedStyle(value).textOverflow === "ellipsis" && value.scrollWidth > value.clientWidth) faults.push("tile ellipsis: " + value.textContent);
    }
    return faults;`);
}

const tiles = (app) =>
  app.script(
    "return Object.fromEntries([...document.querySelectorAll('.stat-card')].map((c) => [c.querySelector('span').textContent, c.querySelector('strong').textContent]))",
  );

// Measures one screen at both sizes; its faults join `problems`, reported together at the end.
async function checkAtBothSizes(app, problems, what, measures, { before } = {}) {
  for (const size of sizes) {
    await resize(app, size);
    if (before) await before(size);
    const faults = [...(await layoutFaults(app, measures)), ...(await tileFaults(app))];
    const first = measures.shown?.[0] ?? measures.boxes?.at(-1);
    if (first) await app.script("document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' })", [first]);
    await shot(app, `build/e2e-shots/long-names-${what}-${size.width}.png`);
    problems.push(...faults.map((fault) => `${what} at ${size.width} × ${size.height}: ${fault}`));
  }
  await app.script("document.querySelector('.workspace').scrollTop = 0; document.querySelectorAll('.modal-body').forEach((b) => (b.scrollTop = 0));");
  await resize(app, sizes[0]);
}

// A portrait picture drawn in the page, as a JPEG data URL.
const portraitPhoto = (app) =>
  app.script(`
    const canvas = document.createElement("canvas");
    canvas.width = 300; canvas.height = 450;
    const context = canvas.getContext("2d");
    context.fillStyle = "#18735a"; context.fillRect(0, 0, 300, 450);
    context.fillStyle = "#f4c430"; context.fillRect(0, 0, 300, 60);
    return canvas.toDataURL("image/jpeg", 0.8);`);

test("long names, large amounts and portrait photos fit every list, tile and frame", async () => {
  const app = await startApp();
  const problems = [];
  try {
    await signUpAndIn(app);
    assert.ok(longName.length >= 80, longName.length);
    const year = await createYear(app, "2025–2026", "2025-09-01", "2026-07-31", ["Terminale scientifique A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes");
    sql(
      app,
      `INSERT INTO students (id, registration_number, last_name, first_name, gender, birth_date, guardian_name, guardian_phone)
         VALUES (1, 'ELV-2025-000001', '${lastName}', '${firstName}', 'Masculin', '2010-03-14', '${guardian}', '+261 34 12 345 67'),
                (2, 'ELV-2025-000002', 'Rabe', 'Lova', 'Féminin', '2010-05-02', 'Rabe Hery', '034 00 000 02');
       INSERT INTO enrollments (id, academic_year_id, student_id, class_id, enrollment_date)
         VALUES (1, ${year}, 1, ${classId}, '2025-09-02'), (2, ${year}, 2, ${classId}, '2025-09-02');
       INSERT INTO payment_fee_types (id, academic_year_id, class_id, name, amount, frequency)
         VALUES (1, ${year}, ${classId}, 'Écolage mensuel du second cycle', 125000, 'mensuel'),
                (2, ${year}, ${classId}, 'Cantine et goûter', 45000, 'mensuel');
       INSERT INTO payments (academic_year_id, enrollment_id, class_id, fee_type_id, batch_id, receipt_number, payment_date,
                             period_month, amount, method, mobile_operator, reference)
         VALUES (${year}, 1, ${classId}, 1, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-09', 125000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 1, ${classId}, 1, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-10', 125000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 1, ${classId}, 1, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-11', 125000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 1, ${classId}, 2, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-09', 45000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 1, ${classId}, 2, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-10', 45000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 1, ${classId}, 2, 'b-1', 'REC-20251003-000001', '2025-10-03', '2025-11', 45000, 'Mobile Money', 'MVola', 'MV-2025-10-03-884512'),
                (${year}, 2, ${classId}, 1, 'b-2', 'REC-20251004-000002', '2025-10-04', '2025-09', 1490000, 'Espèces', '', '');
       INSERT INTO teachers (id, employee_number, last_name, first_name, specialty, base_salary)
         VALUES (1, 'PROF-2025-0001', '${teacherLast}', '${teacherFirst}', 'Mathématiques', 670000);
       INSERT INTO payrolls (academic_year_id, teacher_id, pay_month, base_salary, cnaps_employee, ostie_employee, irsa,
                             gross_salary, net_salary, employer_cost, other_deductions_total, paid_at)
         VALUES (${year}, 1, '2025-10', 670000, 6700, 6700, 35650, 670000, 620950, 810700, 0, '2025-10-31 09:00:00');
       INSERT INTO subjects (id, academic_year_id, name, default_coefficient) VALUES (1, ${year}, 'Mathématiques', 4);
       INSERT INTO subject_classes (academic_year_id, subject_id, class_id) VALUES (${year}, 1, ${classId});
       INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score, coefficient, appreciation)
         VALUES (${year}, 1, 1, '1er trimestre', 15.5, 4, 'Très bon travail, régulier et appliqué');
       INSERT INTO expenses (academic_year_id, expense_date, category, description, amount, reference)
         VALUES (${year}, '2025-10-06', 'Travaux', 'Construction du nouveau bâtiment des classes de Terminale scientifique', 999999999999, 'MARCHÉ-2025-0042');`,
    );
    const photo = await portraitPhoto(app);
    sql(app, `UPDATE students SET photo_data = '${photo}' WHERE id = 1`);

    // Pupils: the class folder opened by a search for the name.
    await openModule(app, "Élèves & inscriptions");
    await app.waitFor(".student-folder");
    await setValue(app, await app.find(".students-search input"), lastName.slice(0, 10));
    await app.waitFor(".student-folder.expanded .pupil-row .row-actions button");
    await checkAtBothSizes(app, problems, "pupils", {
      shown: [".pupil-row .row-actions button", ".pupil-row td:nth-child(2) code"],
      boxes: [".student-folder", ".student-folder-table"],
      names: [".pupil-row td.student-name strong"],
    });

    // Payments: the receipts list with its total, the tiles, then the receipt dialog's lines.
    await openModule(app, "Paiements");
    await app.waitFor(".receipts-table .receipt-row");
    // The rows may come from the year's newest receipts first: the total comes with the whole year.
    await app.waitFor(".receipts-table tfoot td:last-child strong");
    await checkAtBothSizes(app, problems, "payments", {
      shown: [".receipts-table .receipt-row td:last-child strong", ".receipts-table tfoot td:last-child strong", ".receipts-table tfoot td:first-child"],
      boxes: [".card", ".receipts-table"],
      oneLine: [".receipts-table .receipt-row td:last-child strong", ".receipts-table tfoot td:last-child strong"],
      names: [".receipts-table .receipt-row td:nth-child(3) strong", ".receipts-table .receipt-labels"],
    });
    await app.clickText("Reçu de paiement", ".page-actions button");
    await app.waitForText("Générer un reçu de paiement", ".modal h2");
    await fill(app, "Paiement", "b-1");
    await app.waitForText("510.000 Ar", ".modal .receipt-lines tfoot");
    await checkAtBothSizes(app, problems, "receipt-dialog", {
      shown: [".receipt-lines tbody td:last-child", ".receipt-lines tfoot td:last-child strong", ".modal-body .form-stack > *"],
      boxes: [".receipt-lines"],
      oneLine: [".receipt-lines tbody td:last-child", ".receipt-lines tfoot td:last-child strong"],
      names: [".receipt-lines tfoot td:first-child"],
    });
    await app.click(await app.find(".modal button[aria-label=Fermer]"));
    await modalGone(app);

    // Attendance: the name stays in view while the reason field is being typed in.
    await openModule(app, "Présences et absences");
    await app.waitFor(".attendance-table tbody tr");
    const reasonOfLongName = () =>
      app.script(
        `return [...document.querySelectorAll(".attendance-table tbody tr")].find((r) => r.textContent.includes(arguments[0])).querySelector("input")`,
        [lastName],
      );
    await checkAtBothSizes(
      app,
      problems,
      "attendance",
      {
        shown: [".attendance-table tbody td:nth-child(2) strong", ".attendance-table tbody input", ".attendance-table tbody select"],
        boxes: [".card", ".attendance-table"],
        names: [".attendance-table tbody td:nth-child(2) strong"],
      },
      {
        before: async (size) => {
          const input = await reasonOfLongName();
          try {
            await app.click(input[ELEMENT]);
          } catch (error) {
            problems.push(`attendance at ${size.width}: the reason field cannot be clicked (${error.message.split(": ").at(-1)})`);
            await app.script("arguments[0].focus()", [input]);
          }
          await keys(app, "Malade");
          assert.equal(await app.script("return document.activeElement === arguments[0]", [input]), true);
        },
      },
    );

    // Grades: the appreciation keeps room to be typed in.
    await openModule(app, "Saisies des Notes & Création Bulletin");
    await app.waitFor(".grade-table tbody tr input");
    for (const size of sizes) {
      await resize(app, size);
      const width = await app.script(
        "return Math.min(...[...document.querySelectorAll('.grade-table tbody tr')].map((r) => r.querySelectorAll('input')[2].getBoundingClientRect().width))",
      );
      if (width < (size.width === 1440 ? 240 : 180)) problems.push(`grades at ${size.width}: appreciation ${Math.round(width)} px wide`);
    }
    await checkAtBothSizes(app, problems, "grades", {
      shown: [".grade-table tbody input"],
      boxes: [".card", ".grade-table"],
      names: [".grade-table tbody td:first-child strong"],
    });

    // Payroll: the register's amounts on one line each, the payslip button in view.
    await openModule(app, "Paiements");
    await openTab(app, "Paiement des personnels");
    await app.waitFor(".payroll-month-folders tbody tr");
    await checkAtBothSizes(app, problems, "payroll", {
      shown: [".payroll-month-folders tbody td:not(:first-child)", ".payroll-month-folders tbody button"],
      boxes: [".card", ".payroll-month-folders .table-wrap"],
      oneLine: [".payroll-month-folders tbody td:not(:first-child):not(:last-child)"],
      names: [".payroll-month-folders tbody td:first-child strong"],
    });

    // Expenses and accounting: twelve-digit amounts in the table, its total and the tiles.
    await openTab(app, "Dépenses diverses");
    await app.waitFor(".expenses-card tbody tr");
    await checkAtBothSizes(app, problems, "expenses", {
      shown: [".expenses-card tbody td:nth-child(5)", ".expenses-card tfoot td:nth-last-child(2)", ".expenses-card tbody button"],
      boxes: [".card", ".expenses-card .table-wrap"],
      oneLine: [".expenses-card tbody td:nth-child(5)", ".expenses-card tfoot td:nth-last-child(2)"],
    });
    assert.equal((await tiles(app))["Dépenses affichées"], "999.999.999.999 Ar");

    await openTab(app, "Comptabilité générale");
    await app.waitUntil(async () => (await tiles(app)).Solde === "-999.998.620.949 Ar", 10000, "the balance");
    await checkAtBothSizes(app, problems, "accounting", { shown: [".accounting-balance strong"], boxes: [".card", ".stats-grid"] });
    assert.equal((await tiles(app)).Dépenses, "999.999.999.999 Ar");

    // The finance tracking panel's tiles and tables.
    await openTab(app, "Paiements frais de scolarité");
    await app.clickText("Suivi financier", ".page button");
    await app.waitForText("Encaissements de la période", ".stat-card");
    await checkAtBothSizes(app, problems, "tracking", { boxes: [".card", ".table-wrap"] });

    // Dashboard: the year's balance tile, the summary and the latest payments.
    await openModule(app, "Tableau de bord");
    await app.waitUntil(async () => (await tiles(app))["Solde de l’année"] === "-999.998.620.949 Ar", 10000, "the balance tile");
    await checkAtBothSizes(app, problems, "dashboard", {
      shown: [".finance-summary strong", ".activity-list > * > :last-child"],
      boxes: [".card", ".stats-grid"],
      names: [".activity-list strong"],
    });

    // Gallery: the portrait photo covers its 4:3 frame, centred.
    await openModule(app, "Galerie des photos");
    const frameOf = `[...document.querySelectorAll(".photo-card")].find((c) => c.textContent.includes(arguments[0]))?.querySelector(".photo-frame img")`;
    const cardOf = `[...document.querySelectorAll(".photo-card")].find((c) => c.textContent.includes(arguments[0]))`;
    await app.waitUntil(() => app.script(`const card = ${cardOf}; card?.scrollIntoView({ block: "center" }); return !!card`, [lastName]), 10000, "the card");
    await app.waitUntil(() => app.script(`const img = ${frameOf}; return !!img && img.complete && img.naturalWidth > 0`, [lastName]), 10000, "the photo");
    for (const size of sizes) {
      await resize(app, size);
      const placed = await app.script(
        `const img = ${frameOf};
         const frame = img.parentElement.getBoundingClientRect(), picture = img.getBoundingClientRect();
         return { dx: Math.round(Math.abs(picture.left - frame.left) + Math.abs(picture.right - frame.right)),
                  dy: Math.round(Math.abs(picture.top - frame.top) + Math.abs(picture.bottom - frame.bottom)),
                  fit: getComputedStyle(img).objectFit, position: getComputedStyle(img).objectPosition,
                  portrait: img.naturalHeight > img.naturalWidth };`,
        [lastName],
      );
      const expected = { dx: 0, dy: 0, fit: "cover", position: "50% 50%", portrait: true };
      const wrong = Object.keys(expected).filter((key) => placed[key] !== expected[key]);
      if (wrong.length > 0) problems.push(`gallery at ${size.width}: photo placed ${JSON.stringify(placed)}`);
    }
    await shot(app, "build/e2e-shots/long-names-gallery.png");
    for (const size of sizes) {
      await resize(app, size);
      const faults = await layoutFaults(app, { boxes: [".photo-card-info"] });
      problems.push(...faults.map((fault) => `gallery at ${size.width}: ${fault}`));
    }
    assert.deepEqual(problems, []);
  } finally {
    await app.stop();
  }
});

// The enrolment form, the form typed most, gives the focus to its first field.
test("the enrolment dialog puts the focus on its first field", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    await createYear(app, "2026–2027", "2026-09-01", "2027-07-31", ["6e A"]);
    await openModule(app, "Élèves & inscriptions");
    await app.clickText("Inscrire / réinscrire", ".page-actions button");
    await app.waitForText("Inscription d’un élève", ".modal h2");
    const focused = () => app.script("const e = document.activeElement; return e.closest('label.field')?.querySelector('span')?.textContent.replace('*', '').trim() ?? e.tagName");
    await app.waitUntil(async () => (await focused()) === "Matricule", 10000, "the focus on Matricule");
    await app.click(await app.find(".modal button[aria-label=Fermer]"));
    await modalGone(app);
  } finally {
    await app.stop();
  }
});

// Keys pressed where the focus is, as a keyboard does (typing into an element would focus it
// again first).
const keys = (app, text) =>
  app.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]) }],
  });

// A date field takes a click where a user clicks, in its middle, then the date as it is written.
async function typeDate(app, problems, label) {
  const input = await app.script(
    `return [...document.querySelectorAll(".modal label.field")].find((f) => f.querySelector("span").textContent.replace("*", "").trim() === arguments[0]).querySelector("input")`,
    [label],
  );
  assert.equal(await app.script("return arguments[0].value", [input]), "", `${label} starts empty`);
  await app.click(input[ELEMENT]);
  await keys(app, "06/01/2027");
  const typed = await app.script("return arguments[0].value", [input]);
  if (typed !== "2027-01-06") problems.push(`${label}: typed "06/01/2027", got "${typed}"`);
}

// The dialogs are as wide at 1100 px as at 1440 px: one size is enough.
test("an activity's start and end dates and an expense's date are typed whole", async () => {
  const app = await startApp();
  const problems = [];
  try {
    await signUpAndIn(app);
    await createYear(app, "2026–2027", "2026-09-01", "2027-07-31", ["6e A"]);
    await openModule(app, "Activités para-scolaires");
    await app.clickText("Nouvelle activité", ".page-actions button");
    await app.waitForText("Nouvelle activité", ".modal h2");
    await typeDate(app, problems, "Début");
    await typeDate(app, problems, "Fin");
    await shot(app, "build/e2e-shots/long-names-activity-dates.png");
    await app.click(await app.find(".modal button[aria-label=Fermer]"));
    await modalGone(app);

    await openModule(app, "Paiements");
    await openTab(app, "Dépenses diverses");
    await app.clickText("Nouvelle dépense", ".page-actions button");
    await app.waitForText("Nouvelle dépense", ".modal h2");
    await fill(app, "Date", "");
    await typeDate(app, problems, "Date");
    assert.deepEqual(problems, []);
  } finally {
    await app.stop();
  }
});
