// Steps shared by the screens' end-to-end roads: reading the database, filling labelled fields the
// way a user does, signing up, in and out, opening modules, creating a year and choosing a picture.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const ref = (id) => ({ [ELEMENT]: id });

export function dbFile(app) {
  return join(app.dataDir, "tavelune.db");
}

export function sql(app, statement) {
  execFileSync("sqlite3", [dbFile(app), statement]);
}

export function rows(app, statement) {
  const text = execFileSync("sqlite3", ["-json", dbFile(app), statement], { encoding: "utf8" }).trim();
  return text ? JSON.parse(text) : [];
}

// The control of the labelled field whose caption reads `label` (the required star left aside).
export async function field(app, label, scope = "body") {
  const found = await app.waitUntil(
    () =>
      app.script(
        `const wanted = arguments[1];
         const field = [...document.querySelectorAll(arguments[0] + " label.field")].find(
           (f) => (f.querySelector("span")?.textContent ?? "").replace("*", "").trim() === wanted);
         return field ? field.querySelector("input, select, textarea") : null;`,
        [scope, label],
      ),
    10000,
    `field "${label}"`,
  );
  return found[ELEMENT];
}

// Sets a value the way a user's edit does, so React sees it (date inputs, selects and text areas).
// The edit waits for a task of its own: the driver's script may start while the page is still
// inside React's work, which then drops the edit.
export async function setValue(app, element, value) {
  await app.asyncScript(
    `const [el, value, done] = arguments;
     setTimeout(() => {
       const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
         : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
       el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
       done(true);
     }, 0);`,
    [ref(element), value],
  );
}

export async function fill(app, label, value, scope = ".modal") {
  await setValue(app, await field(app, label, scope), value);
}

// Picks the option of a select by its text, the select focused first as a user's pick does;
// waits for the option, so that the empty value of a "none" option counts as found. A long select
// (which holds its chosen option only) is picked as a user does from its list: pressed, its text
// typed and Enter.
export async function chooseOption(app, label, text, scope = ".modal") {
  const select = await field(app, label, scope);
  if (await app.script(`return arguments[0].hasAttribute("aria-expanded")`, [ref(select)])) {
    await pickFromLongList(app, select, text);
    return;
  }
  const found = await app.waitUntil(
    () =>
      app.script(
        `arguments[0].focus();
         const option = [...arguments[0].options].find((o) => o.textContent === arguments[1]);
         return option ? { value: option.value } : null;`,
        [ref(select), text],
      ),
    10000,
    `option "${text}" of "${label}"`,
  );
  await setValue(app, select, found.value);
}

// Presses a long select, types `text` into its open list (each key a task of its own, as keys
// come) and presses Enter; tries again while the select does not show `text` (on a busy machine a
// pause between keys may start the typed search anew).
export async function pickFromLongList(app, select, text, tries = 3) {
  for (let attempt = 1; ; attempt++) {
    const shown = await app.asyncScript(
      `const [select, text, done] = arguments;
       const next = () => new Promise((settle) => setTimeout(settle, 0));
       (async () => {
         await next();
         if (select.getAttribute("aria-expanded") !== "true")
           select.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
         for (const key of [...text, "Enter"]) {
           await next();
           select.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
         }
         await next();
         done(select.selectedOptions[0]?.textContent ?? null);
       })();`,
      [ref(select), text],
    );
    if (shown === text) return;
    if (attempt >= tries) throw new Error(`the long list did not pick "${text}" (it shows "${shown}")`);
  }
}

export const openModule = (app, label) => app.clickText(label, ".sidebar button");
export const openTab = (app, label) => app.clickText(label, ".hub-tabs button");
export const toast = (app, text) => app.waitForText(text, ".toast");
export const modalGone = (app) =>
  app.waitUntil(async () => !(await app.script("return !!document.querySelector('.modal')")), 10000, "modal closed");

export const modalOpen = (app) => app.script("return !!document.querySelector('.modal')");
export const actionDisabled = (app, text) =>
  app.script(
    `return [...document.querySelectorAll(".page-actions button")].find((b) => b.textContent.includes(arguments[0])).disabled;`,
    [text],
  );

// Waits until `read()` answers `expected`; if it never does, fails showing the last answer.
export async function waitForEqual(app, read, expected, what) {
  let seen;
  try {
    await app.waitUntil(async () => JSON.stringify((seen = await read())) === JSON.stringify(expected), 10000, what);
  } catch {
    assert.deepEqual(seen, expected);
  }
}

// Hands the file input found by `selector` a picture drawn in the page (a ground and, if given, a
// disc in its middle), as a chosen file would arrive.
export async function choosePicture(
  app,
  { selector = ".modal input[type=file]", name = "photo.png", width = 900, height = 600, ground = "#18735a", disc = null } = {},
) {
  await app.asyncScript(
    `const [selector, name, width, height, ground, disc, done] = arguments;
     const canvas = document.createElement("canvas");
     canvas.width = width; canvas.height = height;
     const context = canvas.getContext("2d");
     context.fillStyle = ground; context.fillRect(0, 0, width, height);
     if (disc) { context.fillStyle = disc; context.beginPath(); context.arc(width / 2, height / 2, 200, 0, 7); context.fill(); }
     canvas.toBlob((blob) => {
       const input = document.querySelector(selector);
       const files = new DataTransfer();
       files.items.add(new File([blob], name, { type: "image/png" }));
       input.files = files.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       done(true);
     }, "image/png");`,
    [selector, name, width, height, ground, disc],
  );
}

// Screenshots show the last painted frame: wait for two frames after the change.
export async function painted(app) {
  await app.asyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

export async function shot(app, path) {
  await painted(app);
  await app.screenshot(path);
}

// Creates an account from the sign-in screen, signs in and completes the forced profile.
// A director account needs no approval while no director exists yet.
export async function signUpAndIn(app, username = "directeur", password = "motdepasse-1", role = "directeur", approval = null, profile = {}) {
  await app.waitFor(".login-screen");
  await app.clickText("Créer un compte hors ligne");
  await app.waitForText("Créer un compte", ".login-panel h2");
  await fill(app, "Nom d’utilisateur", username, ".login-panel");
  await fill(app, "Type de compte", role, ".login-panel");
  if (approval) {
    await fill(app, "Identifiant d’un directeur", approval.username, ".login-panel");
    await fill(app, "Mot de passe de ce directeur", approval.password, ".login-panel");
  }
  await fill(app, "Mot de passe", password, ".login-panel");
  await fill(app, "Confirmation", password, ".login-panel");
  await fill(app, "Réponse secrète", "Antsirabe", ".login-panel");
  await app.clickText("Créer le compte", ".login-panel button");
  await app.waitForText("Compte créé.", ".login-panel");
  await signIn(app, username, password);
  await completeProfile(app, profile);
}

export async function signIn(app, username, password) {
  await fill(app, "Nom d’utilisateur", username, ".login-panel");
  await fill(app, "Mot de passe", password, ".login-panel");
  await app.clickText("Se connecter", ".login-panel button");
}

export async function signOut(app) {
  await app.clickText("Déconnexion", ".topbar button");
  await app.waitFor(".login-screen");
}

export async function completeProfile(app, { lastName = "Rakoto", firstName = "Jean" } = {}) {
  await app.waitForText("Complétez obligatoirement votre profil", ".modal");
  await fill(app, "Nom", lastName);
  await fill(app, "Prénom", firstName);
  await fill(app, "Date de naissance", "1985-04-12");
  await fill(app, "Lieu de naissance", "Fianarantsoa");
  await app.clickText("Enregistrer le profil", ".modal button");
  await modalGone(app);
  await app.waitFor(".app-shell");
}

// Creates a year on the years screen (the new year becomes the viewed one) and gives it classes.
export async function createYear(app, label, start, end, classNames = []) {
  await openModule(app, "Années scolaires");
  await app.clickText("Nouvelle année", ".page-actions button");
  await app.waitForText("Nouvelle année scolaire", ".modal h2");
  await fill(app, "Libellé", label);
  await fill(app, "Date de début", start);
  await fill(app, "Date de fin", end);
  await app.clickText("Créer", ".modal button");
  await toast(app, "Année scolaire créée.");
  const [{ id }] = rows(app, `SELECT id FROM academic_years WHERE label = '${label.replaceAll("'", "''")}'`);
  for (const name of classNames) {
    const answer = await app.invoke("classes.save", { yearId: id, name });
    if (!answer.ok) throw new Error(answer.error);
  }
  return id;
}

// Answers the page's blocking yes/no prompt; resolves with its text.
export async function answerPrompt(app, accept) {
  const text = await app.waitUntil(() => app.cmd("GET", "/alert/text"), 10000, "the prompt");
  await app.cmd("POST", accept ? "/alert/accept" : "/alert/dismiss", {});
  return text;
}
