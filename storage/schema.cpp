/*
 * Holds the SQL that builds a school's SQLite database, as two constant arrays of statement texts;
 * nothing is run here. The first creates the tables and then their basic indexes, the second adds
 * indexes that serve particular queries. The second names tables and columns of the first, so it
 * can only run once those exist. Every statement says IF NOT EXISTS, so running them again on a
 * filled database changes nothing. For the same reason a column added to a CREATE TABLE text does
 * not reach a table that is already there, and an index whose definition changes under the same
 * name keeps its old form.
 */
#include "storage/schema.hpp"

namespace tavelune::storage {

// Tables must precede the indexes on them, and each table follows those it references. The size is
// the sum of two counts: a statement too many does not compile, one too few leaves a null pointer
// at the end. References act only on connections with foreign_keys on. Deleting a student who has
// an enrollment is then refused, deleting a payment category keeps its payments with a null
// category, and deleting an enrollment without payments takes its grades along. CHECK (id = 1)
// limits a table to one row. A score of 20 is accepted, 20.5 refused. NOCASE makes "Admin" and
// "admin" one username, but folds only ASCII letters.
const std::array<const char*, kSchemaTableCount + kSchemaIndexCount> schemaStatements = {
    // ---- tables, in creation order ----
    R"sql(CREATE TABLE IF NOT EXISTS school_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL DEFAULT 'Mon établissement',
  short_name TEXT DEFAULT '',
  address TEXT DEFAULT '',
  phone TEXT DEFAULT '',
  email TEXT DEFAULT '',
  nif TEXT DEFAULT '',
  stat TEXT DEFAULT '',
  authorization_number TEXT DEFAULT '',
  authorization_date TEXT DEFAULT '',
  director_name TEXT DEFAULT '',
  slogan TEXT DEFAULT '',
  currency TEXT NOT NULL DEFAULT 'MGA',
  school_discipline TEXT DEFAULT '',
  logo_data TEXT DEFAULT '',
  background_color TEXT NOT NULL DEFAULT '#eef7f5',
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS school_discipline_sections (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(title COLLATE NOCASE)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  full_name TEXT NOT NULL,
  last_name TEXT DEFAULT '',
  first_name TEXT DEFAULT '',
  birth_date TEXT DEFAULT '',
  birth_place TEXT DEFAULT '',
  address TEXT DEFAULT '',
  phone TEXT DEFAULT '',
  email TEXT DEFAULT '',
  username TEXT NOT NULL COLLATE NOCASE UNIQUE,
  password_hash TEXT NOT NULL,
  salt TEXT NOT NULL,
  secret_question TEXT DEFAULT '',
  secret_answer_hash TEXT DEFAULT '',
  secret_salt TEXT DEFAULT '',
  role TEXT NOT NULL CHECK (role IN ('directeur','secretaire')),
  active INTEGER NOT NULL DEFAULT 1,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  profile_completed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS academic_years (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  label TEXT NOT NULL UNIQUE,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open','closed')),
  is_active INTEGER NOT NULL DEFAULT 0,
  closed_at TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS classes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  level TEXT DEFAULT '',
  capacity INTEGER DEFAULT 0,
  room TEXT DEFAULT '',
  UNIQUE(academic_year_id, name)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS students (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  registration_number TEXT NOT NULL UNIQUE,
  last_name TEXT NOT NULL,
  first_name TEXT DEFAULT '',
  gender TEXT DEFAULT '',
  birth_date TEXT DEFAULT '',
  birth_place TEXT DEFAULT '',
  address TEXT DEFAULT '',
  guardian_name TEXT DEFAULT '',
  guardian_phone TEXT DEFAULT '',
  notes TEXT DEFAULT '',
  photo_data TEXT DEFAULT '',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS enrollments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE RESTRICT,
  enrollment_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  UNIQUE(academic_year_id, student_id)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS teachers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  employee_number TEXT NOT NULL UNIQUE,
  last_name TEXT NOT NULL,
  first_name TEXT DEFAULT '',
  phone TEXT DEFAULT '',
  email TEXT DEFAULT '',
  specialty TEXT DEFAULT '',
  hire_date TEXT DEFAULT '',
  base_salary REAL NOT NULL DEFAULT 0,
  dependents INTEGER NOT NULL DEFAULT 0,
  photo_data TEXT DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS staff_members (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  full_name TEXT NOT NULL,
  position TEXT NOT NULL,
  phone TEXT DEFAULT '',
  email TEXT DEFAULT '',
  photo_data TEXT DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS subjects (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  code TEXT DEFAULT '',
  default_coefficient REAL NOT NULL DEFAULT 1,
  UNIQUE(academic_year_id, name)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS teacher_classes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  UNIQUE(academic_year_id, teacher_id, class_id)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS subject_classes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  UNIQUE(academic_year_id, subject_id, class_id)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS teacher_assignments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  UNIQUE(academic_year_id, teacher_id, class_id, subject_id)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS grades (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  period TEXT NOT NULL,
  score REAL NOT NULL CHECK (score >= 0 AND score <= 20),
  coefficient REAL NOT NULL DEFAULT 1,
  appreciation TEXT DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(enrollment_id, subject_id, period)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS report_card_details (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  period TEXT NOT NULL,
  conduct TEXT NOT NULL DEFAULT 'Bonne',
  absences INTEGER NOT NULL DEFAULT 0,
  tardiness INTEGER NOT NULL DEFAULT 0,
  decision TEXT NOT NULL DEFAULT 'Admis(e)',
  general_appreciation TEXT DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(enrollment_id, period)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS certificate_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  title TEXT NOT NULL DEFAULT 'CERTIFICAT DE SCOLARITÉ',
  body TEXT NOT NULL DEFAULT '',
  source_file_name TEXT DEFAULT '',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS activities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  category TEXT DEFAULT '',
  start_date TEXT DEFAULT '',
  end_date TEXT DEFAULT '',
  fee REAL NOT NULL DEFAULT 0,
  description TEXT DEFAULT ''
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS activity_enrollments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  activity_id INTEGER NOT NULL REFERENCES activities(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  UNIQUE(activity_id, enrollment_id)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS payment_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  frequency TEXT NOT NULL DEFAULT 'unique',
  UNIQUE(academic_year_id, name)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS payment_fee_types (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  frequency TEXT NOT NULL DEFAULT 'unique',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(academic_year_id, class_id, name)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE RESTRICT,
  class_id INTEGER REFERENCES classes(id) ON DELETE SET NULL,
  category_id INTEGER REFERENCES payment_categories(id) ON DELETE SET NULL,
  fee_type_id INTEGER REFERENCES payment_fee_types(id) ON DELETE SET NULL,
  activity_id INTEGER REFERENCES activities(id) ON DELETE SET NULL,
  batch_id TEXT DEFAULT '',
  receipt_number TEXT DEFAULT '',
  payment_date TEXT NOT NULL,
  period_month TEXT DEFAULT '',
  amount REAL NOT NULL CHECK (amount > 0),
  method TEXT NOT NULL DEFAULT 'Espèces',
  mobile_operator TEXT DEFAULT '',
  reference TEXT DEFAULT '',
  notes TEXT DEFAULT ''
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  expense_date TEXT NOT NULL,
  category TEXT NOT NULL,
  description TEXT NOT NULL,
  amount REAL NOT NULL CHECK (amount > 0),
  reference TEXT DEFAULT ''
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS payroll_rates (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  effective_date TEXT NOT NULL,
  cnaps_employee REAL NOT NULL,
  cnaps_employer REAL NOT NULL,
  ostie_employee REAL NOT NULL,
  ostie_employer REAL NOT NULL,
  contribution_ceiling REAL NOT NULL,
  family_reduction REAL NOT NULL,
  family_reduction_limit INTEGER NOT NULL,
  irsa_minimum REAL NOT NULL,
  irsa_brackets TEXT NOT NULL,
  remote_url TEXT DEFAULT '',
  auto_update INTEGER NOT NULL DEFAULT 1,
  last_checked_at TEXT,
  source_note TEXT DEFAULT ''
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS payrolls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT,
  pay_month TEXT NOT NULL,
  base_salary REAL NOT NULL,
  bonuses REAL NOT NULL DEFAULT 0,
  allowances REAL NOT NULL DEFAULT 0,
  use_cnaps INTEGER NOT NULL DEFAULT 1,
  use_ostie INTEGER NOT NULL DEFAULT 1,
  use_irsa INTEGER NOT NULL DEFAULT 1,
  cnaps_employee REAL NOT NULL DEFAULT 0,
  cnaps_employer REAL NOT NULL DEFAULT 0,
  ostie_employee REAL NOT NULL DEFAULT 0,
  ostie_employer REAL NOT NULL DEFAULT 0,
  irsa REAL NOT NULL DEFAULT 0,
  gross_salary REAL NOT NULL,
  net_salary REAL NOT NULL,
  employer_cost REAL NOT NULL,
  other_earnings_json TEXT NOT NULL DEFAULT '[]',
  other_earnings_total REAL NOT NULL DEFAULT 0,
  other_deductions_json TEXT NOT NULL DEFAULT '[]',
  other_deductions_total REAL NOT NULL DEFAULT 0,
  paid_at TEXT,
  UNIQUE(academic_year_id, teacher_id, pay_month)
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS school_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  category TEXT DEFAULT '',
  event_date TEXT NOT NULL,
  end_date TEXT DEFAULT '',
  location TEXT DEFAULT '',
  description TEXT DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS timetable_entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  day_of_week INTEGER NOT NULL CHECK (day_of_week BETWEEN 1 AND 7),
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  entry_type TEXT NOT NULL CHECK (entry_type IN ('course','activity')),
  class_id INTEGER REFERENCES classes(id) ON DELETE CASCADE,
  subject_id INTEGER REFERENCES subjects(id) ON DELETE SET NULL,
  teacher_id INTEGER REFERENCES teachers(id) ON DELETE SET NULL,
  activity_id INTEGER REFERENCES activities(id) ON DELETE SET NULL,
  title TEXT DEFAULT '',
  location TEXT DEFAULT '',
  notes TEXT DEFAULT '',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql",

    R"sql(CREATE TABLE IF NOT EXISTS student_attendance (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  attendance_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'present' CHECK (status IN ('present','absent','late','excused')),
  reason TEXT DEFAULT '',
  recorded_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(enrollment_id, attendance_date)
))sql",

    // Wrong passwords and secret answers per account, so that a pause outlives a restart. Only
    // accounts that exist get a row; a success deletes it.
    R"sql(CREATE TABLE IF NOT EXISTS sign_in_attempts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL COLLATE NOCASE UNIQUE,
  failures INTEGER NOT NULL DEFAULT 0,
  pauses INTEGER NOT NULL DEFAULT 0,
  paused_until_ms INTEGER NOT NULL DEFAULT 0,
  pause_seconds INTEGER NOT NULL DEFAULT 0
))sql",

    // ---- indexes ----
    "CREATE INDEX IF NOT EXISTS idx_classes_year ON classes(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_teacher_classes_year_class ON teacher_classes(academic_year_id, class_id)",
    "CREATE INDEX IF NOT EXISTS idx_subject_classes_year_class ON subject_classes(academic_year_id, class_id)",
    "CREATE INDEX IF NOT EXISTS idx_enrollments_year ON enrollments(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_grades_year ON grades(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_report_details_year ON report_card_details(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_payments_year ON payments(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_fee_types_class ON payment_fee_types(academic_year_id, class_id)",
    "CREATE INDEX IF NOT EXISTS idx_expenses_year ON expenses(academic_year_id)",
    "CREATE INDEX IF NOT EXISTS idx_events_year_date ON school_events(academic_year_id, event_date)",
    "CREATE INDEX IF NOT EXISTS idx_timetable_year_day ON timetable_entries(academic_year_id, day_of_week, start_time)",
    "CREATE INDEX IF NOT EXISTS idx_attendance_year_date ON student_attendance(academic_year_id, attendance_date)",
};

// The single-column indexes also let SQLite find the referencing rows when a parent is deleted,
// without scanning the table. The partial ones hold only rows matching their WHERE: a coefficient
// of 2.5 rounds to 3 and is listed, 0.3 rounds to 0, which MAX lifts to 1, and is listed too,
// while 2 equals its rounded value and is left out. A query naming an index with INDEXED BY fails
// if that index is absent, so idx_students_without_photo must exist before the lists run. A new
// pupil column that they read belongs in it too, or each row is fetched again.
const std::array<const char*, kLookupIndexCount> lookupIndexStatements = {
    "CREATE INDEX IF NOT EXISTS idx_enrollments_student ON enrollments(student_id)",
    "CREATE INDEX IF NOT EXISTS idx_enrollments_class ON enrollments(class_id)",
    "CREATE INDEX IF NOT EXISTS idx_grades_subject ON grades(subject_id)",
    "CREATE INDEX IF NOT EXISTS idx_activity_members_enrollment ON activity_enrollments(enrollment_id)",
    "CREATE INDEX IF NOT EXISTS idx_payments_class ON payments(class_id)",
    "CREATE INDEX IF NOT EXISTS idx_payments_fee_type ON payments(fee_type_id)",
    "CREATE INDEX IF NOT EXISTS idx_payments_activity ON payments(activity_id)",
    "CREATE INDEX IF NOT EXISTS idx_payments_category ON payments(category_id)",
    "CREATE INDEX IF NOT EXISTS idx_payroll_teacher ON payrolls(teacher_id)",
    // The year's payments newest first (receipts list, latest payments) come in index order,
    // without sorting the whole year.
    "CREATE INDEX IF NOT EXISTS idx_payments_year_date ON payments(academic_year_id, payment_date)",
    // The same order holding every column the finance figures read of a line, so that the year's
    // lines come from the index alone, without a look-up of each row.
    "CREATE INDEX IF NOT EXISTS idx_payments_year_date_figures ON payments(academic_year_id, payment_date, id, "
    "enrollment_id, fee_type_id, activity_id, amount)",
    // The expressions are those of the fix-ups' WHERE clauses, word for word, so that SQLite
    // answers them from these (empty) indexes.
    "CREATE INDEX IF NOT EXISTS idx_grades_coefficient_to_round ON grades(id) "
    "WHERE coefficient IS NOT MAX(1,CAST(ROUND(coefficient) AS INTEGER))",
    "CREATE INDEX IF NOT EXISTS idx_payments_receipt_number_missing ON payments(id) "
    "WHERE COALESCE(receipt_number,'')=''",
    // A pupil's row holds its photo (some 10 KB, on overflow pages that also push every row onto
    // a page of its own). The lists read pupils through this copy of every other column, named
    // with INDEXED BY, so that neither the photos nor the row pages are read.
    "CREATE INDEX IF NOT EXISTS idx_students_without_photo ON students(id, last_name, first_name, "
    "registration_number, gender, birth_date, birth_place, address, guardian_name, guardian_phone, notes, "
    "created_at)",
    // The pupils with a photo, so that whether a pupil has one is answered without reading it.
    "CREATE INDEX IF NOT EXISTS idx_students_with_photo ON students(id) WHERE COALESCE(photo_data,'')<>''",
};

}  // namespace tavelune::storage
