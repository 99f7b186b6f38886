// The blur under a dialog in the real window: the application's root is blurred through the page's
// filter while a dialog is open and only then; scrolled boxes hold still under it and keep their
// place once it closes; a block on a layer of its own joins the root under it, or it would stay
// sharp; the dialog and the toast stay sharp, outside the root. The top bar blurs what
// scrolls under it, and nothing at the workspace's top; in a window painted on the processor (a
// machine without a graphics device) it keeps its colour without the blur.
import { readdirSync } from "node:fs";
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";
import { modalGone, openModule, signUpAndIn } from "./school_steps.mjs";

// Whether the program paints on the processor here: its own choice without a render node, unless
// the variable is set already.
function paintsOnProcessor() {
  const chosen = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING;
  if (chosen !== undefined) return chosen === "1";
  try {
    return !readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return true;
  }
}

const look = (app) =>
  app.script(`
    const root = document.getElementById("root");
    const workspace = document.querySelector(".workspace");
    const topbar = getComputedStyle(document.querySelector(".topbar"));
    const backdrop = document.querySelector(".modal-backdrop");
    const layer = document.querySelector(".own-layer");
    return {
      rootFilter: getComputedStyle(root).filter,
      workspaceOverflow: getComputedStyle(workspace).overflowY,
      scrollTop: workspace.scrollTop,
      ownLayer: layer ? getComputedStyle(layer).willChange : null,
      topbarBlur: topbar.backdropFilter || topbar.webkitBackdropFilter,
      onProcessor: document.documentElement.classList.contains("paints-on-processor"),
      backdropParent: backdrop ? backdrop.parentElement.tagName : null,
      backdropFilter: backdrop ? getComputedStyle(backdrop).backdropFilter || getComputedStyle(backdrop).webkitBackdropFilter : null,
      dialogFilter: backdrop ? getComputedStyle(backdrop.querySelector(".modal")).filter : null,
    };`);

test("a dialog blurs the root under it, keeps the workspace's scroll place and leaves no blur behind", async () => {
  const app = await startApp();
  try {
    await signUpAndIn(app);
    await openModule(app, "Années scolaires");
    await app.waitFor(".page-actions button");
    // At the top of the workspace nothing lies under the top bar: it blurs nothing.
    assert.equal((await look(app)).topbarBlur, "none");
    // A workspace taller than the window, on a layer of its own, scrolled down.
    await app.script(`
      const tall = document.createElement("div");
      tall.className = "own-layer";
      tall.style.height = "4000px";
      document.querySelector(".page-container").appendChild(tall);
      document.querySelector(".workspace").scrollTop = 900;
      return true;`);
    await app.waitFor(".workspace.scrolled");

    const before = await look(app);
    assert.equal(before.rootFilter, "none");
    assert.equal(before.workspaceOverflow, "auto");
    assert.equal(before.scrollTop, 900);
    assert.equal(before.ownLayer, "transform");
    assert.equal(before.onProcessor, paintsOnProcessor());
    const scrolledBlur = (blur) => (before.onProcessor ? assert.equal(blur, "none") : assert.match(blur, /blur\(16px\)/));
    scrolledBlur(before.topbarBlur);
    // The same bar in a window painted by a graphics device blurs.
    const toggled = await app.script(`
      const root = document.documentElement;
      const marked = root.classList.toggle("paints-on-processor");
      const topbar = getComputedStyle(document.querySelector(".topbar"));
      const blur = topbar.backdropFilter || topbar.webkitBackdropFilter;
      root.classList.toggle("paints-on-processor");
      return { marked, blur };`);
    if (toggled.marked) assert.equal(toggled.blur, "none");
    else assert.match(toggled.blur, /blur\(16px\)/);

    // Scrolled out of view under the top bar: pressed from the page.
    await app.script(`[...document.querySelectorAll(".page-actions button")].find((b) => b.textContent.includes("Nouvelle année")).click(); return true;`);
    await app.waitForText("Nouvelle année scolaire", ".modal h2");
    const open = await look(app);
    assert.match(open.rootFilter, /url\(.*#modal-background-blur.*\)/);
    assert.equal(open.backdropParent, "BODY");
    assert.equal(open.backdropFilter, "none");
    assert.equal(open.dialogFilter, "none");
    assert.equal(open.workspaceOverflow, "hidden");
    assert.equal(open.scrollTop, 900);
    assert.equal(open.ownLayer, "auto");
    assert.equal(open.topbarBlur, "none");
    const blur = await app.script(`
      const filter = document.getElementById("modal-background-blur");
      const gaussian = filter && filter.querySelector("feGaussianBlur");
      return filter instanceof SVGFilterElement && gaussian ? gaussian.getAttribute("stdDeviation") : null;`);
    assert.equal(blur, "5");
    // The dialog is what a click in its middle reaches, not the blurred root.
    const onTop = await app.script(`
      const box = document.querySelector(".modal").getBoundingClientRect();
      return !!document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest(".modal");`);
    assert.equal(onTop, true);

    await app.clickText("Annuler", ".modal button");
    await modalGone(app);
    const after = await look(app);
    assert.equal(after.rootFilter, "none");
    assert.equal(after.workspaceOverflow, "auto");
    assert.equal(after.scrollTop, 900);
    assert.equal(after.ownLayer, "transform");
    scrolledBlur(after.topbarBlur);

    // Back at the top, the blur goes.
    await app.script(`document.querySelector(".workspace").scrollTop = 0; return true;`);
    await app.waitFor(".workspace:not(.scrolled)");
    assert.equal((await look(app)).topbarBlur, "none");
  } finally {
    await app.stop();
  }
});
