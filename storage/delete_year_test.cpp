/*
 * Checks deleteAcademicYear by comparing row counts and pupil lists taken around the deletion, so
 * that rows left behind and rows wrongly removed both show. The first two tests fill a fresh
 * database in a temporary folder through onWriter, and the year ids that fillSampleSchool returns
 * then drive the deletion and the counts. The last test uses a bare Connection instead, because it
 * has to create the tables itself in another order.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/schema.hpp"
#include "storage/test_support/sample_school.hpp"
#include "storage/test_support/test_database.hpp"
#include "storage/years.hpp"

namespace tavelune::storage {
namespace {

const std::vector<std::string> kYearScopedTables = {
    "classes",  "enrollments",         "subjects",   "teacher_classes",    "subject_classes",   "teacher_assignments",
    "grades",   "report_card_details", "activities", "payment_categories", "payment_fee_types", "payments",
    "expenses", "payrolls",            "school_events", "timetable_entries", "student_attendance"};

// Three years of 20 pupils out of 30: M00000-M00004 are only in the first year, M00010-M00019 in all three.
const testing::SampleSchoolSize kSchool{.years = 3, .pupils = 30, .enrolledPerYear = 20};

// The text after FROM may hold a join or a WHERE clause as well as a table name. It is pasted into
// the statement, so values belong in params, where $1 picks them up.
std::int64_t count(Database& db, const std::string& sql, const Json& params = Json::array()) {
    return db.selectOne("SELECT COUNT(*) AS n FROM " + sql, params)["n"].get<std::int64_t>();
}

std::map<std::string, std::int64_t> rowsPerTable(Database& db, std::int64_t yearId) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& table : kYearScopedTables) {
        counts[table] = count(db, table + " WHERE academic_year_id = $1", Json::array({yearId}));
    }
    // The year is read from the joined activity here, so this table cannot go through the loop
    // above.
    counts["activity_enrollments"] =
        count(db, "activity_enrollments ae JOIN activities a ON a.id = ae.activity_id WHERE a.academic_year_id = $1",
              Json::array({yearId}));
    return counts;
}

Json registrationNumbers(Database& db) {
    Json numbers = Json::array();
    for (const auto& row : db.select("SELECT registration_number FROM students ORDER BY id")) {
        numbers.push_back(row["registration_number"]);
    }
    return numbers;
}

TEST(DeleteAcademicYear, RemovesAFullyPopulatedYearAndOnlyIt) {
    testing::TempDir folder;
    auto db = testing::openTestDatabaseWith(folder / "tavelune.db", testing::runTestOpenSequence);
    const auto school = db->onWriter([](Connection& c) { return testing::fillSampleSchool(c, kSchool); });
    const std::int64_t first = school.yearIds[0];

    const auto before = rowsPerTable(*db, first);
    // A table that starts empty would pass the zero-row check after the deletion without proving
    // anything.
    for (const auto& [table, rows] : before) EXPECT_GT(rows, 0) << table << " has no row to delete";
    const auto secondBefore = rowsPerTable(*db, school.yearIds[1]);
    const auto thirdBefore = rowsPerTable(*db, school.yearIds[2]);
    const auto teachers = count(*db, "teachers");
    const auto users = count(*db, "users");

    deleteAcademicYear(*db, first);

    for (const auto& [table, rows] : rowsPerTable(*db, first)) EXPECT_EQ(rows, 0) << table;
    EXPECT_EQ(count(*db, "academic_years WHERE id = $1", Json::array({first})), 0);
    EXPECT_EQ(rowsPerTable(*db, school.yearIds[1]), secondBefore);
    EXPECT_EQ(rowsPerTable(*db, school.yearIds[2]), thirdBefore);
    EXPECT_EQ(count(*db, "teachers"), teachers);
    EXPECT_EQ(count(*db, "users"), users);
    EXPECT_EQ(count(*db, "payroll_rates"), 1);
    EXPECT_EQ(count(*db, "certificate_templates"), 1);

    // Pupils M00000-M00004 were enrolled in the deleted year only.
    Json expected = Json::array();
    // The 25 numbers M00005 to M00029 remain. The arrays are compared in order, so this relies on
    // ids rising with the registration numbers.
    for (int i = 5; i < 30; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "M%05d", i);
        expected.push_back(number);
    }
    EXPECT_EQ(registrationNumbers(*db), expected);
}

TEST(DeleteAcademicYear, AYearWhosePupilsAreAllEnrolledElsewhereKeepsEveryPupil) {
    testing::TempDir folder;
    auto db = testing::openTestDatabaseWith(folder / "tavelune.db", testing::runTestOpenSequence);
    const auto school = db->onWriter([](Connection& c) { return testing::fillSampleSchool(c, kSchool); });

    deleteAcademicYear(*db, school.yearIds[1]);

    EXPECT_EQ(count(*db, "students"), 30);
    for (const auto& [table, rows] : rowsPerTable(*db, school.yearIds[1])) EXPECT_EQ(rows, 0) << table;
    EXPECT_EQ(count(*db, "academic_years"), 2);
}

// SQLite runs the cascades of one parent row child table by child table, the latest created first.
// Created the other way round, classes would go before the enrolments that still hold them.
TEST(DeleteAcademicYear, DependsOnTheOrderInWhichTheTablesWereCreated) {
    testing::TempDir folder;
    Connection c(folder / "reversed.db");
    c.applySettings();
    // The index is tested before it is decremented, so an unsigned counter still reaches 0 and
    // stops there: with three statements it runs 2, 1, 0.
    for (std::size_t i = kSchemaTableCount; i-- > 0;) c.execute(schemaStatements[i]);
    testing::runTestOpenSequence(c);  // the tables exist already; this adds the indexes and seed rows
    const auto school = testing::fillSampleSchool(c, kSchool);

    // The statement is run directly, so that the outcome rests on the schema's cascades alone. The
    // count below then shows that the failed deletion removed no year, not even the one it was
    // aimed at.
    EXPECT_ANY_THROW(c.execute("DELETE FROM academic_years WHERE id = $1", Json::array({school.yearIds[0]})));
    EXPECT_EQ(c.select("SELECT id FROM academic_years").size(), 3u);
}

}  // namespace
}  // namespace tavelune::storage
