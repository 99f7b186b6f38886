#include "storage/schema.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/connection.hpp"
#include "storage/errors.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::storage {
namespace {

using Columns = std::vector<std::string>;

// Each column as "name TYPE [PK] [NN] [=default]", in table order.
const std::vector<std::pair<std::string, Columns>> kExpectedTables = {
    {"school_settings",
     {"id INTEGER PK", "name TEXT NN ='Mon établissement'", "short_name TEXT =''", "address TEXT =''",
      "phone TEXT =''", "email TEXT =''", "nif TEXT =''", "stat TEXT =''", "authorization_number TEXT =''",
      "authorization_date TEXT =''", "director_name TEXT =''", "slogan TEXT =''", "currency TEXT NN ='MGA'",
      "school_discipline TEXT =''", "logo_data TEXT =''", "background_color TEXT NN ='#eef7f5'",
      "updated_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"school_discipline_sections",
     {"id INTEGER PK", "title TEXT NN", "content TEXT NN =''", "sort_order INTEGER NN =0",
      "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"users",
     {"id INTEGER PK", "full_name TEXT NN", "last_name TEXT =''", "first_name TEXT =''", "birth_date TEXT =''",
      "birth_place TEXT =''", "address TEXT =''", "phone TEXT =''", "email TEXT =''", "username TEXT NN",
      "password_hash TEXT NN", "salt TEXT NN", "secret_question TEXT =''", "secret_answer_hash TEXT =''",
      "secret_salt TEXT =''", "role TEXT NN", "active INTEGER NN =1", "must_change_password INTEGER NN =0",
      "profile_completed INTEGER NN =0", "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"academic_years",
     {"id INTEGER PK", "label TEXT NN", "start_date TEXT NN", "end_date TEXT NN", "status TEXT NN ='open'",
      "is_active INTEGER NN =0", "closed_at TEXT", "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"classes",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "name TEXT NN", "level TEXT =''", "capacity INTEGER =0",
      "room TEXT =''"}},
    {"students",
     {"id INTEGER PK", "registration_number TEXT NN", "last_name TEXT NN", "first_name TEXT =''", "gender TEXT =''",
      "birth_date TEXT =''", "birth_place TEXT =''", "address TEXT =''", "guardian_name TEXT =''",
      "guardian_phone TEXT =''", "notes TEXT =''", "photo_data TEXT =''", "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"enrollments",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "student_id INTEGER NN", "class_id INTEGER NN",
      "enrollment_date TEXT NN", "status TEXT NN ='active'"}},
    {"teachers",
     {"id INTEGER PK", "employee_number TEXT NN", "last_name TEXT NN", "first_name TEXT =''", "phone TEXT =''",
      "email TEXT =''", "specialty TEXT =''", "hire_date TEXT =''", "base_salary REAL NN =0",
      "dependents INTEGER NN =0", "photo_data TEXT =''", "active INTEGER NN =1"}},
    {"staff_members",
     {"id INTEGER PK", "full_name TEXT NN", "position TEXT NN", "phone TEXT =''", "email TEXT =''",
      "photo_data TEXT =''", "active INTEGER NN =1", "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"subjects",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "name TEXT NN", "code TEXT =''",
      "default_coefficient REAL NN =1"}},
    {"teacher_classes", {"id INTEGER PK", "academic_year_id INTEGER NN", "teacher_id INTEGER NN", "class_id INTEGER NN"}},
    {"subject_classes", {"id INTEGER PK", "academic_year_id INTEGER NN", "subject_id INTEGER NN", "class_id INTEGER NN"}},
    {"teacher_assignments",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "teacher_id INTEGER NN", "class_id INTEGER NN",
      "subject_id INTEGER NN"}},
    {"grades",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "enrollment_id INTEGER NN", "subject_id INTEGER NN",
      "period TEXT NN", "score REAL NN", "coefficient REAL NN =1", "appreciation TEXT =''",
      "updated_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"report_card_details",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "enrollment_id INTEGER NN", "period TEXT NN",
      "conduct TEXT NN ='Bonne'", "absences INTEGER NN =0", "tardiness INTEGER NN =0",
      "decision TEXT NN ='Admis(e)'", "general_appreciation TEXT =''", "updated_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"certificate_templates",
     {"id INTEGER PK", "name TEXT NN", "title TEXT NN ='CERTIFICAT DE SCOLARITÉ'", "body TEXT NN =''",
      "source_file_name TEXT =''", "created_at TEXT NN =CURRENT_TIMESTAMP", "updated_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"activities",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "name TEXT NN", "category TEXT =''", "start_date TEXT =''",
      "end_date TEXT =''", "fee REAL NN =0", "description TEXT =''"}},
    {"activity_enrollments", {"id INTEGER PK", "activity_id INTEGER NN", "enrollment_id INTEGER NN"}},
    {"payment_categories",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "name TEXT NN", "amount REAL NN =0",
      "frequency TEXT NN ='unique'"}},
    {"payment_fee_types",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "class_id INTEGER NN", "name TEXT NN", "amount REAL NN =0",
      "frequency TEXT NN ='unique'", "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"payments",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "enrollment_id INTEGER NN", "class_id INTEGER",
      "category_id INTEGER", "fee_type_id INTEGER", "activity_id INTEGER", "batch_id TEXT =''",
      "receipt_number TEXT =''", "payment_date TEXT NN", "period_month TEXT =''", "amount REAL NN",
      "method TEXT NN ='Espèces'", "mobile_operator TEXT =''", "reference TEXT =''", "notes TEXT =''"}},
    {"expenses",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "expense_date TEXT NN", "category TEXT NN",
      "description TEXT NN", "amount REAL NN", "reference TEXT =''"}},
    {"payroll_rates",
     {"id INTEGER PK", "effective_date TEXT NN", "cnaps_employee REAL NN", "cnaps_employer REAL NN",
      "ostie_employee REAL NN", "ostie_employer REAL NN", "contribution_ceiling REAL NN", "family_reduction REAL NN",
      "family_reduction_limit INTEGER NN", "irsa_minimum REAL NN", "irsa_brackets TEXT NN", "remote_url TEXT =''",
      "auto_update INTEGER NN =1", "last_checked_at TEXT", "source_note TEXT =''"}},
    {"payrolls",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "teacher_id INTEGER NN", "pay_month TEXT NN",
      "base_salary REAL NN", "bonuses REAL NN =0", "allowances REAL NN =0", "use_cnaps INTEGER NN =1",
      "use_ostie INTEGER NN =1", "use_irsa INTEGER NN =1", "cnaps_employee REAL NN =0", "cnaps_employer REAL NN =0",
      "ostie_employee REAL NN =0", "ostie_employer REAL NN =0", "irsa REAL NN =0", "gross_salary REAL NN",
      "net_salary REAL NN", "employer_cost REAL NN", "other_earnings_json TEXT NN ='[]'",
      "other_earnings_total REAL NN =0", "other_deductions_json TEXT NN ='[]'", "other_deductions_total REAL NN =0",
      "paid_at TEXT"}},
    {"school_events",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "title TEXT NN", "category TEXT =''", "event_date TEXT NN",
      "end_date TEXT =''", "location TEXT =''", "description TEXT =''", "created_by INTEGER",
      "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"timetable_entries",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "day_of_week INTEGER NN", "start_time TEXT NN",
      "end_time TEXT NN", "entry_type TEXT NN", "class_id INTEGER", "subject_id INTEGER", "teacher_id INTEGER",
      "activity_id INTEGER", "title TEXT =''", "location TEXT =''", "notes TEXT =''",
      "created_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"student_attendance",
     {"id INTEGER PK", "academic_year_id INTEGER NN", "enrollment_id INTEGER NN", "attendance_date TEXT NN",
      "status TEXT NN ='present'", "reason TEXT =''", "recorded_by INTEGER", "updated_at TEXT NN =CURRENT_TIMESTAMP"}},
    {"sign_in_attempts",
     {"id INTEGER PK", "username TEXT NN", "failures INTEGER NN =0", "pauses INTEGER NN =0", "paused_until_ms INTEGER NN =0",
      "pause_seconds INTEGER NN =0"}},
};

// Tables that must have a foreign key to academic_years with CASCADE, so that their rows go with
// the year. The comparison works both ways: a listed table without the link fails, and so does an
// unlisted table that has it. activity_enrollments is rightly absent, as it has no year column and
// reaches the year through its activity and its enrolment.
const std::vector<std::string> kYearScopedTables = {
    "classes",  "enrollments",        "subjects",          "teacher_classes", "subject_classes", "teacher_assignments",
    "grades",   "report_card_details", "activities",       "payment_categories", "payment_fee_types", "payments",
    "expenses", "payrolls",           "school_events",     "timetable_entries", "student_attendance"};

// Each foreign key as "column -> parent ACTION", per child table (the year links are checked apart).
const std::map<std::string, std::vector<std::string>> kExpectedForeignKeys = {
    {"enrollments", {"student_id -> students RESTRICT", "class_id -> classes RESTRICT"}},
    {"teacher_classes", {"teacher_id -> teachers RESTRICT", "class_id -> classes CASCADE"}},
    {"subject_classes", {"subject_id -> subjects CASCADE", "class_id -> classes CASCADE"}},
    {"teacher_assignments",
     {"teacher_id -> teachers RESTRICT", "class_id -> classes CASCADE", "subject_id -> subjects CASCADE"}},
    {"grades", {"enrollment_id -> enrollments CASCADE", "subject_id -> subjects CASCADE"}},
    {"report_card_details", {"enrollment_id -> enrollments CASCADE"}},
    {"activity_enrollments", {"activity_id -> activities CASCADE", "enrollment_id -> enrollments CASCADE"}},
    {"payment_fee_types", {"class_id -> classes CASCADE"}},
    {"payments",
     {"enrollment_id -> enrollments RESTRICT", "class_id -> classes SET NULL",
      "category_id -> payment_categories SET NULL", "fee_type_id -> payment_fee_types SET NULL",
      "activity_id -> activities SET NULL"}},
    {"payrolls", {"teacher_id -> teachers RESTRICT"}},
    {"school_events", {"created_by -> users SET NULL"}},
    {"timetable_entries",
     {"class_id -> classes CASCADE", "subject_id -> subjects SET NULL", "teacher_id -> teachers SET NULL",
      "activity_id -> activities SET NULL"}},
    {"student_attendance", {"enrollment_id -> enrollments CASCADE", "recorded_by -> users SET NULL"}},
};

// One string per index, "name table(column,column)", in creation order and without a space after
// the comma, because the test builds the same text and compares it exactly. Column order matters
// as well: an index on (academic_year_id,class_id) serves a search by year alone, but not a direct
// search by class alone.
const std::vector<std::string> kExpectedIndexes = {
    "idx_classes_year classes(academic_year_id)",
    "idx_teacher_classes_year_class teacher_classes(academic_year_id,class_id)",
    "idx_subject_classes_year_class subject_classes(academic_year_id,class_id)",
    "idx_enrollments_year enrollments(academic_year_id)",
    "idx_grades_year grades(academic_year_id)",
    "idx_report_details_year report_card_details(academic_year_id)",
    "idx_payments_year payments(academic_year_id)",
    "idx_fee_types_class payment_fee_types(academic_year_id,class_id)",
    "idx_expenses_year expenses(academic_year_id)",
    "idx_events_year_date school_events(academic_year_id,event_date)",
    "idx_timetable_year_day timetable_entries(academic_year_id,day_of_week,start_time)",
    "idx_attendance_year_date student_attendance(academic_year_id,attendance_date)",
};

// Gives each test its own database, since GoogleTest builds a new fixture object per test. Rows
// left by one test, or deleted by it, can't reach another, which lets the tests insert the same
// fixed ids again and again.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = std::make_unique<Connection>(folder_ / "schema.db");
        // Comes before the schema and the test's own statements, because SQLite keeps foreign key
        // enforcement as a setting of each connection and normally starts with it off. Without
        // enforcement the deletion test would see neither refusals nor cascades.
        connection_->applySettings();
        // Runs the statements in array order, which the catalogue tests later read back as
        // creation order. The lookup indexes are not run here, so the index test expects the
        // twelve of the schema and no more.
        for (const char* statement : schemaStatements) c().execute(statement);
    }
    // Valid once SetUp has opened the connection; before that the pointer is null.
    Connection& c() { return *connection_; }

    // Runs one statement and returns the error text of a DatabaseError, so a test can check which
    // kind of constraint refused it and not merely that something failed. A statement that
    // succeeds is not undone: its rows stay for the rest of the test. Another type of exception
    // passes through and fails the test.
    std::string failureOf(const std::string& sql) {
        try {
            c().execute(sql);
        } catch (const DatabaseError& e) {
            return e.what();
        }
        // A fixed text rather than an empty string. It contains none of the constraint messages
        // the tests search for, so an unexpected success fails those checks, and it can also be
        // compared directly where success is what the test wants.
        return "no failure";
    }

    // A year, two classes, a pupil enrolled in the first, a teacher, a subject and a user.
    void addBasics() {
        // Parents are inserted before the rows that point to them, as an immediate foreign key is
        // checked when its statement ends. The ids are written out because the tests refer to them
        // by number. Class 2 gets no pupil, which gives the tests a class that can be deleted and
        // a second one for the uniqueness cases. Calling this twice in one test would fail on the
        // repeated ids.
        c().exec(
            "INSERT INTO academic_years (id,label,start_date,end_date) VALUES (1,'2025-2026','2025-09-01','2026-06-30');"
            "INSERT INTO classes (id,academic_year_id,name) VALUES (1,1,'CM1'),(2,1,'CM2');"
            "INSERT INTO students (id,registration_number,last_name) VALUES (1,'M001','Rabe');"
            "INSERT INTO enrollments (id,academic_year_id,student_id,class_id,enrollment_date) "
            "VALUES (1,1,1,1,'2025-09-01');"
            "INSERT INTO teachers (id,employee_number,last_name) VALUES (1,'T001','Rasoa');"
            "INSERT INTO subjects (id,academic_year_id,name) VALUES (1,1,'Maths');"
            "INSERT INTO users (id,full_name,username,password_hash,salt,role) "
            "VALUES (1,'Directeur','admin','h','s','directeur');");
    }

    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // connection goes first and the folder that holds its database file afterwards.
    testing::TempDir folder_;
    std::unique_ptr<Connection> connection_;
};

TEST_F(SchemaTest, CreatesTheTwentyEightTablesInOrderWithTheirColumns) {
    // On a fresh database the rowid of sqlite_master grows with each object created, so this order
    // is the creation order that the yearly deletion depends on. sqlite_sequence is left out
    // because SQLite adds it by itself for AUTOINCREMENT tables.
    const Json tables = c().select(
        "SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence' ORDER BY rowid");
    // Stops the test when the counts differ, since the loop below uses the expected count to index
    // the rows found and would run past their end if a table were missing.
    ASSERT_EQ(tables.size(), kExpectedTables.size());
    for (std::size_t t = 0; t < kExpectedTables.size(); ++t) {
        const auto& [name, expected] = kExpectedTables[t];
        EXPECT_EQ(tables[t]["name"], name) << "table " << t + 1;
        Columns actual;
        for (const auto& col : c().select("PRAGMA table_info(" + name + ")")) {
            std::string text = col["name"].get<std::string>() + " " + col["type"].get<std::string>();
            // pk holds the position of the column within the primary key, counted from 1, and 0
            // for a column outside it. The id columns carry no NN in the expected strings, because
            // SQLite doesn't report notnull for an INTEGER PRIMARY KEY unless NOT NULL is written
            // out.
            if (col["pk"] == 1) text += " PK";
            if (col["notnull"] == 1) text += " NN";
            // dflt_value is the SQL text of the default, not its value, so text defaults keep
            // their quotes. The currency column gives "currency TEXT NN ='MGA'", while a number
            // gives "capacity INTEGER =0". It is null when the column has no default, and then
            // nothing is added.
            if (!col["dflt_value"].is_null()) text += " =" + col["dflt_value"].get<std::string>();
            actual.push_back(text);
        }
        EXPECT_EQ(actual, expected) << name;
    }
}

// AUTOINCREMENT makes SQLite remember the highest id a table has used. If row 5 is the last one
// and is deleted, the next row gets 6, where a plain INTEGER PRIMARY KEY would hand out 5 again.
// The two single-row tables instead accept no id but 1.
TEST_F(SchemaTest, IdsNeverComeBackExceptInTheSingleRowTables) {
    for (const auto& [name, columns] : kExpectedTables) {
        const std::string sql =
            c().select("SELECT sql FROM sqlite_master WHERE name=$1", Json::array({name}))[0]["sql"].get<std::string>();
        const bool singleRow = name == "school_settings" || name == "payroll_rates";
        // Looks for the exact wording in the CREATE TABLE text that SQLite stores, so a change of
        // spacing or letter case in the schema fails here even if the meaning is the same.
        // Comparing with !singleRow also checks that the two single-row tables don't have
        // AUTOINCREMENT.
        EXPECT_EQ(sql.find("id INTEGER PRIMARY KEY AUTOINCREMENT") != std::string::npos, !singleRow) << name;
        EXPECT_EQ(sql.find("id INTEGER PRIMARY KEY CHECK (id = 1)") != std::string::npos, singleRow) << name;
    }
}

// Sorts the foreign keys of each table into the year link, which is checked against the list of
// year-scoped tables, and the rest, which must equal the expected list in declaration order.
TEST_F(SchemaTest, ForeignKeysLinkTheRightParentsWithTheRightDeletionRule) {
    for (const auto& [name, columns] : kExpectedTables) {
        std::vector<std::string> links;
        bool yearLink = false;
        for (const auto& fk : c().select("SELECT * FROM pragma_foreign_key_list($1) ORDER BY id DESC",
                                         Json::array({name}))) {
            EXPECT_EQ(fk["to"], "id") << name;
            const std::string link = fk["from"].get<std::string>() + " -> " + fk["table"].get<std::string>() + " " +
                                     fk["on_delete"].get<std::string>();
            // The whole text is compared, action included. A year link with RESTRICT, for example,
            // would not count as a year link and would land among the other links, so both checks
            // below would fail for that table.
            if (link == "academic_year_id -> academic_years CASCADE") {
                yearLink = true;
            } else {
                links.push_back(link);
            }
        }
        const bool yearScoped =
            std::find(kYearScopedTables.begin(), kYearScopedTables.end(), name) != kYearScopedTables.end();
        EXPECT_EQ(yearLink, yearScoped) << name;
        const auto expected = kExpectedForeignKeys.find(name);
        // A table absent from the map must have no links besides the year's. An unexpected foreign
        // key on expenses, for instance, is compared with an empty list and fails.
        EXPECT_EQ(links, expected == kExpectedForeignKeys.end() ? std::vector<std::string>{} : expected->second) << name;
    }
}

// The filter on sql keeps the indexes made by a CREATE INDEX statement. Those that SQLite makes
// itself for UNIQUE constraints have a null sql and would otherwise mix into the list.
TEST_F(SchemaTest, CreatesTheTwelveIndexesInOrder) {
    std::vector<std::string> actual;
    for (const auto& index : c().select(
             "SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid")) {
        std::string text = index["name"].get<std::string>() + " " + index["tbl_name"].get<std::string>() + "(";
        for (const auto& col : c().select("SELECT name FROM pragma_index_info($1) ORDER BY seqno",
                                          Json::array({index["name"]}))) {
            // Puts a comma before each column but the first, which is recognised by the opening
            // bracket still being the last character. For idx_fee_types_class the text grows from
            // "payment_fee_types(" to "payment_fee_types(academic_year_id" and then gains
            // ",class_id" before the closing bracket.
            if (text.back() != '(') text += ",";
            text += col["name"].get<std::string>();
        }
        actual.push_back(text + ")");
    }
    EXPECT_EQ(actual, kExpectedIndexes);
}

// Rows are added first so that a statement which emptied or recreated a table would have something
// to lose; on empty tables that would be harder to notice.
TEST_F(SchemaTest, RunningTheStatementsAgainChangesNothing) {
    addBasics();
    const std::string before = testing::dumpDatabase(c());
    for (const char* statement : schemaStatements) c().execute(statement);
    EXPECT_EQ(testing::dumpDatabase(c()), before);
}

// Each refused row fills the required columns and points to existing parents, so its one bad value
// is what SQLite objects to. Searching for the CHECK message keeps a NOT NULL or foreign key
// failure from passing as the expected refusal.
TEST_F(SchemaTest, ChecksRefuseValuesOutsideTheirRange) {
    addBasics();
    struct Case {
        const char* what;
        const char* sql;
    };
    // The values sit just outside the limits where there is a range: 20.5 and -0.5 for a score, 0
    // and 8 for a day. The two single-row cases use id 2, which is refused for its number, whether
    // or not row 1 exists.
    const std::vector<Case> refused = {
        {"second settings row", "INSERT INTO school_settings (id) VALUES (2)"},
        {"second rates row",
         "INSERT INTO payroll_rates (id,effective_date,cnaps_employee,cnaps_employer,ostie_employee,ostie_employer,"
         "contribution_ceiling,family_reduction,family_reduction_limit,irsa_minimum,irsa_brackets) "
         "VALUES (2,'2026-03-01',1,13,1,5,2400000,2000,6,3000,'[]')"},
        {"score above 20",
         "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score) VALUES (1,1,1,'Annuel',20.5)"},
        {"score below 0",
         "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score) VALUES (1,1,1,'Annuel',-0.5)"},
        {"payment of 0",
         "INSERT INTO payments (academic_year_id,enrollment_id,payment_date,amount) VALUES (1,1,'2025-10-01',0)"},
        {"negative payment",
         "INSERT INTO payments (academic_year_id,enrollment_id,payment_date,amount) VALUES (1,1,'2025-10-01',-5)"},
        {"expense of 0",
         "INSERT INTO expenses (academic_year_id,expense_date,category,description,amount) "
         "VALUES (1,'2025-10-01','Divers','x',0)"},
        {"day 0",
         "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type) "
         "VALUES (1,0,'08:00','09:00','course')"},
        {"day 8",
         "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type) "
         "VALUES (1,8,'08:00','09:00','course')"},
        {"unknown entry type",
         "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type) "
         "VALUES (1,1,'08:00','09:00','pause')"},
        {"unknown role",
         "INSERT INTO users (full_name,username,password_hash,salt,role) VALUES ('X','x','h','s','professeur')"},
        {"unknown year status",
         "INSERT INTO academic_years (label,start_date,end_date,status) VALUES ('X','2020-09-01','2021-06-30','archived')"},
        {"unknown attendance status",
         "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status) "
         "VALUES (1,1,'2025-10-01','sick')"},
    };
    // The refused inserts leave no row behind. The accepted grade below relies on this: it has the
    // same enrolment, subject and period as the refused ones, and would break the uniqueness rule
    // if one of them had been stored.
    for (const auto& [what, sql] : refused) {
        EXPECT_NE(failureOf(sql).find("CHECK constraint failed"), std::string::npos) << what;
    }
    // The bounds themselves are allowed.
    c().exec(
        "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score) VALUES (1,1,1,'Annuel',20);"
        "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type) "
        "VALUES (1,7,'08:00','09:00','activity');"
        "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status) "
        "VALUES (1,1,'2025-10-01','excused');");
}

// SQLite's NOCASE comparison folds only the 26 ASCII letters. So 'élodie' and 'éLODIE' are the
// same name, while 'Élodie' is another one, because é and É are left as they are. Code that folds
// case the Unicode way before a lookup would disagree with the database here.
TEST_F(SchemaTest, NamesThatDifferOnlyInAsciiCaseCollide) {
    addBasics();
    struct Case {
        const char* what;
        const char* first;
        const char* sameIgnoringCase;
        const char* differentAccentCase;
    };
    const std::vector<Case> cases = {
        {"username",
         "INSERT INTO users (full_name,username,password_hash,salt,role) VALUES ('A','élodie','h','s','secretaire')",
         "INSERT INTO users (full_name,username,password_hash,salt,role) VALUES ('B','éLODIE','h','s','secretaire')",
         "INSERT INTO users (full_name,username,password_hash,salt,role) VALUES ('C','Élodie','h','s','secretaire')"},
        {"template name", "INSERT INTO certificate_templates (name) VALUES ('attestation é')",
         "INSERT INTO certificate_templates (name) VALUES ('ATTESTATION é')",
         "INSERT INTO certificate_templates (name) VALUES ('attestation É')"},
        {"section title", "INSERT INTO school_discipline_sections (title) VALUES ('tenue é')",
         "INSERT INTO school_discipline_sections (title) VALUES ('TENUE é')",
         "INSERT INTO school_discipline_sections (title) VALUES ('tenue É')"},
    };
    // The order matters: the first row must be stored before its variant can collide with it. The
    // third insert succeeds and stays, so users ends up with A and C but not B, which the lookups
    // after the loop depend on.
    for (const auto& [what, first, sameIgnoringCase, differentAccentCase] : cases) {
        c().execute(first);
        EXPECT_NE(failureOf(sameIgnoringCase).find("UNIQUE constraint failed"), std::string::npos) << what;
        EXPECT_EQ(failureOf(differentAccentCase), "no failure") << what;
    }
    // The section title column itself compares exactly; only its uniqueness ignores case.
    EXPECT_TRUE(c().select("SELECT 1 FROM school_discipline_sections WHERE title='TENUE é'").empty());
    // The username column ignores ASCII case in a plain comparison too, without a COLLATE in the
    // query. 'ÉLODIE' finds C, stored as 'Élodie', and 'éLODIE' finds A, stored as 'élodie'; the
    // accent decides between the two rows.
    EXPECT_EQ(c().select("SELECT full_name FROM users WHERE username='ÉLODIE'")[0]["full_name"], "C");
    EXPECT_EQ(c().select("SELECT full_name FROM users WHERE username='éLODIE'")[0]["full_name"], "A");
}

// Stores one row for each rule not already covered by addBasics, then tries a second row with the
// same key.
TEST_F(SchemaTest, UniqueConstraintsRefuseDuplicates) {
    addBasics();
    c().exec(
        "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score) VALUES (1,1,1,'Annuel',12);"
        "INSERT INTO report_card_details (academic_year_id,enrollment_id,period) VALUES (1,1,'Annuel');"
        "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date) VALUES (1,1,'2025-10-01');"
        "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,employer_cost) "
        "VALUES (1,1,'2025-10',1,1,1,1);"
        "INSERT INTO payment_fee_types (academic_year_id,class_id,name) VALUES (1,1,'Écolage');");
    // Where a duplicate changes other columns, it shows that they are not part of the key. The
    // second enrolment names class 2 and a later date and is still refused, so a pupil has one
    // enrolment per year, whatever the class. The second grade has score 5 instead of 12, and the
    // second attendance is 'late' instead of the default 'present'.
    const std::vector<std::pair<const char*, const char*>> duplicates = {
        {"enrollment", "INSERT INTO enrollments (academic_year_id,student_id,class_id,enrollment_date) "
                       "VALUES (1,1,2,'2025-10-01')"},
        {"grade", "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score) VALUES (1,1,1,'Annuel',5)"},
        {"report entry", "INSERT INTO report_card_details (academic_year_id,enrollment_id,period) VALUES (1,1,'Annuel')"},
        {"attendance", "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status) "
                       "VALUES (1,1,'2025-10-01','late')"},
        {"payroll", "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,"
                    "employer_cost) VALUES (1,1,'2025-10',2,2,2,2)"},
        {"fee type", "INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount) VALUES (1,1,'Écolage',5)"},
        {"class", "INSERT INTO classes (academic_year_id,name) VALUES (1,'CM1')"},
        {"year label", "INSERT INTO academic_years (label,start_date,end_date) VALUES ('2025-2026','x','y')"},
        {"registration number", "INSERT INTO students (registration_number,last_name) VALUES ('M001','Autre')"},
    };
    for (const auto& [what, sql] : duplicates) {
        EXPECT_NE(failureOf(sql).find("UNIQUE constraint failed"), std::string::npos) << what;
    }
    // The same fee type name in another class is fine.
    c().execute("INSERT INTO payment_fee_types (academic_year_id,class_id,name) VALUES (1,2,'Écolage')");
}

// Tries the refused deletions first, then those that cascade or set to null. The added rows give
// each rule something to act on: the payment holds enrolment 1, and the slot and the teacher link
// belong to class 2, which has no pupils.
TEST_F(SchemaTest, DeletionsFollowTheForeignKeyRules) {
    addBasics();
    c().exec(
        "INSERT INTO timetable_entries (id,academic_year_id,day_of_week,start_time,end_time,entry_type,class_id,"
        "subject_id,teacher_id) VALUES (1,1,1,'08:00','09:00','course',2,1,1);"
        "INSERT INTO teacher_classes (academic_year_id,teacher_id,class_id) VALUES (1,1,2);"
        "INSERT INTO payments (id,academic_year_id,enrollment_id,class_id,payment_date,amount) "
        "VALUES (1,1,1,1,'2025-10-01',100);"
        "INSERT INTO school_events (id,academic_year_id,title,event_date,created_by) VALUES (1,1,'Fête','2025-12-20',1);");

    // Enrolment 1 points to class 1 with RESTRICT, so the class can't go while a pupil is enrolled
    // in it. The count on the next line confirms that the failed statement removed nothing.
    EXPECT_NE(failureOf("DELETE FROM classes WHERE id=1").find("FOREIGN KEY constraint failed"), std::string::npos);
    EXPECT_EQ(c().select("SELECT id FROM classes").size(), 2u);
    EXPECT_NE(failureOf("DELETE FROM enrollments WHERE id=1").find("FOREIGN KEY"), std::string::npos);
    EXPECT_NE(failureOf("DELETE FROM students WHERE id=1").find("FOREIGN KEY"), std::string::npos);
    // What holds the teacher is the teacher_classes row, as the timetable link would merely be set
    // to null. This must run before class 2 is deleted: that deletion takes the teacher_classes
    // row with it, and the teacher could then be removed.
    EXPECT_NE(failureOf("DELETE FROM teachers WHERE id=1").find("FOREIGN KEY"), std::string::npos);

    // A class without pupils goes with its links and slots.
    c().execute("DELETE FROM classes WHERE id=2");
    EXPECT_TRUE(c().select("SELECT 1 FROM teacher_classes").empty());
    EXPECT_TRUE(c().select("SELECT 1 FROM timetable_entries").empty());

    // An event outlives the user who created it: the row stays and only created_by becomes null.
    // Reading element 0 relies on the event still being there.
    c().execute("DELETE FROM users WHERE id=1");
    EXPECT_TRUE(c().select("SELECT created_by FROM school_events")[0]["created_by"].is_null());
}

}  // namespace
}  // namespace tavelune::storage
