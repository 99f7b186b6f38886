/*
 * Sends financeTracking.summary through the command table to a small school whose amounts are
 * known, and checks the answer figure by figure. Before each test the fixture registers the
 * command, signs in as the director and fills two years, keeping the ids that the expectations
 * refer to. The tests then go through one helper that asks for the summary and returns its single
 * row. They change one thing at a time, such as the signed-in role, the period or the dates of the
 * year, so that a difference in the answer can be traced to it. The second year holds rows that
 * would alter the totals if they were read.
 */
#include "school/screens/payments/tracking/finance_tracking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// A year from 1 September to 30 June (10 months) with known dues:
//   6e A: "Écolage" 20 000 a month (200 000), "Assurance" 50 000 a quarter (4 × 50 000),
//         "Droit d'inscription" 30 000 once → 430 000 per pupil; Hery also plays football (5 000).
//   5e B: "Écolage" 10 000 a month → 100 000 per pupil.
// Paid: Hery 20 000 + 30 000 + 5 000 (September, October); Soa 500 000 on a legacy category line
// (January), more than she owes. Expenses of October and March, one payroll saved in January for
// December and one never saved. The other year's rows must never count.
struct FinanceTrackingCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0, otherYear = 0;
    std::int64_t classA = 0, classB = 0;
    // These are enrolment ids, not pupil ids: payments and memberships point to them, and the
    // answer gives them as each pupil's id.
    std::int64_t hery = 0, soa = 0, zafy = 0, eleonore = 0;
    std::int64_t tuitionA = 0, insuranceA = 0, enrolmentA = 0, tuitionB = 0;
    std::int64_t football = 0, choir = 0;

    // The order matters: classes need their year, enrolments and fee types their class, and
    // payments the ids of all of these. The helper for fee types also reads `year`, so that must
    // be set first.
    void SetUp() override {
        registerFinanceTrackingCommands(table);
        signInAs("directeur");
        year = school.year("2025–2026", "2025-09-01", "2026-06-30", YearState::Active);
        otherYear = school.year("2024–2025", "2024-09-01", "2025-06-30");
        classA = school.classIn(year, "6e A");
        classB = school.classIn(year, "5e B");
        const std::int64_t oldClass = school.classIn(otherYear, "6e A");
        hery = enrol("M1", "Rakoto", "Hery", year, classA);
        soa = enrol("M2", "Rabe", "Soa", year, classA);
        zafy = enrol("M3", "Zafy", "Lova", year, classB);
        eleonore = enrol("M4", "Éléonore", "Aina", year, classB);
        // Shares a last name with Hery and a class name with "6e A", so rows matched by name
        // instead of id would mix the two years.
        const std::int64_t oldPupil = enrol("M5", "Rakoto", "Paul", otherYear, oldClass);

        tuitionA = fee(classA, "Écolage", 20000, "mensuel");
        insuranceA = fee(classA, "Assurance", 50000, "trimestriel");
        enrolmentA = fee(classA, "Droit d'inscription", 30000, "unique");
        tuitionB = fee(classB, "Écolage", 10000, "mensuel");
        // Written out in full because the `fee` helper always files under `year`.
        const std::int64_t oldFee = insert(
            "INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) VALUES ($1,$2,'Écolage',90000,'mensuel')",
            Json::array({otherYear, oldClass}));
        football = insert("INSERT INTO activities (academic_year_id,name,fee) VALUES ($1,'Football',5000)", Json::array({year}));
        choir = insert("INSERT INTO activities (academic_year_id,name,fee) VALUES ($1,'Chorale',3000)", Json::array({year}));
        const std::int64_t oldActivity =
            insert("INSERT INTO activities (academic_year_id,name,fee) VALUES ($1,'Football',7000)", Json::array({otherYear}));
        // The old pupil's membership costs 7000. If it leaked in, a second football membership
        // would appear in the expected amounts.
        insert("INSERT INTO activity_enrollments (activity_id,enrollment_id) VALUES ($1,$2),($3,$4)",
               Json::array({football, hery, oldActivity, oldPupil}));
        const std::int64_t legacy =
            insert("INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'Ancien écolage')", Json::array({year}));

        // Two lines on one day, 50000 together. The period test uses this date as its upper bound
        // to show that the last day is included.
        pay(year, hery, "2025-09-05", 20000, "fee_type_id", tuitionA);
        pay(year, hery, "2025-09-05", 30000, "fee_type_id", enrolmentA);
        pay(year, hery, "2025-10-10", 5000, "activity_id", football);
        // The line has neither a fee type nor an activity, so it can only show in Soa's paid
        // amount, the totals and the income.
        pay(year, soa, "2026-01-15", 500000, "category_id", legacy);
        pay(otherYear, oldPupil, "2025-01-10", 777000, "fee_type_id", oldFee);

        // The large amount of the other year would be plain to see in any total it entered.
        insert("INSERT INTO expenses (academic_year_id,expense_date,category,description,amount) VALUES "
               "($1,'2025-10-02','Fournitures','Craies',25000),($1,'2026-03-20','Entretien','Peinture',40000),"
               "($2,'2025-01-02','Fournitures','Cahiers',888000)",
               Json::array({year, otherYear}));
        const std::int64_t teacher = school.teacher("T1", "Prof");
        const std::int64_t other = school.teacher("T2", "Prof");
        // Base, gross, net and employer cost all differ, so the expected 90000 can only come from
        // the net salary. The second payroll has no paid_at and so belongs to no month.
        insert("INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,employer_cost,paid_at) "
               "VALUES ($1,$2,'2025-12',100000,100000,90000,110000,'2026-01-05 10:00:00'),"
               "($1,$3,'2025-12',70000,70000,60000,80000,NULL),"
               "($4,$2,'2025-01',500000,500000,450000,550000,'2025-01-31 09:00:00')",
               Json::array({year, teacher, other, otherYear}));
    }

    std::int64_t enrol(const std::string& number, const std::string& last, const std::string& first, std::int64_t inYear,
                       std::int64_t classId) {
        return school.enrolNewPupil(inYear, classId, number, last, first, "2025-09-01");
    }
    std::int64_t fee(std::int64_t classId, const std::string& name, double amount, const std::string& frequency) {
        return insert("INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) VALUES ($1,$2,$3,$4,$5)",
                      Json::array({year, classId, name, amount, frequency}));
    }
    // `link` is the column that says what the line pays for. It is joined into the SQL because a
    // column name cannot be a bound value, so callers must pass a real column of payments. The
    // other link columns stay unset.
    void pay(std::int64_t inYear, std::int64_t enrolment, const std::string& date, double amount, const std::string& link,
             std::int64_t linkId) {
        insert("INSERT INTO payments (academic_year_id,enrollment_id,payment_date,amount," + link + ") VALUES ($1,$2,$3,$4,$5)",
               Json::array({inYear, enrolment, date, amount, linkId}));
    }
    // A `yearId` of 0 means the fixture's own year, as a default argument cannot read a member of
    // the object.
    Json summary(const std::string& from = "2025-09-01", const std::string& to = "2026-06-30", std::int64_t yearId = 0) {
        const Json answer = ok("financeTracking.summary", {{"yearId", yearId ? yearId : year}, {"from", from}, {"to", to}});
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The next line therefore falls back to an empty object rather
        // than index an empty answer.
        EXPECT_TRUE(answer.is_array() && answer.size() == 1) << answer.dump();
        return answer.is_array() && !answer.empty() ? answer[0] : Json::object();
    }
    // Reads whole numbers and reals alike, but throws on a text or null, so a figure of the wrong
    // type fails the test instead of passing as zero.
    static double num(const Json& value) { return value.get<double>(); }
};

TEST_F(FinanceTrackingCommands, EachPupilsDuesComeFromTheFeeTypesTheirFrequencyAndTheActivities) {
    const Json answer = summary();
    EXPECT_EQ(answer["monthsOfYear"], 10);
    const Json& pupils = answer["pupils"];
    ASSERT_EQ(pupils.size(), 4u);
    // Largest remainder first; equal remainders in French order ("Éléonore" before "Zafy").
    struct Expected {
        std::int64_t id;
        const char* name;
        const char* className;
        double expected, paid, remaining;
    };
    // Hery owes 200000 + 200000 + 30000 + 5000 = 435000 and has paid 55000. In a plain byte
    // comparison "É" comes after "Z", so Éléonore stands before Zafy only if the French order is
    // applied.
    const std::vector<Expected> rows = {
        {hery, "Rakoto Hery", "6e A", 435000, 55000, 380000},
        {eleonore, "Éléonore Aina", "5e B", 100000, 0, 100000},
        {zafy, "Zafy Lova", "5e B", 100000, 0, 100000},
        {soa, "Rabe Soa", "6e A", 430000, 500000, 0},  // paid more than owed: nothing left
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(pupils[i]["id"], rows[i].id);
        EXPECT_EQ(pupils[i]["name"], rows[i].name);
        EXPECT_EQ(pupils[i]["class_name"], rows[i].className);
        EXPECT_DOUBLE_EQ(num(pupils[i]["expected"]), rows[i].expected);
        EXPECT_DOUBLE_EQ(num(pupils[i]["paid"]), rows[i].paid);
        EXPECT_DOUBLE_EQ(num(pupils[i]["remaining"]), rows[i].remaining);
    }
    // The totals: the overpayment lowers the remainder, which is taken on the totals.
    EXPECT_DOUBLE_EQ(num(answer["target"]), 1065000);
    // 20000 + 30000 + 5000 from Hery and 500000 from Soa.
    EXPECT_DOUBLE_EQ(num(answer["paid"]), 555000);
    // 1065000 - 555000. The pupils' own remainders add up to 580000; the 70000 of difference is
    // what Soa paid beyond her dues.
    EXPECT_DOUBLE_EQ(num(answer["remaining"]), 510000);
    EXPECT_EQ(answer["pupilCount"], 4);
    // 555000 / 1065000 is 52.11 %, shown with one decimal.
    EXPECT_EQ(answer["recovery"], "52.1 %");
}

TEST_F(FinanceTrackingCommands, FeeRowsFollowTheFeeTypesThenTheActivities) {
    const Json fees = summary()["fees"];
    struct Expected {
        const char* kind;
        std::int64_t id;
        const char* label;
        const char* type;
        double expected, collected, remaining;
    };
    // Fee types come by class name, then by their own name; activities follow by name, so Chorale
    // precedes Football although it was added later. Expected amounts are for the whole class: the
    // insurance is 50000 × 4 quarters × 2 pupils = 400000. Chorale has no member and still gets a
    // row of zeros.
    const std::vector<Expected> rows = {
        {"fee", tuitionB, "Écolage", "Frais scolaire · 5e B", 200000, 0, 200000},
        {"fee", insuranceA, "Assurance", "Frais scolaire · 6e A", 400000, 0, 400000},
        {"fee", enrolmentA, "Droit d'inscription", "Frais scolaire · 6e A", 60000, 30000, 30000},
        {"fee", tuitionA, "Écolage", "Frais scolaire · 6e A", 400000, 20000, 380000},
        {"activity", choir, "Chorale", "Activité", 0, 0, 0},
        {"activity", football, "Football", "Activité", 5000, 5000, 0},
    };
    // Must stop the test on a mismatch, because the loop indexes the answer by the expected rows.
    ASSERT_EQ(fees.size(), rows.size()) << fees.dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].label);
        // The kind is needed beside the id: fee types and activities are numbered in separate
        // tables, so the same id can occur in both.
        EXPECT_EQ(fees[i]["kind"], rows[i].kind);
        EXPECT_EQ(fees[i]["id"], rows[i].id);
        EXPECT_EQ(fees[i]["label"], rows[i].label);
        EXPECT_EQ(fees[i]["type"], rows[i].type);
        EXPECT_DOUBLE_EQ(num(fees[i]["expected"]), rows[i].expected);
        EXPECT_DOUBLE_EQ(num(fees[i]["collected"]), rows[i].collected);
        EXPECT_DOUBLE_EQ(num(fees[i]["remaining"]), rows[i].remaining);
    }
    // Soa's legacy line (500 000) counts in her paid amount but in no fee row.
}

TEST_F(FinanceTrackingCommands, TheDirectorGetsThePeriodsSpendingBalanceAndMonthlyMovements) {
    const Json answer = summary();
    EXPECT_EQ(answer["director"], true);
    EXPECT_EQ(answer["reversedPeriod"], false);
    // 50000 in September, 5000 in October and 500000 in January.
    EXPECT_DOUBLE_EQ(num(answer["income"]), 555000);
    EXPECT_DOUBLE_EQ(num(answer["expenses"]), 65000);
    EXPECT_DOUBLE_EQ(num(answer["salaries"]), 90000);  // the payroll never saved does not count
    // Expenses and salaries together, 65000 + 90000; the balance below is the income less this
    // sum, 555000 - 155000.
    EXPECT_DOUBLE_EQ(num(answer["spending"]), 155000);
    EXPECT_DOUBLE_EQ(num(answer["balance"]), 400000);

    // The December payroll saved in January counts in January; March has an expense only.
    const Json expected = Json::array({
        {{"month", "2025-09"}, {"label", "septembre 2025"}, {"income", 50000.0}, {"expenses", 0.0}, {"payroll", 0.0},
         {"outgoing", 0.0}, {"balance", 50000.0}},
        {{"month", "2025-10"}, {"label", "octobre 2025"}, {"income", 5000.0}, {"expenses", 25000.0}, {"payroll", 0.0},
         {"outgoing", 25000.0}, {"balance", -20000.0}},
        {{"month", "2026-01"}, {"label", "janvier 2026"}, {"income", 500000.0}, {"expenses", 0.0}, {"payroll", 90000.0},
         {"outgoing", 90000.0}, {"balance", 410000.0}},
        {{"month", "2026-03"}, {"label", "mars 2026"}, {"income", 0.0}, {"expenses", 40000.0}, {"payroll", 0.0},
         {"outgoing", 40000.0}, {"balance", -40000.0}},
    });
    // Compares the whole list, so an extra column fails, and so does a row for a month without
    // movements such as November. JSON numbers compare by value, whether whole or real.
    EXPECT_EQ(answer["months"], expected);
}

TEST_F(FinanceTrackingCommands, ASecretaryGetsIncomeDuesAndRecoveryButNoSpendingFigure) {
    // Takes the place of the director signed in by the fixture; the rows in the database are the
    // same.
    signInAs("secretaire");
    const Json answer = summary();
    EXPECT_EQ(answer["director"], false);
    for (const char* key : {"expenses", "salaries", "spending", "balance"}) EXPECT_FALSE(answer.contains(key)) << key;
    EXPECT_DOUBLE_EQ(num(answer["income"]), 555000);
    EXPECT_DOUBLE_EQ(num(answer["target"]), 1065000);
    EXPECT_EQ(answer["recovery"], "52.1 %");
    // Only the months with income, with the income alone.
    const Json expected = Json::array({
        {{"month", "2025-09"}, {"label", "septembre 2025"}, {"income", 50000.0}},
        {{"month", "2025-10"}, {"label", "octobre 2025"}, {"income", 5000.0}},
        {{"month", "2026-01"}, {"label", "janvier 2026"}, {"income", 500000.0}},
    });
    // March is absent here, since its only movement is an expense: its presence alone would tell a
    // secretary that money went out.
    EXPECT_EQ(answer["months"], expected);
    // No expense, salary or balance figure hides anywhere in the answer.
    const std::string text = answer.dump();
    // Searching the written text finds the keys at any depth. The quotes keep the search to whole
    // names.
    for (const char* key : {"\"expenses\"", "\"payroll\"", "\"salaries\"", "\"spending\"", "\"outgoing\"", "\"balance\""}) {
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    }
}

TEST_F(FinanceTrackingCommands, ThePeriodNarrowsTheMovementsButNeverTheDues) {
    struct Case {
        const char* from;
        const char* to;
        bool reversed;
        double income, expenses, salaries;
        std::vector<std::string> months;
    };
    // Both bounds are included and an empty one is open. On 5 January alone, the payroll saved at
    // 10:00 counts only because its time is cut off: "2026-01-05 10:00:00" as a text sorts after
    // "2026-01-05". From 6 January it is out, leaving Soa's payment and the March expense.
    const std::vector<Case> cases = {
        {"2025-10-01", "2025-12-31", false, 5000, 25000, 0, {"2025-10"}},
        {"2026-01-05", "2026-01-05", false, 0, 0, 90000, {"2026-01"}},  // paid_at is cut to its date
        {"2026-01-06", "", false, 500000, 40000, 0, {"2026-01", "2026-03"}},
        {"", "2025-09-05", false, 50000, 0, 0, {"2025-09"}},
        {"", "", false, 555000, 65000, 90000, {"2025-09", "2025-10", "2026-01", "2026-03"}},
        {"2026-01-01", "2025-10-01", true, 0, 0, 0, {}},  // "Du" after "Au": nothing is in the period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " → " + c.to);
        const Json answer = summary(c.from, c.to);
        EXPECT_EQ(answer["from"], c.from);
        EXPECT_EQ(answer["to"], c.to);
        // A period is reversed only when both bounds are given: "2026-01-06" with no upper bound
        // is not, although an empty text sorts before any date.
        EXPECT_EQ(answer["reversedPeriod"], c.reversed);
        EXPECT_DOUBLE_EQ(num(answer["income"]), c.income);
        EXPECT_DOUBLE_EQ(num(answer["expenses"]), c.expenses);
        EXPECT_DOUBLE_EQ(num(answer["salaries"]), c.salaries);
        // May be negative: October to December gives 5000 - 25000 - 0 = -20000.
        EXPECT_DOUBLE_EQ(num(answer["balance"]), c.income - c.expenses - c.salaries);
        std::vector<std::string> months;
        for (const Json& month : answer["months"]) months.push_back(month["month"]);
        EXPECT_EQ(months, c.months);
        EXPECT_DOUBLE_EQ(num(answer["target"]), 1065000);
        EXPECT_DOUBLE_EQ(num(answer["paid"]), 555000);
        EXPECT_DOUBLE_EQ(num(answer["remaining"]), 510000);
        // Hery stays first in every case because the order follows the remainders of the whole
        // year, which the period does not touch.
        EXPECT_DOUBLE_EQ(num(answer["pupils"][0]["paid"]), 55000);
    }
}

TEST_F(FinanceTrackingCommands, AYearOfMoreThanTwelveMonthsCountsTwelveAndOneWithinAMonthCountsOne) {
    // January 2025 to June 2026 spans 18 months, which is held at 12. Only the year's dates
    // change; the payments keep theirs and still count.
    insert("UPDATE academic_years SET start_date='2025-01-01', end_date='2026-06-30' WHERE id=$1", Json::array({year}));
    Json answer = summary();
    EXPECT_EQ(answer["monthsOfYear"], 12);
    // 6e A: 20 000 × 12 + 50 000 × 4 + 30 000, and Hery's football.
    EXPECT_DOUBLE_EQ(num(answer["pupils"][0]["expected"]), 240000 + 200000 + 30000 + 5000);

    // With a single month the quarterly fee falls due once rather than four times, so each pupil
    // of 6e A owes 20000 + 50000 + 30000 and the target is 225000.
    insert("UPDATE academic_years SET start_date='2026-03-01', end_date='2026-03-31' WHERE id=$1", Json::array({year}));
    answer = summary();
    EXPECT_EQ(answer["monthsOfYear"], 1);
    EXPECT_DOUBLE_EQ(num(answer["target"]), 2 * (20000 + 50000 + 30000) + 5000 + 2 * 10000);
}

TEST_F(FinanceTrackingCommands, AYearWithoutRowsAnswersZerosAndEmptyLists) {
    const std::int64_t empty =
        school.year("2026–2027", "2026-09-01", "2027-06-30");
    // The first year exists without any rows; no year has the id 999, so its dates are unknown as
    // well. Both must give the same zeros.
    for (const std::int64_t id : {empty, std::int64_t{999}}) {
        const Json answer = summary("", "", id);
        EXPECT_DOUBLE_EQ(num(answer["income"]), 0);
        EXPECT_DOUBLE_EQ(num(answer["remaining"]), 0);
        EXPECT_DOUBLE_EQ(num(answer["balance"]), 0);
        // Without a target there is no ratio to compute, and the text has no decimal, unlike the
        // "0.0 %" of a target on which nothing was paid.
        EXPECT_EQ(answer["recovery"], "0 %");
        // The lists must be empty arrays and not null, so that the page can walk them without a
        // special case.
        EXPECT_EQ(answer["pupils"], Json::array());
        EXPECT_EQ(answer["fees"], Json::array());
        EXPECT_EQ(answer["months"], Json::array());
    }
}

TEST_F(FinanceTrackingCommands, TheCommandNeedsASignedInUserAndAWholeYearId) {
    // Undoes the sign-in made by the fixture, so the refusal comes from the missing session while
    // the arguments are valid.
    session.signOut();
    EXPECT_EQ(refusal("financeTracking.summary", {{"yearId", year}}), shell::kSignInRequired);
    signInAs("secretaire");
    // The text "1" is not converted to a number. Signing in first ensures that the refusal
    // concerns the argument, and the message must name it.
    EXPECT_NE(refusal("financeTracking.summary", {{"yearId", "1"}}).find("yearId"), std::string::npos);
    // Without bounds the whole year's dated rows count.
    EXPECT_DOUBLE_EQ(num(ok("financeTracking.summary", {{"yearId", year}})[0]["income"]), 555000);
}

}  // namespace
}  // namespace tavelune::school
