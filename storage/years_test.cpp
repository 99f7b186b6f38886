/*
 * Runs the year operations against a SQLite file in a temporary folder, built anew for each test.
 * The base fixture creates the tables and provides helpers that insert a year and count rows. A
 * derived fixture fills two years that share one pupil, so a deletion has rows to take and rows to
 * spare. Outcomes are checked through returned rows, error texts and row counts.
 */
#include "storage/test_support/test_database.hpp"
#include "storage/years.hpp"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

// A few tables shaped like the real ones where the year operations touch them.
constexpr const char* kYearTables = R"(
CREATE TABLE IF NOT EXISTS academic_years (
  id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL UNIQUE, start_date TEXT, end_date TEXT,
  status TEXT NOT NULL DEFAULT 'open', is_active INTEGER NOT NULL DEFAULT 0, closed_at TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE IF NOT EXISTS students (id INTEGER PRIMARY KEY AUTOINCREMENT, last_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS teachers (id INTEGER PRIMARY KEY AUTOINCREMENT, last_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS classes (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS enrollments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  enrollment_id INTEGER NOT NULL REFERENCES enrollments(id) ON DELETE CASCADE,
  academic_year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE, amount REAL NOT NULL);
)";

using tavelune::testing::failureOf;

class YearsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps runs that share the temporary directory from opening each
        // other's database.
        folder_ = fs::temp_directory_path() / ("tavelune-years-" + std::to_string(std::random_device{}()));
        Database::Options options;
        options.file = folder_ / kDatabaseFileName;
        // IF NOT EXISTS in the script lets it run again on a file that already has the tables.
        options.openSequence = [](Connection& c) { c.exec(kYearTables); };
        db_ = std::make_unique<Database>(std::move(options));
    }
    void TearDown() override {
        // The database goes before its folder, since Windows refuses to delete a file that is
        // still open.
        db_.reset();
        fs::remove_all(folder_);
    }
    // Returns the generated id. Labels must differ within a test, because the column is UNIQUE and
    // a repeated one makes the insert fail.
    std::int64_t addYear(const std::string& label, const std::string& status, int active) {
        return db_->execute("INSERT INTO academic_years (label, start_date, end_date, status, is_active) "
                            "VALUES ($1, '2025-09-01', '2026-07-15', $2, $3)",
                            Json::array({label, status, active}))
            .lastInsertId;
    }
    std::int64_t count(const std::string& table) {
        // The table name is concatenated because a placeholder can stand for a value but not for
        // an identifier.
        return db_->selectOne("SELECT count(*) AS n FROM " + table)["n"].get<std::int64_t>();
    }

    fs::path folder_;
    std::unique_ptr<Database> db_;
};

TEST_F(YearsTest, ActiveYearIsTheOpenFlaggedYearWithTheHighestId) {
    struct Year {
        const char* status;
        int active;
    };
    struct Case {
        const char* label;
        std::vector<Year> years;
        Json expectedLabel;  // null: no active year
    };
    // Years are listed in insertion order, so the last has the highest id. With {open, 1} then
    // {closed, 1}, the status filter drops Y2 before the ordering applies, and Y1 is returned.
    const std::vector<Case> cases = {
        {"no year at all", {}, nullptr},
        {"one open active year", {{"open", 1}}, "Y1"},
        {"two open years flagged active", {{"open", 1}, {"open", 1}}, "Y2"},
        {"the highest flagged year is closed", {{"open", 1}, {"closed", 1}}, "Y1"},
        {"only a closed year is flagged", {{"closed", 1}, {"open", 0}}, nullptr},
        {"open years without the flag", {{"open", 0}, {"open", 0}}, nullptr},
    };
    for (const auto& k : cases) {
        // Emptying the table lets the next case reuse Y1 and Y2 despite the UNIQUE label.
        // AUTOINCREMENT does not restart the ids, so the cases compare labels instead.
        db_->execute("DELETE FROM academic_years");
        int n = 0;
        for (const auto& y : k.years) addYear("Y" + std::to_string(++n), y.status, y.active);
        const Json year = getActiveYear(*db_);
        if (k.expectedLabel.is_null()) {
            EXPECT_TRUE(year.is_null()) << k.label;
        } else {
            EXPECT_EQ(year.value("label", Json()), k.expectedLabel) << k.label;
        }
    }
}

TEST_F(YearsTest, ActiveYearCarriesTheWholeRecord) {
    const std::int64_t id = addYear("2025-2026", "open", 1);
    const Json year = getActiveYear(*db_);
    EXPECT_EQ(year["id"], id);
    EXPECT_EQ(year["label"], "2025-2026");
    EXPECT_EQ(year["start_date"], "2025-09-01");
    EXPECT_EQ(year["end_date"], "2026-07-15");
    EXPECT_EQ(year["status"], "open");
    EXPECT_EQ(year["is_active"], 1);
    EXPECT_EQ(year["closed_at"], nullptr);
    // Filled by the column's default with the current time, so the type is checked and not the
    // value.
    EXPECT_TRUE(year["created_at"].is_string());
}

TEST_F(YearsTest, AssertYearOpenRefusesMissingAndClosedYears) {
    const std::int64_t open = addYear("ouverte", "open", 1);
    const std::int64_t closed = addYear("close", "closed", 0);
    const std::string missing = "Année scolaire introuvable.";
    const std::string locked = "Cette année est clôturée et ne peut plus être modifiée.";
    struct Case {
        const char* label;
        Json yearId;
        std::string failure;
    };
    // The text id matches because SQLite applies the column's integer affinity to a text operand
    // before comparing. 999 is unknown since the table holds just the two years added above.
    const Case cases[] = {
        {"open year", open, "(no failure)"},
        {"open year given as text", std::to_string(open), "(no failure)"},
        {"closed year", closed, locked},
        {"unknown id", 999, missing},
        {"no viewed year", nullptr, missing},
    };
    for (const auto& k : cases) EXPECT_EQ(failureOf([&] { assertYearOpen(*db_, k.yearId); }), k.failure) << k.label;
}

// Pupil 1 is enrolled in gone_, pupil 3 in kept_, and pupil 2 in both. Each year has one class,
// two enrolments and two payments, which makes 2 classes, 4 enrolments and 4 payments in total;
// the expected counts below depend on these figures.
class YearWithPupilsTest : public YearsTest {
protected:
    void SetUp() override {
        // Must run first: it creates the db_ that addYear writes to.
        YearsTest::SetUp();
        gone_ = addYear("2024-2025", "closed", 0);
        kept_ = addYear("2025-2026", "open", 1);
        db_->transaction([&](Connection& c) {
            c.exec("INSERT INTO teachers (last_name) VALUES ('Rakoto')");
            // The table is new, so the names receive ids 1, 2 and 3 in this order, and the inYear
            // calls below refer to pupils by those numbers.
            for (const char* name : {"SeulementAncienne", "LesDeux", "SeulementNouvelle"}) {
                c.execute("INSERT INTO students (last_name) VALUES ($1)", Json::array({name}));
            }
            // Inserts parents before children, as each row needs the id generated for the previous
            // one: class, then enrolment, then payment.
            const auto inYear = [&](std::int64_t year, std::vector<int> students) {
                const std::int64_t cls =
                    c.execute("INSERT INTO classes (name, academic_year_id) VALUES ('6e', $1)", Json::array({year}))
                        .lastInsertId;
                for (int s : students) {
                    const std::int64_t e = c.execute("INSERT INTO enrollments (student_id, class_id, academic_year_id) "
                                                     "VALUES ($1, $2, $3)",
                                                     Json::array({s, cls, year}))
                                               .lastInsertId;
                    c.execute("INSERT INTO payments (enrollment_id, academic_year_id, amount) VALUES ($1, $2, 15000)",
                              Json::array({e, year}));
                }
            };
            inYear(gone_, {1, 2});
            inYear(kept_, {2, 3});
        });
    }
    std::int64_t gone_ = 0, kept_ = 0;
};

TEST_F(YearWithPupilsTest, DeletingAYearTakesItsRowsAndItsOnlyPupils) {
    deleteAcademicYear(*db_, gone_);
    // Rows expected to remain in total: 2 - 1 classes, 4 - 2 enrolments and 4 - 2 payments.
    const std::pair<const char*, int> left[] = {{"classes", 1}, {"enrollments", 2}, {"payments", 2}};
    for (const auto& [table, rows] : left) {
        EXPECT_EQ(db_->selectOne(std::string("SELECT count(*) AS n FROM ") + table + " WHERE academic_year_id = $1",
                                 Json::array({gone_}))["n"],
                  0)
            << table;
        // The zero above shows that the deleted year's rows are gone; this total shows that the
        // other year's rows were not taken with them.
        EXPECT_EQ(count(table), rows) << table;
    }
    EXPECT_EQ(db_->select("SELECT label FROM academic_years"), (Json::array({{{"label", "2025-2026"}}})));
    // LesDeux lost one enrolment but keeps the one in the remaining year, so the pupil clean-up
    // passes over that row.
    EXPECT_EQ(db_->select("SELECT last_name FROM students ORDER BY id"),
              (Json::array({{{"last_name", "LesDeux"}}, {{"last_name", "SeulementNouvelle"}}})));
    // Teachers have no link to a year or an enrolment, so the deletion leaves them alone.
    EXPECT_EQ(count("teachers"), 1);
}

TEST_F(YearWithPupilsTest, DeletionThatFailsHalfWayLeavesEverything) {
    // The trigger lets the year's DELETE and its cascade go through, then aborts the second
    // statement at the first pupil it tries to remove. The failure therefore comes when there is
    // already work to undo.
    db_->onWriter([](Connection& c) {
        c.exec("CREATE TRIGGER keep_pupils BEFORE DELETE ON students BEGIN SELECT RAISE(ABORT, 'suppression refusée'); END");
    });
    EXPECT_EQ(failureOf([&] { deleteAcademicYear(*db_, gone_); }),
              "error returned from database: (code: 1811) suppression refusée");
    // These are the fixture's full totals, so the year, class and enrolments removed before the
    // failure were rolled back.
    EXPECT_EQ(count("academic_years"), 2);
    EXPECT_EQ(count("classes"), 2);
    EXPECT_EQ(count("enrollments"), 4);
    EXPECT_EQ(count("students"), 3);
}

// An unknown id raises no error: the first DELETE matches nothing. The pupil clean-up still runs,
// but the three pupils each have an enrolment and stay.
TEST_F(YearWithPupilsTest, DeletingAMissingYearChangesNothing) {
    deleteAcademicYear(*db_, 999);
    EXPECT_EQ(count("academic_years"), 2);
    EXPECT_EQ(count("students"), 3);
}

}  // namespace
}  // namespace tavelune::storage
