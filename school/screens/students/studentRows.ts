// The rows the students commands answer, and what the screen derives from them.

export type StudentRecord = {
  id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  gender: string | null;
  birth_date: string | null;
  birth_place: string | null;
  address: string | null;
  guardian_name: string | null;
  guardian_phone: string | null;
  notes?: string | null;
  // The lists carry `has_photo`; the photo itself comes through `students.photos`.
  photo_data?: string | null;
  has_photo?: number;
  created_at?: string;
};

// One enrolment of the viewed year with its pupil (`id` is the pupil's).
export type EnrolledStudent = StudentRecord & {
  enrollment_id: number;
  enrollment_date: string | null;
  status: string;
  class_id: number;
  class_name: string;
};

// A pupil record offered for re-enrolment: what its choice shows of it.
export type StudentChoice = Pick<StudentRecord, "id" | "registration_number" | "last_name" | "first_name" | "photo_data" | "has_photo"> & {
  enrolled_current_year: number;
  last_year: string | null;
  last_class: string | null;
};

export type SchoolClass = { id: number; academic_year_id: number; name: string };

export type ClassFolder = { schoolClass: SchoolClass; pupils: EnrolledStudent[] };

const pupilSearchText = (row: EnrolledStudent) =>
  [row.registration_number, row.last_name, row.first_name, row.class_name, row.guardian_name]
    .map((part) => part ?? "")
    .join(" ")
    .toLowerCase();

// The search over loaded rows: a pupil stays when matricule, names, class and guardian, joined by
// blanks and in lower case, contain the search text in lower case (the text is not trimmed). Each
// row's text is made once per load rather than at every key.
export function pupilFilter(rows: EnrolledStudent[]): (search: string) => EnrolledStudent[] {
  const texts = rows.map(pupilSearchText);
  return (search) => {
    const wanted = search.toLowerCase();
    return rows.filter((_, index) => texts[index].includes(wanted));
  };
}

// One folder per class of the year, in the classes' order, for the classes that keep a pupil.
// A folder of `previous` (the folders shown before) whose class keeps the very same pupils comes
// back as it was, so that a folder the search did not change is not drawn again.
export function classFolders(classes: SchoolClass[], pupils: EnrolledStudent[], previous: ClassFolder[] = []): ClassFolder[] {
  const byClass = new Map<number, EnrolledStudent[]>();
  for (const row of pupils) {
    const kept = byClass.get(row.class_id);
    if (kept) kept.push(row);
    else byClass.set(row.class_id, [row]);
  }
  const before = new Map(previous.map((folder) => [folder.schoolClass, folder]));
  const folders: ClassFolder[] = [];
  for (const schoolClass of classes) {
    const kept = byClass.get(schoolClass.id);
    if (!kept) continue;
    const shown = before.get(schoolClass);
    folders.push(shown && samePupils(shown.pupils, kept) ? shown : { schoolClass, pupils: kept });
  }
  return folders;
}

const samePupils = (a: EnrolledStudent[], b: EnrolledStudent[]) =>
  a.length === b.length && a.every((row, index) => row === b[index]);

export function headcountText(count: number): string {
  const plural = count > 1 ? "s" : "";
  return `${count} élève${plural} enregistré${plural}`;
}

// How a pupil reads in the re-enrolment choice.
export function choiceLabel(choice: StudentChoice): string {
  let label = `${choice.registration_number} · ${choice.last_name} ${choice.first_name ?? ""}`;
  if (choice.last_class) label += ` · ${choice.last_class} (${choice.last_year ?? ""})`;
  if (choice.enrolled_current_year === 1) label += " · déjà inscrit(e) cette année";
  return label;
}

// The choices of a pupil's sex, after the empty one.
export const pupilGenders = ["Féminin", "Masculin"];
