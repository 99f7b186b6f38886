import { describe, expect, it } from "vitest";
import { classFolders, pupilFilter, type ClassFolder, type EnrolledStudent, type SchoolClass } from "./studentRows";
import { pupil } from "./pupilTestRows";

const classes: SchoolClass[] = Array.from({ length: 12 }, (_, c) => ({ id: 50 + c, academic_year_id: 1, name: `Classe ${c + 1}` }));

// 600 pupils spread over the classes out of their order, some without first name or guardian.
const rows: EnrolledStudent[] = Array.from({ length: 600 }, (_, i) => {
  const schoolClass = classes[(i * 7) % classes.length];
  return pupil({
    id: i + 1,
    enrollment_id: 1000 + i,
    registration_number: `M${String(i).padStart(5, "0")}`,
    last_name: i % 5 === 0 ? `ÉLÈVE ${i}` : `Élève ${i}`,
    first_name: i % 9 === 0 ? null : `Prénom ${i}`,
    guardian_name: i % 4 === 0 ? null : `Parent ${i % 37}`,
    class_id: schoolClass.id,
    class_name: schoolClass.name,
  });
});

// The rule the screen always had: the parts joined by blanks, in lower case, contain the search
// in lower case; one folder per class in the classes' order, for the classes that keep a pupil.
function foldersByTheRule(search: string): ClassFolder[] {
  const kept = rows.filter((row) =>
    [row.registration_number, row.last_name, row.first_name, row.class_name, row.guardian_name]
      .map((part) => part ?? "")
      .join(" ")
      .toLowerCase()
      .includes(search.toLowerCase()),
  );
  return classes
    .map((schoolClass) => ({ schoolClass, pupils: kept.filter((row) => row.class_id === schoolClass.id) }))
    .filter((folder) => folder.pupils.length > 0);
}

const searches = ["", "é", "élève", "élève 2", "élève 25", "ÉLÈVE 10", "m0012", "classe 1", "classe 1 ", "parent 3",
  "prénom 9 classe", "  ", "9  classe", "zzz", "élève 25", "élève 2", ""];

describe("classFolders over the search", () => {
  it("gives the folders of the old rule for every search, typed one after the other", () => {
    const search = pupilFilter(rows);
    let shown: ClassFolder[] = [];
    for (const text of searches) {
      shown = classFolders(classes, search(text), shown);
      expect(shown, text).toEqual(foldersByTheRule(text));
    }
  });

  it("gives back the folders of the previous search whose pupils did not change", () => {
    const search = pupilFilter(rows);
    const all = classFolders(classes, search(""));
    const again = classFolders(classes, search("é"), all);
    expect(again).toHaveLength(all.length);
    again.forEach((folder, index) => expect(folder).toBe(all[index]));

    // "classe 1" keeps classes 1, 10, 11 and 12 whole and drops the others: those four come back.
    const some = classFolders(classes, search("classe 1"), all);
    expect(some.map((folder) => folder.schoolClass.name)).toEqual(["Classe 1", "Classe 10", "Classe 11", "Classe 12"]);
    some.forEach((folder) => expect(all).toContain(folder));

    // A search that changes a class's pupils makes a new folder for it.
    const fewer = classFolders(classes, search("élève 2"), all);
    fewer.forEach((folder) => expect(all).not.toContain(folder));
    expect(fewer).toEqual(foldersByTheRule("élève 2"));
  });
});
