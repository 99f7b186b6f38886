// Writes answer_cases.json: what the page's script has always made of each sample answer, so the
// C++ normalisation can be checked against it character by character.
//   node shell/accounts/testdata/make_answer_cases.mjs
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const normalize = (text) =>
  (text ?? "").normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLocaleLowerCase("fr").replace(/\s+/g, "");

const ranges = [
  [0x09, 0x0d], [0x20, 0x7e], [0xa0, 0x2ff], [0x300, 0x36f], [0x370, 0x3ff], [0x400, 0x52f],
  [0x1680, 0x1680], [0x1e00, 0x1eff], [0x2000, 0x206f], [0x20a0, 0x20c0], [0x2100, 0x218f], [0x2460, 0x24ff],
  [0x3000, 0x3000], [0xfb00, 0xfb06], [0xfeff, 0xfeff], [0xff01, 0xff5e],
];
const inputs = [];
for (const [from, to] of ranges) {
  for (let cp = from; cp <= to; cp++) {
    const c = String.fromCodePoint(cp);
    inputs.push(c, "Ab" + c + "Cd", c + " É");
  }
}
inputs.push(
  "", "  Antananarivo  ", "ÉLÈVE\u00a0Rasoa", "Ny\u202fNosy-Be\t\n", "Lycée Saint-Michel d’Amparibe",
  "Fianarantsoa\u3000\ufeff\u2028x", "Σ", "ΑΣ", "ΟΔΟΣ ΟΔΟΣ.", "Σ'Α", "ΑΣ'Α", "ΑΣ.", "İstanbul", "ŒUVRE Ça",
  "Ravitoto sy henakisoa", "Akoho  mena", "e\u0301te\u0301", "\u0301\u0302", "Ǆ ǅ ǆ", "Hǻ ǺŲ",
);
const cases = inputs.map((input) => [input, normalize(input)]);
const target = fileURLToPath(new URL("./answer_cases.json", import.meta.url));
writeFileSync(target, JSON.stringify(cases).replaceAll("],[", "],\n[") + "\n");
console.log(`${cases.length} cases`);
