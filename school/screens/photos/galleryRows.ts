// The gallery's rows, searches, pupil filters and sorts.

export type StaffRow = {
  id: number;
  full_name: string;
  position: string;
  phone: string | null;
  email: string | null;
  photo_data: string | null;
  active: number;
  created_at?: string;
};

export type GalleryTeacherRow = {
  id: number;
  last_name: string;
  first_name: string | null;
  specialty: string | null;
  photo_data: string | null;
};

export type GalleryPupilRow = {
  enrollment_id: number;
  id: number;
  last_name: string;
  first_name: string | null;
  gender: string | null;
  birth_date: string | null;
  // The list carries `has_photo`; the photo comes through `students.photos`.
  photo_data?: string | null;
  has_photo?: number;
  class_id: number;
  class_name: string;
};

export type AgeBand = "" | "under6" | "6to10" | "11to14" | "15plus";
export type PupilSort = "class" | "gender" | "age" | "name";

export type PupilFilters = {
  search: string;
  classId: string; // empty: every class
  gender: string; // empty, "Féminin" or "Masculin"
  ageBand: AgeBand;
};

export const staffPositions = [
  "Directeur / Directrice",
  "Secrétaire",
  "Surveillant(e)",
  "Comptable",
  "Gardien",
  "Planton",
  "Bibliothécaire",
  "Personnel de service",
  "Autre",
];

// Whole years at `now`; a birthday counts from local midnight, and a 29 February birthday from
// 1 March in the other years (the Date constructor rolls it over). Null when the date is unknown.
export function ageOf(birthDate: string | null | undefined, now: Date): number | null {
  if (!birthDate) return null;
  const [year, month, day] = birthDate.split("-").map(Number);
  if (!Number.isFinite(year) || !Number.isFinite(month) || !Number.isFinite(day)) return null;
  const birthday = new Date(now.getFullYear(), month - 1, day);
  return now.getFullYear() - year - (now < birthday ? 1 : 0);
}

function inBand(age: number | null, band: AgeBand): boolean {
  if (band === "") return true;
  if (age === null) return false;
  switch (band) {
    case "under6":
      return age < 6;
    case "6to10":
      return age >= 6 && age <= 10;
    case "11to14":
      return age >= 11 && age <= 14;
    case "15plus":
      return age >= 15;
  }
}

export function matchingStaff(rows: StaffRow[], search: string): StaffRow[] {
  const wanted = search.trim().toLowerCase();
  return rows.filter((row) => (row.full_name + " " + row.position).toLowerCase().includes(wanted));
}

export function matchingTeachers(rows: GalleryTeacherRow[], search: string): GalleryTeacherRow[] {
  const wanted = search.trim().toLowerCase();
  return rows.filter((row) => [row.last_name, row.first_name, row.specialty].join(" ").toLowerCase().includes(wanted));
}

// One collator for every comparison: the same order as localeCompare(…, "fr"), without making a
// collator at each call.
const frenchCollator = new Intl.Collator("fr");
const french = (a: string | null, b: string | null) => frenchCollator.compare(a ?? "", b ?? "");

// A pupil of the list with what the filters and the card read of it, worked out once per load
// and day rather than at every key: the age at that moment and the name searched, lower-cased.
export type GalleryPupil = { row: GalleryPupilRow; age: number | null; name: string };

export function galleryPupils(rows: GalleryPupilRow[], now: Date): GalleryPupil[] {
  return rows.map((row) => ({
    row,
    age: ageOf(row.birth_date, now),
    name: (row.last_name + " " + (row.first_name ?? "")).toLowerCase(),
  }));
}

const pupilOrders: Record<PupilSort, (a: GalleryPupil, b: GalleryPupil) => number> = {
  class: (a, b) => french(a.row.class_name, b.row.class_name) || french(a.row.last_name, b.row.last_name),
  gender: (a, b) => french(a.row.gender, b.row.gender) || french(a.row.last_name, b.row.last_name),
  age: (a, b) => (a.age ?? 999) - (b.age ?? 999),
  name: (a, b) => french(a.row.last_name, b.row.last_name),
};

// The pupils that pass the four filters, in the chosen order; the sort is stable, so pupils that
// compare equal keep the list's own order.
export function pickPupils(pupils: GalleryPupil[], filters: PupilFilters, sort: PupilSort): GalleryPupil[] {
  const wanted = filters.search.trim().toLowerCase();
  const kept = pupils.filter(
    ({ row, age, name }) =>
      (filters.classId === "" || String(row.class_id) === filters.classId) &&
      (filters.gender === "" || row.gender === filters.gender) &&
      name.includes(wanted) &&
      inBand(age, filters.ageBand),
  );
  return kept.sort(pupilOrders[sort]);
}

export function shownPupils(rows: GalleryPupilRow[], filters: PupilFilters, sort: PupilSort, now: Date): GalleryPupilRow[] {
  return pickPupils(galleryPupils(rows, now), filters, sort).map(({ row }) => row);
}

export function pupilSubtitle({ row, age }: GalleryPupil): string {
  return row.class_name + " · " + (row.gender || "Sexe non précisé") + (age === null ? "" : " · " + age + " ans");
}

export function teacherSubtitle(row: GalleryTeacherRow): string {
  return "Enseignant" + (row.specialty ? " · " + row.specialty : "");
}
