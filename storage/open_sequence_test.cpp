/*
 * Checks the open sequence on SQLite files in a temporary folder: a new database, one of an older
 * shape, one edited between two openings and one whose upgrade stopped midway. The fixture holds a
 * single connection, and openAgain replaces it and runs the sequence on the same file, as a
 * restart would. The ids and values expected after an upgrade come from the rows of
 * kLegacyDatabase, so the script and the expectations have to change together. Tests of repeated
 * openings compare whole dumps, and the last two read SQLite's query plans instead of data.
 */
#include "storage/open_sequence.hpp"

#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "storage/data_fixups.hpp"
#include "storage/schema.hpp"
#include "storage/test_support/sample_school.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::storage {
namespace {

// A database as an older version left it: several tables of an earlier shape, others missing, and
// data that the fix-ups repair.
constexpr const char* kLegacyDatabase = R"sql(
CREATE TABLE school_settings (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL DEFAULT 'Mon établissement',
  short_name TEXT DEFAULT '', address TEXT DEFAULT '', phone TEXT DEFAULT '', email TEXT DEFAULT '', nif TEXT DEFAULT '',
  stat TEXT DEFAULT '', authorization_number TEXT DEFAULT '', authorization_date TEXT DEFAULT '',
  director_name TEXT DEFAULT '', school_discipline TEXT DEFAULT '', updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, full_name TEXT NOT NULL,
  username TEXT NOT NULL COLLATE NOCASE UNIQUE, password_hash TEXT NOT NULL, salt TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('directeur','secretaire')), active INTEGER NOT NULL DEFAULT 1,
  must_change_password INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE academic_years (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL UNIQUE, start_date TEXT NOT NULL,
  end_date TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open','closed')),
  is_active INTEGER NOT NULL DEFAULT 0, closed_at TEXT, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE, name TEXT NOT NULL,
  level TEXT DEFAULT '', capacity INTEGER DEFAULT 0, room TEXT DEFAULT '', UNIQUE(academic_year_id, name));
CREATE TABLE students (id INTEGER PRIMARY KEY AUTOINCREMENT, registration_number TEXT NOT NULL UNIQUE,
  last_name TEXT NOT NULL, first_name TEXT DEFAULT '', gender TEXT DEFAULT '', birth_date TEXT DEFAULT '',
  birth_place TEXT DEFAULT '', address TEXT DEFAULT '', guardian_name TEXT DEFAULT '', guardian_phone TEXT DEFAULT '',
  notes TEXT DEFAULT '', created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE enrollments (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE RESTRICT, enrollment_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active', UNIQUE(academic_year_id, student_id));
CREATE TABLE teachers (id INTEGER PRIMARY KEY AUTOINCREMENT, employee_number TEXT NOT NULL UNIQUE,
  last_name TEXT NOT NULL, first_name TEXT DEFAULT '', phone TEXT DEFAULT '', email TEXT DEFAULT '',
  specialty TEXT DEFAULT '', hire_date TEXT DEFAULT '', base_salary REAL NOT NULL DEFAULT 0,
  dependents INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1);
CREATE TABLE subjects (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE, name TEXT NOT NULL,
  code TEXT DEFAULT '', default_coefficient REAL NOT NULL DEFAULT 1, UNIQUE(academic_year_id, name));
CREATE TABLE teacher_classes (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE, UNIQUE(academic_year_id, teacher_id, class_id));
CREATE TABLE teacher_assignments (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  UNIQUE(academic_year_id, teacher_id, class_id, subject_id));
CREATE TABLE grades (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE, period TEXT NOT NULL,
  score REAL NOT NULL CHECK (score >= 0 AND score <= 20), coefficient REAL NOT NULL DEFAULT 1,
  appreciation TEXT DEFAULT '', updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(enrollment_id, subject_id, period));
CREATE TABLE report_card_details (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE, period TEXT NOT NULL,
  conduct TEXT NOT NULL DEFAULT 'Bonne', absences INTEGER NOT NULL DEFAULT 0, tardiness INTEGER NOT NULL DEFAULT 0,
  general_appreciation TEXT DEFAULT '', updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(enrollment_id, period));
CREATE TABLE activities (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE, name TEXT NOT NULL,
  category TEXT DEFAULT '', start_date TEXT DEFAULT '', end_date TEXT DEFAULT '', fee REAL NOT NULL DEFAULT 0,
  description TEXT DEFAULT '');
CREATE TABLE payment_categories (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE, name TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0, frequency TEXT NOT NULL DEFAULT 'unique', UNIQUE(academic_year_id, name));
CREATE TABLE payments (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE RESTRICT,
  category_id INTEGER REFERENCES payment_categories(id) ON DELETE SET NULL,
  activity_id INTEGER REFERENCES activities(id) ON DELETE SET NULL, payment_date TEXT NOT NULL,
  amount REAL NOT NULL CHECK (amount > 0), method TEXT NOT NULL DEFAULT 'Espèces', reference TEXT DEFAULT '',
  notes TEXT DEFAULT '');
CREATE TABLE payrolls (id INTEGER PRIMARY KEY AUTOINCREMENT,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,
  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE RESTRICT, pay_month TEXT NOT NULL,
  base_salary REAL NOT NULL, bonuses REAL NOT NULL DEFAULT 0, allowances REAL NOT NULL DEFAULT 0,
  use_cnaps INTEGER NOT NULL DEFAULT 1, use_ostie INTEGER NOT NULL DEFAULT 1, use_irsa INTEGER NOT NULL DEFAULT 1,
  cnaps_employee REAL NOT NULL DEFAULT 0, cnaps_employer REAL NOT NULL DEFAULT 0, ostie_employee REAL NOT NULL DEFAULT 0,
  ostie_employer REAL NOT NULL DEFAULT 0, irsa REAL NOT NULL DEFAULT 0, gross_salary REAL NOT NULL,
  net_salary REAL NOT NULL, employer_cost REAL NOT NULL, paid_at TEXT, UNIQUE(academic_year_id, teacher_id, pay_month));

INSERT INTO school_settings (id,name,school_discipline)
  VALUES (1,'École Les Palmiers','  Respect des horaires.' || char(10) || 'Pas de téléphone.');
INSERT INTO users (id,full_name,username,password_hash,salt,role) VALUES (1,'Ancien Directeur','direction','h','s','directeur');
INSERT INTO academic_years (id,label,start_date,end_date,status,is_active,closed_at) VALUES
  (1,'2022-2023','2022-09-01','2023-06-30','closed',1,'2023-07-01 08:00:00'),
  (2,'2023-2024','2023-09-01','2024-06-30','open',1,NULL);
INSERT INTO classes (id,academic_year_id,name) VALUES (1,1,'CM1'),(2,1,'CM2'),(3,2,'CM1');
INSERT INTO students (id,registration_number,last_name) VALUES (1,'M001','Rabe'),(2,'M002','Rakoto');
INSERT INTO enrollments (id,academic_year_id,student_id,class_id,enrollment_date) VALUES
  (1,1,1,1,'2022-09-05'),(2,2,1,3,'2023-09-04'),(3,2,2,3,'2023-09-04');
INSERT INTO teachers (id,employee_number,last_name,base_salary) VALUES (1,'T001','Rasoa',500000);
INSERT INTO subjects (id,academic_year_id,name,default_coefficient) VALUES
  (1,1,'Maths',2.5),(2,1,'Français',0.5),(3,2,'Maths',1.49),(4,2,'Histoire',0),(5,2,'Sport',-3);
INSERT INTO teacher_assignments (academic_year_id,teacher_id,class_id,subject_id) VALUES (1,1,1,1);
INSERT INTO grades (id,academic_year_id,enrollment_id,subject_id,period,score,coefficient) VALUES
  (1,1,1,1,'1er trimestre',12,2.5),(2,1,1,2,'1er trimestre',14,0.5),(3,2,2,3,'1er trimestre',9,1.49),
  (4,2,2,4,'1er trimestre',11,0),(5,2,3,5,'1er trimestre',16,-3);
INSERT INTO report_card_details (academic_year_id,enrollment_id,period) VALUES (1,1,'1er trimestre');
INSERT INTO activities (id,academic_year_id,name,fee) VALUES (1,2,'Football',5000);
INSERT INTO payment_categories (id,academic_year_id,name,amount,frequency) VALUES
  (1,1,'Écolage',30000,'mensuel'),(2,2,'Inscription',20000,'unique');
INSERT INTO payments (id,academic_year_id,enrollment_id,category_id,activity_id,payment_date,amount) VALUES
  (1,1,1,1,NULL,'2022-10-03',30000),(2,2,3,2,NULL,'2023-09-10',20000),(3,2,2,NULL,1,'2023-10-02',5000);
INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,employer_cost)
  VALUES (2,1,'2023-10',500000,500000,450000,590000);
)sql";

// Written out in full rather than taken from the seeding code, so that a change to the seeded text
// shows up as a failure. The adjacent literals join with nothing between them, which is why each
// piece that breaks between words ends in a space. The placeholders are stored unfilled.
const std::string kSeedBody =
    "Je soussigné(e), {{DIRECTEUR}}, Directeur/Directrice de {{ECOLE}}, certifie que l'élève {{NOM_ELEVE}}, matricule "
    "{{MATRICULE}}, né(e) le {{DATE_NAISSANCE}} à {{LIEU_NAISSANCE}}, est régulièrement inscrit(e) en classe de "
    "{{CLASSE}} au titre de l'année scolaire {{ANNEE_SCOLAIRE}}.\n\nLe présent certificat est délivré à "
    "l'intéressé(e) pour servir et valoir ce que de droit.";

// The form SQLite's CURRENT_TIMESTAMP gives, for example 2024-01-31 08:05:09. The moment itself
// changes with each run, so the tests can check only the shape; regex_match requires the whole
// text to fit, not just a part of it.
const std::regex kTimestamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

// GoogleTest builds a new fixture for each test, so every test starts from its own folder and an
// empty database, and no test can depend on rows left by another.
class OpenSequenceTest : public ::testing::Test {
protected:
    // Only connects. The sequence is left to the test, because some tests must first lay down
    // tables of an older shape, which the sequence would otherwise create in their current one.
    void SetUp() override { reconnect(); }

    void reconnect() {
        // Closes the old connection first. Assigning alone would build the new connection while
        // the old one was still open on the same file, which is not what a restart does.
        connection_.reset();
        connection_ = std::make_unique<Connection>(folder_ / "tavelune.db");
        // Many SQLite settings, foreign key enforcement among them, belong to the connection and
        // not to the file, so they are applied again after each reconnection.
        connection_->applySettings();
    }
    // One opening of the program: fresh settings, then the whole sequence.
    void openAgain() {
        reconnect();
        testing::runTestOpenSequence(c());
    }
    Connection& c() { return *connection_; }
    Json rows(const std::string& sql) { return c().select(sql); }
    // Gives the first row as an object, or a JSON null when the query finds nothing, which lets a
    // test check for absence with is_null. Further rows are dropped silently, so a query that
    // could match several needs rows or count.
    Json one(const std::string& sql) {
        const Json found = c().select(sql);
        return found.empty() ? Json(nullptr) : found.front();
    }
    // The argument is pasted after FROM, so it may carry a condition as well as a table name:
    // "subjects WHERE typeof(default_coefficient)<>'real'" counts only the rows that break the
    // rule. It is meant for fixed texts of the tests.
    std::size_t count(const std::string& table) {
        return one("SELECT COUNT(*) AS n FROM " + table)["n"].get<std::size_t>();
    }
    // Needs a database without these tables, since the script creates them without IF NOT EXISTS.
    // The upgrade then runs on a new connection, so it reads the old shape from the file as a
    // first start after an update would.
    void openLegacy() {
        c().exec(kLegacyDatabase);
        openAgain();
    }

    testing::TempDir folder_;
    // Declared after folder_ and therefore destroyed before it, so the database is closed by the
    // time its folder goes.
    std::unique_ptr<Connection> connection_;
};

// A new school must hold the full schema and one row each in the settings, payroll rates and
// certificate templates, with nothing added by the fix-ups on the way.
TEST_F(OpenSequenceTest, NewDatabaseGetsTheWholeSchemaAndTheThreeSeedRowsOnly) {
    testing::runTestOpenSequence(c());

    // SQLite creates sqlite_sequence by itself once a table uses AUTOINCREMENT, so it is left out
    // of the count. A table added to the schema changes this number here and in the legacy test.
    EXPECT_EQ(count("sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"), 28u);
    // The indexes SQLite makes for UNIQUE constraints have a NULL sql and are not counted. What
    // remains is 14 indexes plus the lookup indexes, whose number follows kLookupIndexCount.
    EXPECT_EQ(count("sqlite_master WHERE type='index' AND sql IS NOT NULL"), 14u + kLookupIndexCount);
    // SQLite keeps the text of the CREATE statement but drops IF NOT EXISTS from it, hence the
    // shorter text here. Spacing inside the column list is kept, so it has to match the statement
    // in runOpenSequence exactly.
    EXPECT_EQ(one("SELECT sql FROM sqlite_master WHERE name='idx_payments_batch'")["sql"],
              "CREATE INDEX idx_payments_batch ON payments(batch_id)");
    EXPECT_EQ(one("SELECT sql FROM sqlite_master WHERE name='idx_payments_month'")["sql"],
              "CREATE INDEX idx_payments_month ON payments(enrollment_id,fee_type_id,period_month)");

    Json settings = one("SELECT * FROM school_settings");
    ASSERT_TRUE(std::regex_match(settings["updated_at"].get<std::string>(), kTimestamp));
    // With the one changing value checked and removed, the rest of the row can be compared as a
    // whole. A column added to the table later makes this fail until it is listed with its
    // default.
    settings.erase("updated_at");
    EXPECT_EQ(settings, Json({{"id", 1}, {"name", "Mon établissement"}, {"short_name", ""}, {"address", ""},
                              {"phone", ""}, {"email", ""}, {"nif", ""}, {"stat", ""}, {"authorization_number", ""},
                              {"authorization_date", ""}, {"director_name", ""}, {"slogan", ""}, {"currency", "MGA"},
                              {"school_discipline", ""}, {"logo_data", ""}, {"background_color", "#eef7f5"}}));

    // The payroll row holds what the caller's seed gave, whole numbers as integers where the column is.
    const Json rates = one("SELECT *, typeof(cnaps_employee) AS real_type, typeof(family_reduction_limit) AS int_type "
                           "FROM payroll_rates");
    // The typeof columns are needed because the JSON comparison takes 4 and 4.0 as equal and could
    // not tell how SQLite stored the number. The brackets are compared as plain text, so their
    // spacing and key order count too.
    EXPECT_EQ(rates, Json({{"id", 1},
                           {"effective_date", "2001-02-03"},
                           {"cnaps_employee", 1.5},
                           {"cnaps_employer", 12.0},
                           {"ostie_employee", 2.0},
                           {"ostie_employer", 4.5},
                           {"contribution_ceiling", 1000000.0},
                           {"family_reduction", 1500.0},
                           {"family_reduction_limit", 4},
                           {"irsa_minimum", 2500.0},
                           {"irsa_brackets", R"([{"from":0,"to":null,"rate":10}])"},
                           {"remote_url", ""},
                           {"auto_update", 1},
                           {"last_checked_at", nullptr},
                           {"source_note", "Taux d’essai"},
                           {"real_type", "real"},
                           {"int_type", "integer"}}));

    const Json templates = rows("SELECT * FROM certificate_templates");
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0]["id"], 1);
    EXPECT_EQ(templates[0]["name"], "Certificat de scolarité");
    EXPECT_EQ(templates[0]["title"], "CERTIFICAT DE SCOLARITÉ");
    EXPECT_EQ(templates[0]["body"], kSeedBody);
    EXPECT_EQ(templates[0]["source_file_name"], "");
    EXPECT_TRUE(std::regex_match(templates[0]["created_at"].get<std::string>(), kTimestamp));
    EXPECT_EQ(templates[0]["updated_at"], templates[0]["created_at"]);

    // Goes through the table names SQLite reports instead of a fixed list, so a table added later
    // is covered at once. sqlite_sequence is skipped because it gets a row as soon as an
    // AUTOINCREMENT table is filled. The streamed name tells which table was not empty.
    for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN "
                                  "('school_settings','payroll_rates','certificate_templates','sqlite_sequence')")) {
        EXPECT_EQ(count(table["name"].get<std::string>()), 0u) << table["name"];
    }
}

// Checks the placeholders apart from the wording: a misspelt, missing or moved one changes the
// list found, whatever the text around it says.
TEST_F(OpenSequenceTest, TheSeedBodyHoldsTheEightPlaceholdersInOrder) {
    testing::runTestOpenSequence(c());
    const std::string body = one("SELECT body FROM certificate_templates WHERE id=1")["body"].get<std::string>();
    std::vector<std::string> found;
    const std::regex placeholder(R"(\{\{[A-Z_]+\}\})");
    // The iterator keeps references into both the text and the pattern, so body and placeholder
    // have to be named variables that outlive the loop, not temporaries.
    for (auto it = std::sregex_iterator(body.begin(), body.end(), placeholder); it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    EXPECT_EQ(found, (std::vector<std::string>{"{{DIRECTEUR}}", "{{ECOLE}}", "{{NOM_ELEVE}}", "{{MATRICULE}}",
                                               "{{DATE_NAISSANCE}}", "{{LIEU_NAISSANCE}}", "{{CLASSE}}",
                                               "{{ANNEE_SCOLAIRE}}"}));
    EXPECT_EQ(body.find("’"), std::string::npos);  // plain apostrophes
}

// Uses the program's Database class on a file of its own instead of the fixture's connection, so
// the sequence runs from within a real opening. The reference dump is taken at the second opening,
// not the first: the sample rows are inserted after the first sequence has run, so the second may
// still have something to repair in them. The third must then leave everything as it is.
TEST_F(OpenSequenceTest, OpeningTwiceThroughTheDatabaseChangesNothing) {
    const auto file = folder_ / "twice.db";
    {
        auto db = testing::openTestDatabaseWith(file, testing::runTestOpenSequence);
        // The block ends right after this, which closes the database before the next opening.
        db->onWriter([](Connection& w) { testing::fillSampleSchool(w, {}); });
    }
    std::string first;
    {
        auto db = testing::openTestDatabaseWith(file, testing::runTestOpenSequence);
        first = db->onWriter([](Connection& w) { return testing::dumpDatabase(w); });
    }
    auto db = testing::openTestDatabaseWith(file, testing::runTestOpenSequence);
    EXPECT_EQ(db->onWriter([](Connection& w) { return testing::dumpDatabase(w); }), first);
    // Guards the comparison above: two dumps without the sample school would be equal as well and
    // prove nothing.
    EXPECT_NE(first.find("Classe 3"), std::string::npos);
}

// Rows written before a column existed must read back with the default from its definition, while
// values already stored, such as the school's name, stay untouched.
TEST_F(OpenSequenceTest, LegacyDatabaseGainsTheMissingColumnsWithTheirDefaults) {
    openLegacy();

    // The same two totals as for a new database: tables the old file lacked are created, and the
    // indexes on added columns are there too.
    EXPECT_EQ(count("sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"), 28u);
    EXPECT_EQ(count("sqlite_master WHERE type='index' AND sql IS NOT NULL"), 14u + kLookupIndexCount);

    const Json settings = one("SELECT name, logo_data, background_color, currency, slogan FROM school_settings");
    EXPECT_EQ(settings, Json({{"name", "École Les Palmiers"}, {"logo_data", ""}, {"background_color", "#eef7f5"},
                              {"currency", "MGA"}, {"slogan", ""}}));
    EXPECT_EQ(one("SELECT photo_data FROM students WHERE id=1")["photo_data"], "");
    EXPECT_EQ(one("SELECT photo_data FROM teachers WHERE id=1")["photo_data"], "");
    // The report card row was inserted without a decision, so this value can only come from the
    // default of the added column.
    EXPECT_EQ(one("SELECT decision FROM report_card_details")["decision"], "Admis(e)");
    EXPECT_EQ(one("SELECT last_name, first_name, birth_date, birth_place, address, phone, email, secret_question, "
                  "secret_answer_hash, secret_salt, profile_completed FROM users WHERE id=1"),
              Json({{"last_name", ""}, {"first_name", ""}, {"birth_date", ""}, {"birth_place", ""}, {"address", ""},
                    {"phone", ""}, {"email", ""}, {"secret_question", ""}, {"secret_answer_hash", ""},
                    {"secret_salt", ""}, {"profile_completed", 0}}));
    EXPECT_EQ(one("SELECT other_earnings_json, other_earnings_total, other_deductions_json, other_deductions_total "
                  "FROM payrolls"),
              Json({{"other_earnings_json", "[]"}, {"other_earnings_total", 0.0}, {"other_deductions_json", "[]"},
                    {"other_deductions_total", 0.0}}));
    // The added columns stand after the old ones.
    EXPECT_EQ(rows("PRAGMA table_info(users)").back()["name"], "profile_completed");
    // The seeds keep the existing settings row and add the missing ones.
    EXPECT_EQ(count("payroll_rates"), 1u);
    EXPECT_EQ(one("SELECT body FROM certificate_templates WHERE id=1")["body"], kSeedBody);
}

// Follows the rows of the legacy script through the data fix-ups. Because the expected rows are
// complete and ordered by id or class, a row too many fails just as a missing one does.
TEST_F(OpenSequenceTest, LegacyDataIsRepaired) {
    openLegacy();

    // Both years start out active in the script. Year 1 is closed and loses the flag; year 2 is
    // open and keeps it.
    EXPECT_EQ(rows("SELECT id, is_active FROM academic_years ORDER BY id"),
              Json::parse(R"([{"id":1,"is_active":0},{"id":2,"is_active":1}])"));

    // Coefficients become whole numbers of at least 1: 2.5 rounds to 3, 0.5 to 1 and 1.49 to 1,
    // while 0 and -3 are raised to 1.
    EXPECT_EQ(rows("SELECT default_coefficient AS k FROM subjects ORDER BY id"),
              Json::parse(R"([{"k":3.0},{"k":1.0},{"k":1.0},{"k":1.0},{"k":1.0}])"));
    // Each grade carries its own copy of the coefficient, so the same five values have to be
    // repaired here as well and not only in the subjects.
    EXPECT_EQ(rows("SELECT coefficient AS k FROM grades ORDER BY id"),
              Json::parse(R"([{"k":3.0},{"k":1.0},{"k":1.0},{"k":1.0},{"k":1.0}])"));
    // Asks SQLite for the storage class, since the JSON comparison above would accept an integer 3
    // for 3.0.
    EXPECT_EQ(count("subjects WHERE typeof(default_coefficient)<>'real'"), 0u);
    EXPECT_EQ(count("grades WHERE typeof(coefficient)<>'real'"), 0u);

    // The script fills teacher_assignments but leaves teacher_classes empty, so this single link
    // is derived from the assignment of teacher 1 to class 1 in year 1.
    EXPECT_EQ(rows("SELECT academic_year_id AS y, teacher_id AS t, class_id AS c FROM teacher_classes"),
              Json::parse(R"([{"y":1,"t":1,"c":1}])"));
    // Maths keeps its one class from the assignment; the unlinked subjects go to every class of their year.
    EXPECT_EQ(rows("SELECT academic_year_id AS y, subject_id AS s, class_id AS c FROM subject_classes "
                   "ORDER BY s, c"),
              Json::parse(R"([{"y":1,"s":1,"c":1},{"y":1,"s":2,"c":1},{"y":1,"s":2,"c":2},)"
                          R"({"y":2,"s":3,"c":3},{"y":2,"s":4,"c":3},{"y":2,"s":5,"c":3}])"));

    // A former category belonged to a whole year, a fee type belongs to one class. Year 1 has
    // classes 1 and 2, so its one category becomes two fee types; year 2 has only class 3, so its
    // category becomes one. Amount and frequency are carried over.
    EXPECT_EQ(rows("SELECT academic_year_id AS y, class_id AS c, name, amount, frequency FROM payment_fee_types "
                   "ORDER BY y, c"),
              Json::parse(R"([{"y":1,"c":1,"name":"Écolage","amount":30000.0,"frequency":"mensuel"},)"
                          R"({"y":1,"c":2,"name":"Écolage","amount":30000.0,"frequency":"mensuel"},)"
                          R"({"y":2,"c":3,"name":"Inscription","amount":20000.0,"frequency":"unique"}])"));

    // The class is found through the enrollment: payment 1 has enrollment 1 and so class 1,
    // payment 2 has enrollment 3 and so class 3. Payment 3 was made for an activity and has no
    // category, so its fee type stays NULL; the LEFT JOIN keeps it in the result. Batch and
    // receipt numbers are built from the payment's id.
    EXPECT_EQ(rows("SELECT p.id, p.class_id, f.name AS fee, f.class_id AS fee_class, p.batch_id, p.receipt_number "
                   "FROM payments p LEFT JOIN payment_fee_types f ON f.id=p.fee_type_id ORDER BY p.id"),
              Json::parse(R"([)"
                          R"({"id":1,"class_id":1,"fee":"Écolage","fee_class":1,"batch_id":"LEGACY-1",)"
                          R"("receipt_number":"REC-ANCIEN-1"},)"
                          R"({"id":2,"class_id":3,"fee":"Inscription","fee_class":3,"batch_id":"LEGACY-2",)"
                          R"("receipt_number":"REC-ANCIEN-2"},)"
                          R"({"id":3,"class_id":3,"fee":null,"fee_class":null,"batch_id":"LEGACY-3",)"
                          R"("receipt_number":"REC-ANCIEN-3"}])"));

    // The old text arrives unchanged, with its two leading spaces and the line break that the
    // script wrote as char(10).
    EXPECT_EQ(rows("SELECT title, content, sort_order FROM school_discipline_sections"),
              Json::array({{{"title", "Règles générales"},
                            {"content", "  Respect des horaires.\nPas de téléphone."},
                            {"sort_order", 0}}}));
}

// Stricter than the test with the sample school: the dump is taken right after the upgrade, so one
// opening has to finish every repair. Anything left for the second opening, or redone at the
// third, would change the dump.
TEST_F(OpenSequenceTest, UpgradedLegacyDatabaseStaysAsItIsAtTheNextOpenings) {
    openLegacy();
    const std::string upgraded = testing::dumpDatabase(c());
    openAgain();
    EXPECT_EQ(testing::dumpDatabase(c()), upgraded);
    openAgain();
    EXPECT_EQ(testing::dumpDatabase(c()), upgraded);
}

// The fix-ups are not a one-time migration. They look at the data at each opening, so rows that
// come to need repair later are repaired then, and values that need none are kept.
TEST_F(OpenSequenceTest, FixUpsActAgainOnLaterChanges) {
    openLegacy();
    // Each statement sets up one of the checks below. The batch and receipt numbers are set to
    // NULL, though the added columns default to an empty text, so NULL has to count as missing
    // too. The text 'beaucoup' cannot be converted, so SQLite stores it as text even in a REAL
    // column.
    c().exec(
        "DELETE FROM subject_classes WHERE subject_id=2;"
        "INSERT INTO classes (id,academic_year_id,name) VALUES (10,1,'CE2');"
        "UPDATE payment_fee_types SET amount=35000 WHERE academic_year_id=1 AND class_id=1;"
        "DELETE FROM school_discipline_sections;"
        "UPDATE payments SET batch_id=NULL, receipt_number=NULL WHERE id=3;"
        "UPDATE grades SET coefficient='beaucoup' WHERE id=1;"
        "UPDATE grades SET coefficient=4.5 WHERE id=2;");
    openAgain();

    // Gets the same numbers as at the first upgrade, because they depend only on the payment's id.
    EXPECT_EQ(one("SELECT batch_id, receipt_number FROM payments WHERE id=3"),
              Json({{"batch_id", "LEGACY-3"}, {"receipt_number", "REC-ANCIEN-3"}}));
    // Text that is not a number falls back to 1, and 4.5 is rounded up to 5. Both must end up
    // stored as real.
    EXPECT_EQ(rows("SELECT coefficient AS k, typeof(coefficient) AS t FROM grades WHERE id<=2 ORDER BY id"),
              Json::parse(R"([{"k":1.0,"t":"real"},{"k":5.0,"t":"real"}])"));

    // A subject that lost its last link goes back to every class of its year, the new one included.
    EXPECT_EQ(rows("SELECT class_id AS c FROM subject_classes WHERE subject_id=2 ORDER BY c"),
              Json::parse(R"([{"c":1},{"c":2},{"c":10}])"));
    // The new class receives the former category; the edited fee type keeps its amount.
    EXPECT_EQ(rows("SELECT class_id AS c, amount FROM payment_fee_types WHERE academic_year_id=1 ORDER BY c"),
              Json::parse(R"([{"c":1,"amount":35000.0},{"c":2,"amount":30000.0},{"c":10,"amount":30000.0}])"));
    // The legacy discipline text comes back once every section is gone.
    EXPECT_EQ(count("school_discipline_sections WHERE title='Règles générales'"), 1u);
}

// The seed fills a gap and never corrects: it is held back by a row with id 1 or by another row
// with the same name, and otherwise writes the original text again.
TEST_F(OpenSequenceTest, CertificateTemplateOneComesBackUnlessItsNameIsTaken) {
    testing::runTestOpenSequence(c());
    c().execute("UPDATE certificate_templates SET body='Texte modifié' WHERE id=1");
    openAgain();
    // Row 1 exists, so the school's own wording survives the opening.
    EXPECT_EQ(one("SELECT body FROM certificate_templates WHERE id=1")["body"], "Texte modifié");

    c().execute("DELETE FROM certificate_templates WHERE id=1");
    openAgain();
    // Deleting the row also drops the edit made above; what returns is the standard text, not the
    // modified one.
    EXPECT_EQ(one("SELECT body FROM certificate_templates WHERE id=1")["body"], kSeedBody);

    // A name equal ignoring ASCII case blocks the seed; one differing in an accented letter does not.
    c().exec("DELETE FROM certificate_templates; INSERT INTO certificate_templates (id,name) VALUES (5,'CERTIFICAT DE SCOLARITé')");
    openAgain();
    // Row 5 holds the seed's name up to the case of its ASCII letters, with the é itself
    // unchanged, so the name counts as taken.
    EXPECT_TRUE(one("SELECT id FROM certificate_templates WHERE id=1").is_null());
    c().exec("UPDATE certificate_templates SET name='CERTIFICAT DE SCOLARITÉ' WHERE id=5");
    openAgain();
    // É and é differ because SQLite's NOCASE folds only the letters A to Z. The name is therefore
    // free, and the seeded row 1 now stands beside row 5.
    EXPECT_EQ(count("certificate_templates"), 2u);
}

// The hand-made settings table has just the columns this case needs. Since the row already exists
// before the sequence runs, the discipline copy does see its text, and only the four blanks keep
// it from making a section.
TEST_F(OpenSequenceTest, LegacyDisciplineTextMadeOfBlanksMakesNoSection) {
    c().exec(
        "CREATE TABLE school_settings (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL DEFAULT 'x', "
        "school_discipline TEXT DEFAULT '');"
        "INSERT INTO school_settings (id, school_discipline) VALUES (1, '    ');");
    testing::runTestOpenSequence(c());
    EXPECT_EQ(count("school_discipline_sections"), 0u);
}

// An upgrade that failed partway must not need any clean-up of its finished steps: the next
// opening skips the columns it finds and goes on with the rest.
TEST_F(OpenSequenceTest, ASequenceStoppedHalfWayCompletesAtTheNextOpening) {
    c().exec(kLegacyDatabase);
    // An earlier opening got as far as the user columns, then failed.
    for (const char* column : {"last_name", "first_name"}) ensureColumn(c(), "users", column, "TEXT DEFAULT ''");
    // A table with the right name but only an id. The schema step leaves an existing table alone,
    // so the columns that the discipline copy has to fill are lacking.
    c().execute("CREATE TABLE IF NOT EXISTS school_discipline_sections (id INTEGER PRIMARY KEY)");
    EXPECT_ANY_THROW(testing::runTestOpenSequence(c()));  // the section table of a wrong shape stops the sequence

    // Removes the obstacle, so that the next opening can create the table in its proper shape.
    c().exec("DROP TABLE school_discipline_sections");
    openAgain();
    // The three checks cover different stages: the payment fix-ups ran, the user columns were
    // completed after the two already there, and the discipline text was copied.
    EXPECT_EQ(one("SELECT batch_id FROM payments WHERE id=1")["batch_id"], "LEGACY-1");
    EXPECT_EQ(rows("PRAGMA table_info(users)").back()["name"], "profile_completed");
    EXPECT_EQ(count("school_discipline_sections"), 1u);
}

}  // namespace
}  // namespace tavelune::storage

namespace tavelune::storage {
namespace {

// A school with nothing to repair must not pay a full read of its large tables at each start:
// every fix-up that touches grades or payments finds its rows through an index.
TEST_F(OpenSequenceTest, FixUpsOfTheLargeTablesReadThroughAnIndex) {
    testing::runTestOpenSequence(c());
    testing::fillSampleSchool(c(), {});
    // Run again after the sample rows are in, so that anything the fix-ups would change in them is
    // settled and the school is one with nothing left to repair.
    testing::runTestOpenSequence(c());
    int checked = 0;
    for (const std::string statement : fixups::kDataFixups) {
        // rfind with position 0 can match only at the start, so this is a prefix test. A statement
        // that began with a blank or another spelling would be passed over, which the count at the
        // end is there to notice.
        if (statement.rfind("UPDATE grades", 0) != 0 && statement.rfind("UPDATE payments", 0) != 0) continue;
        ++checked;
        // EXPLAIN QUERY PLAN describes how SQLite would find the rows and does not run the update.
        for (const Json& step : rows("EXPLAIN QUERY PLAN " + statement)) {
            // A walk of a partial index that holds only the rows to fix is what a guard should be.
            const std::string detail = step["detail"].get<std::string>();
            // The exemption goes by index name: a partial index on these tables whose name lacks
            // both endings would be reported as a full scan when it is walked.
            if (detail.find("_to_round") != std::string::npos || detail.find("_missing") != std::string::npos) continue;
            // A plan line that starts with SCAN walks all the entries, while SEARCH goes straight
            // to the matching ones. Either table is refused as a scan in any of these statements,
            // since a fix-up of one may read the other.
            EXPECT_NE(detail.rfind("SCAN grades", 0), 0u) << statement << "\n  " << detail;
            EXPECT_NE(detail.rfind("SCAN payments", 0), 0u) << statement << "\n  " << detail;
        }
    }
    // Keeps the test from passing with nothing examined. Adding or removing a fix-up that updates
    // grades or payments means changing this number.
    EXPECT_EQ(checked, 5);
}

// The year's payments newest first, as the receipts list and the latest payments read them, come
// in the order of an index rather than through a sort of the whole year.
TEST_F(OpenSequenceTest, YearsPaymentsNewestFirstNeedNoSort) {
    // No rows are needed, since the plan is worked out from the schema and its indexes.
    testing::runTestOpenSequence(c());
    // The full list and the short one are checked separately, because a LIMIT may lead SQLite to
    // choose another plan.
    for (const std::string tail : {"", " LIMIT 6"}) {
        const std::string statement =
            "SELECT p.id FROM payments p JOIN enrollments e ON e.id=p.enrollment_id "
            "WHERE p.academic_year_id=1 ORDER BY p.payment_date DESC, p.id DESC" + tail;
        std::string plan;
        for (const Json& step : rows("EXPLAIN QUERY PLAN " + statement)) plan += step["detail"].get<std::string>() + "\n";
        // The index alone is not enough, as SQLite could use it to find the year and still sort
        // afterwards. A sort appears in the plan as a temporary B-tree, so its absence shows that
        // the rows already come in order, by date and then by id, through the join with
        // enrollments.
        EXPECT_NE(plan.find("idx_payments_year_date"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

}  // namespace
}  // namespace tavelune::storage
