// Draws the page's first screen into the built index.html: the markup App renders for the sign-in
// screen, rendered from the page's own components, so that the first frame shows it before the
// page's script has even run. Usage: node tools/predraw_page.mjs <built page folder>
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const folder = process.argv[2];
if (!folder) {
  console.error("usage: node tools/predraw_page.mjs <built page folder>");
  process.exit(2);
}

const server = await createServer({
  configFile: join(repoRoot, "vite.config.ts"),
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: "custom",
  logLevel: "warn",
});
let markup;
try {
  const { predrawnAppMarkup } = await server.ssrLoadModule("/predrawnApp.tsx");
  markup = predrawnAppMarkup();
} finally {
  await server.close();
}

const page = join(folder, "index.html");
const html = readFileSync(page, "utf8");
const emptyRoot = '<div id="root"></div>';
if (html.split(emptyRoot).length !== 2 || !markup) {
  console.error(`predraw_page: ${page} has no single empty root, or nothing was drawn`);
  process.exit(1);
}
// The style sheet before the script: the host serves the page's files one after the other, and the
// first frame waits for the styles, not for the script.
const styleSheet = /\n?\s*<link rel="stylesheet"[^>]*>/.exec(html);
const script = /<script type="module"[^>]*><\/script>/.exec(html);
let built = html;
if (styleSheet && script && styleSheet.index > script.index) {
  built = built.replace(styleSheet[0], "");
  built = built.replace(script[0], () => `${styleSheet[0].trim()}\n    ${script[0]}`);
}
writeFileSync(page, built.replace(emptyRoot, () => `<div id="root">${markup}</div>`));
