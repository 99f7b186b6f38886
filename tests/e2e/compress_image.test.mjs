// compressImage in the real web view: its canvas decodes, scales and encodes the picture.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";

let app;

before(async () => {
  app = await startApp();
  await app.waitUntil(() => app.script("return typeof window.tavelunePage?.compressImage === 'function'"), 10000, "window.tavelunePage.compressImage");
});

after(async () => {
  await app?.stop();
});

// Builds a picture in the page (`draw`, script text painting `context` of width × height; the
// page's policy forbids evaluating text, so it is part of the script), turns it into a file of the
// given type, compresses it and reports what came out.
function compressInPage(width, height, type, draw) {
  return app.asyncScript(
    `const [width, height, type] = arguments;
     const done = arguments[arguments.length - 1];
     (async () => {
       const canvas = document.createElement("canvas");
       canvas.width = width;
       canvas.height = height;
       { const context = canvas.getContext("2d"); ${draw} }
       const blob = await new Promise((ok) => canvas.toBlob(ok, type, 0.95));
       const file = new File([blob], "photo", { type });
       const url = await window.tavelunePage.compressImage(file);
       const image = new Image();
       await new Promise((ok, fail) => { image.onload = ok; image.onerror = () => fail(new Error("résultat illisible")); image.src = url; });
       const probe = document.createElement("canvas");
       probe.width = image.naturalWidth;
       probe.height = image.naturalHeight;
       const context = probe.getContext("2d");
       context.drawImage(image, 0, 0);
       const corner = [...context.getImageData(2, 2, 1, 1).data];
       return { sourceBytes: file.size, prefix: url.slice(0, 23), base64: url.slice(url.indexOf(",") + 1).length,
                width: image.naturalWidth, height: image.naturalHeight, corner };
     })().then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    [width, height, type],
    60000,
  );
}

function failureInPage(bytes, type) {
  return app.asyncScript(
    `const [bytes, type] = arguments;
     const done = arguments[arguments.length - 1];
     window.tavelunePage.compressImage(new File([new Uint8Array(bytes)], "fichier", { type }))
       .then(() => done("accepté"), (e) => done(String(e && e.message || e)));`,
    [bytes, type],
  );
}

// A 4000 × 3000 picture: its top-left quarter transparent, its bottom-right quarter noisy so that
// it does not compress easily (the PNG stays under the 8 MiB limit), the rest a smooth gradient.
const noisyPhoto = `
  const data = context.createImageData(width, height);
  let seed = 7;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      if (x < width / 2 && y < height / 2) continue;
      const noisy = x >= width / 2 && y >= height / 2;
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      data.data[i] = (x / width) * 255;
      data.data[i + 1] = noisy ? (seed >> 8) & 255 : 120;
      data.data[i + 2] = (y / height) * 255;
      data.data[i + 3] = 255;
    }
  }
  context.putImageData(data, 0, 0);`;

test("a large transparent PNG becomes a small JPEG data URL with a white background", async () => {
  const result = await compressInPage(4000, 3000, "image/png", noisyPhoto);
  assert.equal(result.ok, true, result.error);
  const { sourceBytes, prefix, base64, width, height, corner } = result.value;
  assert.ok(sourceBytes > 1024 * 1024 && sourceBytes <= 8 * 1024 * 1024, `source of ${sourceBytes} bytes`);
  assert.equal(prefix, "data:image/jpeg;base64,");
  assert.ok(Math.max(width, height) <= 480, `${width} × ${height}`);
  assert.ok(Math.abs(width / height - 4 / 3) < 0.02, `${width} × ${height} keeps the shape`);
  const estimate = Math.ceil(base64 * 0.75);
  assert.ok(estimate <= 10 * 1024 || Math.max(width, height) <= 150, `${estimate} bytes at ${width} × ${height}`);
  assert.ok(corner.slice(0, 3).every((c) => c >= 245), `transparent corner came out ${corner}`);
});

test("a small picture is not enlarged", async () => {
  const result = await compressInPage(100, 80, "image/jpeg", `context.fillStyle = "#18735a"; context.fillRect(0, 0, width, height);`);
  assert.equal(result.ok, true, result.error);
  assert.equal(result.value.prefix, "data:image/jpeg;base64,");
  assert.deepEqual([result.value.width, result.value.height], [100, 80]);
});

test("other files and undecodable pictures are refused in French", async () => {
  assert.equal(await failureInPage([1, 2, 3], "application/pdf"), "Sélectionnez un fichier image.");
  assert.equal(await failureInPage([1, 2, 3, 4, 5, 6, 7, 8], "image/png"), "Le format de l’image n’est pas reconnu.");
});

test("a picture of 20,000 × 20,000 pixels is refused from its header, before the web view decodes it", async () => {
  const be32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  const header = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...be32(13), 0x49, 0x48, 0x44, 0x52, ...be32(20000), ...be32(20000), 8, 6, 0, 0, 0];
  assert.equal(
    await failureInPage(header, "image/png"),
    "L’image est trop grande (20.000 × 20.000 pixels) : choisissez une image de 50 millions de pixels au plus.",
  );
});
