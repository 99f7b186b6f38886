#include "school/screens/payments/tracking/finance_figures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace tavelune::school {
namespace {

using Json = FiguresJson;

TEST(FinanceTrackingRules, MonthsOfTheYearRunFromTheStartMonthToTheEndMonthBetweenOneAndTwelve) {
    struct Case {
        Json year;
        int months;
    };
    const std::vector<Case> cases = {
        {{{"start_date", "2025-09-01"}, {"end_date", "2026-06-30"}}, 10},
        {{{"start_date", "2025-09-01"}, {"end_date", "2026-07-15"}}, 11},
        {{{"start_date", "2024-09-01"}, {"end_date", "2026-06-30"}}, 12},  // longer than a year
        {{{"start_date", "2026-03-01"}, {"end_date", "2026-03-31"}}, 1},   // within one month
        {{{"start_date", "2026-06-01"}, {"end_date", "2025-09-30"}}, 1},   // end before start
        {{{"start_date", ""}, {"end_date", "2026-06-30"}}, 6},             // today stands in: 2026-01
        {{{"start_date", "2025-09-01"}, {"end_date", nullptr}}, 5},
        {nullptr, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(monthsOfYear(c.year, "2026-01-10"), c.months) << c.year.dump();
}

TEST(FinanceTrackingRules, DuesFactorFollowsTheFrequency) {
    EXPECT_EQ(duesFactor("mensuel", 10), 10);
    EXPECT_EQ(duesFactor("trimestriel", 10), 4);
    EXPECT_EQ(duesFactor("trimestriel", 12), 4);
    EXPECT_EQ(duesFactor("trimestriel", 1), 1);
    EXPECT_EQ(duesFactor("unique", 10), 1);
    EXPECT_EQ(duesFactor("annuel", 10), 1);
    EXPECT_EQ(duesFactor("Mensuel", 10), 1);  // frequencies are compared exactly
}

TEST(FinanceTrackingRules, RecoveryHasOneDecimalAfterAPointAndStopsAtAHundred) {
    struct Case {
        double paid, target;
        const char* text;
    };
    // One decimal of the exact ratio, an exact half rounded up: 23 of 2000 is 1.15 %, which binary
    // division leaves at 1.149999… and would write 1.1 %.
    const std::vector<Case> cases = {
        {0, 0, "0 %"},         {500, 0, "0 %"},          {0, 1000, "0.0 %"},        {875, 1000, "87.5 %"},
        {1, 3, "33.3 %"},      {2, 3, "66.7 %"},         {555000, 1065000, "52.1 %"}, {2000, 1000, "100.0 %"},
        {1, 400, "0.3 %"},     {1, 2000, "0.1 %"},       {23, 2000, "1.2 %"},       {29, 2000, "1.5 %"},
        {3, 8000, "0.0 %"},    {9999, 10000, "100.0 %"}, {1000, 1000, "100.0 %"},
        // exact halves that binary division puts just below
        {23, 80, "28.8 %"},    {41, 80, "51.3 %"},       {51, 80, "63.8 %"},        {46, 160, "28.8 %"},
        {230000, 800000, "28.8 %"}, {49, 400, "12.3 %"}, {7, 16, "43.8 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(recoveryText(c.paid, c.target), c.text) << c.paid << " / " << c.target;
}

}  // namespace
}  // namespace tavelune::school
