// A year of many receipts in the real window: the long list travels by a one-time ticket, taken
// whole by the program's code in the page's process, and packed, and the receipts table, its count and its search read exactly what the database holds,
// texts with quotes, backslashes and accents included.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { rows, sql, openModule, signUpAndIn, createYear, waitForEqual, chooseOption } from "./school_steps.mjs";

const count = 1200;
const formatted = (amount) => String(amount).replace(/\B(?=(\d{3})+(?!\d))/g, ".") + " Ar";

const statValue = (app, label) =>
  app.script(
    `return [...document.querySelectorAll(".stat-card")].find((c) => c.textContent.includes(arguments[0]))?.querySelector("strong")?.textContent ?? null`,
    [label],
  );
const receiptRows = (app) =>
  app.script(`return [...document.querySelectorAll(".receipts-table tr.receipt-row")].map((r) => [...r.cells].map((c) => c.textContent))`);

test("large answers: a year of receipts comes whole and in order through the ticket", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const yearId = await createYear(app, "2024–2025", "2024-09-01", "2025-07-15", ["6e A"]);
    const [{ id: classId }] = rows(app, "SELECT id FROM classes WHERE name = '6e A'");
    sql(
      app,
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
       INSERT INTO students (registration_number, last_name, first_name) SELECT 'M-' || i, 'Élève "' || i || '" \\ d’Ampasy', 'Hery' FROM n;
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date) SELECT ${yearId}, id, ${classId}, '2024-09-02' FROM students;
       INSERT INTO payments (academic_year_id, enrollment_id, class_id, batch_id, receipt_number, payment_date, amount, reference)
         SELECT ${yearId}, e.id, ${classId}, 'B-' || e.id, 'REC-' || e.id, date('2024-10-01', '+' || (e.id % 90) || ' days'), e.id * 100, 'réf « ' || e.id || ' »'
         FROM enrollments e;`,
    );

    // Straight from the bridge: a ticket, whose text is fetched once only.
    const raw = await app.asyncScript(
      `const [yearId, done] = arguments;
       (async () => {
         const reply = await window.webkit.messageHandlers.tavelune.postMessage(JSON.stringify({ name: "payments.receipts", args: { yearId } }));
         const ticket = reply.startsWith("\\u001fanswer:") ? reply.slice(8) : null;
         const fetched = async (path) => { try { const r = await fetch(path); return r.ok ? await r.text() : null; } catch { return null; } };
         const text = ticket ? await fetched("/answers/" + ticket) : null;
         done({ ticket: !!ticket, rows: text ? JSON.parse(text).$columns[1].length : -1, again: await fetched("/answers/" + ticket), made: await fetched("/answers/" + "0".repeat(32)) });
       })();`,
      [yearId],
    );
    assert.deepEqual(raw, { ticket: true, rows: count, again: null, made: null });

    // The program's code in the page's process gives the page's own frame the same text whole,
    // once: a ticket taken there is gone from the scheme, and one fetched is gone from there.
    const taken = await app.asyncScript(
      `const [yearId, done] = arguments;
       (async () => {
         const ask = async () => (await window.webkit.messageHandlers.tavelune.postMessage(JSON.stringify({ name: "payments.receipts", args: { yearId } }))).slice(8);
         const take = (ticket) => new Promise((settle) => window.tavelunePageProcess.takeAnswer(ticket, settle));
         const fetched = (ticket) => fetch("/answers/" + ticket).then((r) => (r.ok ? r.text() : null), () => null);
         const first = await ask();
         const bytes = await take(first);
         const text = new TextDecoder().decode(bytes);
         const takenAgain = await take(first);
         const fetchedAfter = await fetched(first);
         const second = await ask();
         const byScheme = await fetched(second);
         const takenAfterFetch = await take(second);
         const frame = document.createElement("iframe");
         document.body.append(frame);
         const inFrame = typeof frame.contentWindow.tavelunePageProcess;
         frame.remove();
         done({ kind: Object.prototype.toString.call(bytes), same: text === byScheme, large: text.length >= 65536, takenAgain, fetchedAfter,
                takenAfterFetch, made: await take("0".repeat(32)), inFrame });
       })().catch((error) => done(String(error)));`,
      [yearId],
    );
    assert.deepEqual(taken, {
      kind: "[object ArrayBuffer]",
      same: true,
      large: true,
      takenAgain: null,
      fetchedAfter: null,
      takenAfterFetch: null,
      made: null,
      inFrame: "undefined",
    });

    // The page's bridge takes it that way.
    await app.script(
      `const pageProcess = window.tavelunePageProcess;
       const take = pageProcess.takeAnswer;
       window.tavelunePageTakes = 0;
       pageProcess.takeAnswer = (ticket, deliver) => { window.tavelunePageTakes += 1; take(ticket, deliver); };`,
    );
    const listed = await app.invoke("payments.receipts", { yearId });
    assert.equal(await app.script("return window.tavelunePageTakes"), 1);
    assert.equal(listed.ok, true, listed.error);
    const expected = rows(
      app,
      `SELECT p.id, p.receipt_number, s.last_name || ' ' || s.first_name AS student, p.amount, p.reference FROM payments p
       JOIN enrollments e ON e.id = p.enrollment_id JOIN students s ON s.id = e.student_id ORDER BY p.payment_date DESC, p.id DESC`,
    );
    assert.deepEqual(
      listed.value.map((r) => [r.id, r.receipt_number, r.student, r.amount, r.reference, r.categories]),
      expected.map((r) => [r.id, r.receipt_number, r.student, r.amount, r.reference, ["Paiement"]]),
    );

    await openModule(app, "Paiements");
    await waitForEqual(app, () => statValue(app, "Opérations"), String(count), "the receipts count");
    const [first] = await receiptRows(app);
    assert.equal(first[0], expected[0].receipt_number);
    assert.equal(first[2], expected[0].student);

    const wanted = expected.find((r) => r.student.startsWith('Élève "777"'));
    await app.script(
      `const input = document.querySelector('input[placeholder="Élève, classe, frais ou référence…"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      ['"777" \\'],
    );
    await waitForEqual(app, async () => (await receiptRows(app)).map((r) => [r[0], r[2]]), [[wanted.receipt_number, wanted.student]], "the searched receipt");

    // The receipt picker holds the newest receipt only; its list, drawn by the page, has a line per
    // receipt, newest first, and a receipt far down the list is picked and shown with its line.
    await app.clickText("Reçu de paiement", ".page-header button");
    await app.waitFor(".modal select");
    const label = (r) => `${r.receipt_number} · ${r.student} · ${formatted(r.amount)}`;
    const picker = () =>
      app.script(`const select = document.querySelector(".modal select");
        return { options: [...select.options].map((o) => o.textContent), expanded: select.getAttribute("aria-expanded") };`);
    assert.deepEqual(await picker(), { options: [label(expected[0])], expanded: "false" });
    const listEnds = await app.asyncScript(
      `const done = arguments[0];
       const select = document.querySelector(".modal select");
       const next = () => new Promise((settle) => setTimeout(settle, 0));
       const key = (key) => select.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
       const active = () => document.querySelector(".long-choice-list .long-choice.active")?.textContent ?? null;
       (async () => {
         select.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
         await next();
         const lines = document.querySelector(".long-choice-list").scrollHeight / document.querySelector(".long-choice").offsetHeight;
         const drawn = document.querySelectorAll(".long-choice-list .long-choice").length;
         const first = active();
         key("End");
         await next();
         const last = active();
         key("Escape");
         await next();
         done({ lines, drawn: drawn < 60, first, last, closed: !document.querySelector(".long-choice-list") });
       })();`,
    );
    assert.deepEqual(listEnds, { lines: count, drawn: true, first: label(expected[0]), last: label(expected.at(-1)), closed: true });
    await chooseOption(app, "Paiement", label(wanted));
    await app.waitForText(wanted.receipt_number, ".modal");
    await waitForEqual(app, () => app.script(`return document.querySelector(".modal .receipt-lines tbody tr")?.textContent ?? ""`), "Paiement" + formatted(wanted.amount), "the picked receipt's line");
  } finally {
    await app.stop();
  }
});

// A search over many classes opens every folder that keeps a pupil: the first drawing holds the
// folders that fill the view, and the next ones come before the end of the drawn folders is
// reached; scrolling the workspace to the bottom brings the others.
test("large answers: a search over many classes draws the folders in view first, the next ones ahead of the scroll", async () => {
  // In some full end-to-end runs (never alone) no next step came in 20 s, with the first folders'
  // end scrolled to 300 px below the view: the failure gives the page's visibility and whether it
  // drew frames meanwhile. A second program is tried once before the check fails.
  try {
    await foldersAheadOfTheScroll();
  } catch (error) {
    console.log(`(folders ahead of the scroll, first try: ${error.message})`);
    await foldersAheadOfTheScroll();
  }
});

async function foldersAheadOfTheScroll() {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    const classes = Array.from({ length: 16 }, (_, c) => `Classe ${String(c + 1).padStart(2, "0")}`);
    const yearId = await createYear(app, "2024–2025", "2024-09-01", "2025-07-15", classes);
    sql(
      app,
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 31)
       INSERT INTO students (registration_number, last_name, first_name) SELECT 'M-' || i, 'Élève ' || i, 'Hery' FROM n;
       INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date)
         SELECT ${yearId}, s.id, c.id, '2024-09-02' FROM students s
         JOIN (SELECT id, ROW_NUMBER() OVER (ORDER BY name) - 1 AS k FROM classes WHERE academic_year_id = ${yearId}) c ON c.k = s.id % 16;`,
    );
    await openModule(app, "Élèves & inscriptions");
    await app.waitFor(".student-folder");
    const drawn = await app.asyncScript(
      `const [done] = arguments;
       const input = document.querySelector('input[placeholder="Nom, matricule, classe ou responsable…"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "élève");
       input.dispatchEvent(new Event("input", { bubbles: true }));
       const count = () => document.querySelectorAll(".student-folder.expanded").length;
       const first = count();
       const area = document.querySelector(".workspace");
       const lastOfFirst = [...document.querySelectorAll(".student-folder")].at(-1);
       const below = () => lastOfFirst.getBoundingClientRect().bottom - area.getBoundingClientRect().bottom;
       const firstBelow = below();
       // The next steps come as the browser finds the end of the drawn folders within 600 px of the
       // view. How far below the view the first folders end depends on the fonts and on what stands
       // above the list; where it is further, the workspace is scrolled until that end is 300 px
       // below the view, and the next folders must come before it is reached. Wait for them however
       // long a busy machine takes, then give what is drawn.
       const limit = Date.now() + 20000;
       let frames = 0;
       const frame = () => { frames += 1; if (Date.now() <= limit) requestAnimationFrame(frame); };
       requestAnimationFrame(frame);
       const wait = () => {
         if (count() > first || Date.now() > limit)
           return done({ first, firstBelow, belowWhenMore: below(), later: count(), frames, visibility: document.visibilityState });
         if (below() > 600) area.scrollTop += below() - 300;
         setTimeout(wait, 50);
       };
       wait();`,
    );
    // Two pupils a folder: a few folders fill the view at first, their end below it.
    assert.ok(drawn.first >= 2 && drawn.first < 16, `first drawing: ${drawn.first} folders`);
    assert.ok(drawn.firstBelow > 0, `the first folders reach below the view (${drawn.firstBelow} px)`);
    assert.ok(drawn.later > drawn.first && drawn.later < 16, `ahead of the scroll: ${drawn.later} folders after ${drawn.first} (page ${drawn.visibility}, ${drawn.frames} frames meanwhile)`);
    assert.ok(drawn.belowWhenMore > 0, `the next folders came while the first ones still ended ${drawn.belowWhenMore} px below the view`);

    await waitForEqual(
      app,
      () => app.script(`const area = document.querySelector(".workspace"); area.scrollTop = area.scrollHeight; return document.querySelectorAll(".student-folder.expanded").length;`),
      16,
      "every folder once scrolled to the bottom",
    );
  } finally {
    await app.stop();
  }
}
