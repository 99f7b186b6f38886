/*
 * Checks the dashboard commands against a small school whose amounts are chosen so that a wrong
 * column or a missing year condition changes a total. SetUp writes the data in order of
 * dependence: years, classes, enrolments, then the payments that need the ids of the enrolments
 * and of the fee type, category or activity. Tests read this base first, then some add rows to
 * reach an edge such as a negative balance or a seventh payment. Expected values therefore depend
 * on SetUp, and changing an amount there means recomputing them.
 */
#include "school/screens/dashboard/dashboard.hpp"

#include <gtest/gtest.h>

#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// A small school with known totals. The viewed year has 2 classes, 3 pupils, payments of
// 120.000 + 80.000 + 50.000 = 250.000 Ar, expenses of 60.000 Ar and net salaries of 150.000 Ar;
// the other year has rows of its own that must not count. Three teachers are active, one archived.
struct DashboardCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;
    std::int64_t otherYear = 0;
    std::int64_t classA = 0;
    std::int64_t enrolA = 0, enrolB = 0, enrolC = 0;
    std::int64_t feeType = 0, category = 0, activity = 0;

    void SetUp() override {
        registerDashboardCommands(table);
        // The director is the default user because he gets the full set of figures. The
        // secretary's test signs in again before it asks.
        signInAs("directeur");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2024–2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "CM2");
        school.classIn(year, "6e A");
        const std::int64_t oldClass = school.classIn(otherYear, "CM1");
        enrolA = enrol("M-1", "Rakoto", "Hery", year, classA);
        enrolB = enrol("M-2", "Rasoa", "Lova", year, classA);
        enrolC = enrol("M-3", "Randria", "Aina", year, classA);
        const std::int64_t oldEnrol = enrol("M-4", "Rabe", "Paul", otherYear, oldClass);

        // Teachers are not bound to a year: every active one counts, with or without a class.
        for (const char* number : {"T1", "T2", "T3"}) {
            school.teacher(number, "Prof");
        }
        // Archived by overriding the active column. The teacher count of 3 in the tests depends on
        // this row being left out.
        school.teacher("T4", "Archivé", "", {{"active", 0}});

        // The fee type's own amount of 40000 enters no total: income adds up payments only.
        feeType = insert("INSERT INTO payment_fee_types (academic_year_id, class_id, name, amount) VALUES ($1,$2,'Écolage',40000)",
                         Json::array({year, classA}));
        category = insert("INSERT INTO payment_categories (academic_year_id, name) VALUES ($1, 'Droit d’inscription')", Json::array({year}));
        activity = insert("INSERT INTO activities (academic_year_id, name) VALUES ($1, 'Football')", Json::array({year}));
        // The three lines each use a different link column, so that the latest payments meet each
        // source of a label. Their dates are not in order of insertion, which keeps sorting by
        // date apart from sorting by id.
        pay(year, enrolA, "2025-10-05", 120000, "fee_type_id", feeType);
        pay(year, enrolB, "2025-10-07", 80000, "activity_id", activity);
        pay(year, enrolC, "2025-10-01", 50000, "category_id", category);
        pay(otherYear, oldEnrol, "2025-06-01", 999000, "fee_type_id", nullptr);

        // 25000 + 35000 = 60000 for the viewed year. The 777000 belongs to the other year and
        // would stand out in a sum that forgot the year.
        insert("INSERT INTO expenses (academic_year_id, expense_date, category, description, amount) VALUES "
               "($1,'2025-10-02','Fournitures','Craies',25000),($1,'2025-10-03','Entretien','Peinture',35000),"
               "($2,'2025-05-02','Fournitures','Cahiers',777000)",
               Json::array({year, otherYear}));
        // Net salaries give 90000 + 60000 = 150000, while base or gross would give 170000 and
        // employer cost 190000, so a sum over the wrong column is noticed. Teacher ids 1 and 2 are
        // written as literals and rely on the teachers created above having received them.
        insert("INSERT INTO payrolls (academic_year_id, teacher_id, pay_month, base_salary, gross_salary, net_salary, employer_cost) "
               "VALUES ($1,1,'2025-09',100000,100000,90000,110000),($1,2,'2025-09',70000,70000,60000,80000),"
               "($2,1,'2025-05',500000,500000,450000,550000)",
               Json::array({year, otherYear}));
    }

    std::int64_t enrol(const std::string& number, const std::string& last, const std::string& first, std::int64_t inYear,
                       std::int64_t classId) {
        return school.enrolNewPupil(inYear, classId, number, last, first);
    }
    // `link` is the name of a column and is joined into the SQL, since a column cannot be a bound
    // parameter; callers pass one of three fixed names. The method is not given, so it is left to
    // the table, and a later test expects it to read "Espèces".
    std::int64_t pay(std::int64_t inYear, std::int64_t enrolment, const std::string& date, double amount, const std::string& link,
                     const Json& linkId) {
        return insert("INSERT INTO payments (academic_year_id, enrollment_id, payment_date, amount, " + link +
                          ") VALUES ($1,$2,$3,$4,$5)",
                      Json::array({inYear, enrolment, date, amount, linkId}));
    }
    // Uses EXPECT because googletest's ASSERT macros only work in functions returning void. The
    // test therefore goes on after a failure, and the empty object avoids reading the first
    // element of an empty answer.
    Json figures(std::int64_t yearId) {
        const Json answer = ok("dashboard.figures", {{"yearId", yearId}});
        EXPECT_EQ(answer.size(), 1u);
        return answer.empty() ? Json::object() : answer[0];
    }
};

TEST_F(DashboardCommands, TheDirectorGetsTheYearsCountsAndEveryFinancialFigure) {
    const Json row = figures(year);
    EXPECT_EQ(row["students"], 3);
    EXPECT_EQ(row["teachers"], 3);
    EXPECT_EQ(row["classes"], 2);
    EXPECT_DOUBLE_EQ(row["income"].get<double>(), 250000);
    EXPECT_DOUBLE_EQ(row["expenses"].get<double>(), 60000);
    EXPECT_DOUBLE_EQ(row["payroll"].get<double>(), 150000);
    // 250000 − 60000 − 150000.
    EXPECT_DOUBLE_EQ(row["balance"].get<double>(), 40000);

    // Expenses and salaries above the income give a negative balance.
    insert("INSERT INTO expenses (academic_year_id, expense_date, category, description, amount) VALUES ($1,'2025-11-02','Travaux','Toit',100000)",
           Json::array({year}));
    // Expenses are now 60000 + 100000 = 160000, so the balance is 250000 − 160000 − 150000 =
    // −60000.
    EXPECT_DOUBLE_EQ(figures(year)["balance"].get<double>(), -60000);

    // A year without rows: zeros, but the active teachers all the same.
    const Json empty = figures(999);
    // The row is compared whole, so a key too many or a null in place of a zero fails as well.
    EXPECT_EQ(empty, (Json{{"students", 0}, {"teachers", 3}, {"classes", 0}, {"income", 0}, {"expenses", 0},
                           {"payroll", 0}, {"balance", 0.0}}));
}

TEST_F(DashboardCommands, ASecretaryGetsThePaymentsReceivedAndNoOtherFinancialFigure) {
    signInAs("secretaire");
    const Json row = figures(year);
    EXPECT_EQ(row, (Json{{"students", 3}, {"teachers", 3}, {"classes", 2}, {"income", 250000.0}}));
    // The keys themselves must be gone: a null value would still tell the page that a figure
    // exists.
    EXPECT_FALSE(row.contains("expenses"));
    EXPECT_FALSE(row.contains("payroll"));
    EXPECT_FALSE(row.contains("balance"));
}

TEST_F(DashboardCommands, LatestPaymentsAreTheSixNewestLinesWithTheirLabel) {
    const Json three = ok("dashboard.latestPayments", {{"yearId", year}});
    ASSERT_EQ(three.size(), 3u);
    // By date the order is 7, 5 and 1 October, although the line of the 5th was written first.
    EXPECT_EQ(three[0]["student"], "Rasoa Lova");
    EXPECT_EQ(three[0]["category"], "Football");       // an activity line
    EXPECT_EQ(three[1]["student"], "Rakoto Hery");
    EXPECT_EQ(three[1]["category"], "Paiement");       // a fee-type line: the fee type's name is left out
    EXPECT_EQ(three[2]["category"], "Droit d’inscription");  // a legacy category line
    EXPECT_EQ(three[1]["payment_date"], "2025-10-05");
    EXPECT_DOUBLE_EQ(three[1]["amount"].get<double>(), 120000);
    EXPECT_EQ(three[1]["method"], "Espèces");
    // The six columns are id, date, amount, method, student and category.
    EXPECT_EQ(three[1].size(), 6u);

    // A receipt of three lines on one day gives three rows, the last written first; a legacy
    // category wins over the fee type on the same line.
    std::vector<std::int64_t> receipt;
    // The three lines share a date, so only their ids can put them in order.
    for (int i = 0; i < 3; ++i) receipt.push_back(pay(year, enrolA, "2025-11-02", 10000 + i, "fee_type_id", feeType));
    // The middle line now has both a category and a fee type, and its label is expected to be the
    // category's name.
    insert("UPDATE payments SET category_id=$1 WHERE id=$2", Json::array({category, receipt[1]}));
    // With no first name the query still adds its separating space, hence the expected "Randria "
    // with a blank at the end.
    insert("UPDATE students SET first_name=NULL WHERE registration_number='M-3'");
    // Written last, so it has the newest id but the oldest date. It would come first if the id
    // counted before the date.
    pay(year, enrolC, "2025-09-30", 5000, "activity_id", activity);

    const Json six = ok("dashboard.latestPayments", {{"yearId", year}});
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[0]["id"], receipt[2]);
    EXPECT_EQ(six[1]["id"], receipt[1]);
    EXPECT_EQ(six[1]["category"], "Droit d’inscription");
    EXPECT_EQ(six[2]["id"], receipt[0]);
    EXPECT_EQ(six[2]["category"], "Paiement");
    EXPECT_EQ(six[3]["payment_date"], "2025-10-07");
    EXPECT_EQ(six[5]["payment_date"], "2025-10-01");  // the line of 2025-09-30 is the seventh
    EXPECT_EQ(six[5]["student"], "Randria ");
    EXPECT_TRUE(ok("dashboard.latestPayments", {{"yearId", 999}}).empty());
}

TEST_F(DashboardCommands, NextEventsStartTodayAndAreTheSixEarliest) {
    // Today is asked of the database in the same way as the query does, so both work from the same
    // clock and time zone.
    const std::string today = rows("SELECT date('now','localtime') AS d")[0]["d"];
    // Builds an SQLite date modifier such as "-1 days" or "10 days" and lets the database do the
    // calendar arithmetic across month ends.
    const auto dayFromToday = [&](int days) {
        return rows("SELECT date('now','localtime',$1) AS d", Json::array({std::to_string(days) + " days"}))[0]["d"]
            .get<std::string>();
    };
    const auto event = [&](std::int64_t inYear, const std::string& title, const std::string& date) {
        return insert("INSERT INTO school_events (academic_year_id, title, event_date) VALUES ($1,$2,$3)",
                      Json::array({inYear, title, date}));
    };
    event(year, "Hier", dayFromToday(-1));
    // Saved before today's events although it comes after them, so order of insertion would give a
    // different list.
    const std::int64_t later = event(year, "Dans dix jours", dayFromToday(10));
    const std::int64_t todayFirst = event(year, "Aujourd’hui A", today);
    const std::int64_t todaySecond = event(year, "Aujourd’hui B", today);
    event(otherYear, "Autre année", today);
    const Json three = ok("dashboard.nextEvents", {{"yearId", year}});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0]["id"], todayFirst);  // ties in date by identifier
    EXPECT_EQ(three[1]["id"], todaySecond);
    EXPECT_EQ(three[2]["id"], later);
    // Columns beyond the title and date are part of the answer too, because the query selects the
    // whole event row.
    EXPECT_TRUE(three[0].contains("location"));
    EXPECT_TRUE(three[0].contains("created_by"));

    // Eight events of the year now lie from today on: two today, one on each of the next five days
    // and one in ten days. The six earliest are the two of today and days 1 to 4.
    for (int day = 1; day <= 5; ++day) event(year, "Jour " + std::to_string(day), dayFromToday(day));
    const Json six = ok("dashboard.nextEvents", {{"yearId", year}});
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[0]["title"], "Aujourd’hui A");
    EXPECT_EQ(six[5]["title"], "Jour 4");  // "Jour 5" and the one in ten days are beyond the six
}

TEST_F(DashboardCommands, EveryCommandNeedsASignedInUser) {
    session.signOut();
    // Each command has its own access setting in the table, so each is tried by name, and the name
    // is printed if it fails.
    for (const char* name : {"dashboard.figures", "dashboard.latestPayments", "dashboard.nextEvents"}) {
        EXPECT_EQ(refusal(name, {{"yearId", year}}), shell::kSignInRequired) << name;
    }
}

}  // namespace
}  // namespace tavelune::school
