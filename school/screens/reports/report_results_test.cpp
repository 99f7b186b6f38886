/*
 * Checks the result computation without a database, feeding it rows shaped like the grade query's.
 * The cases cover the weighted average, tie order, exact decimal sums, numbers given as text and
 * the rounding of the shown coefficient. Where exactness is the point the comparisons use
 * EXPECT_EQ, which would fail on a last-digit binary error that EXPECT_DOUBLE_EQ tolerates.
 */
#include "school/screens/reports/report_results.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavelune::school {
namespace {

using nlohmann::json;

// Builds one grade row with the keys computePupilResults reads; the appreciation is left empty.
json grade(std::int64_t enrollment, const std::string& subject, double score, double coefficient = 1) {
    return {{"enrollment_id", enrollment}, {"subject_name", subject}, {"score", score},
            {"coefficient", coefficient}, {"appreciation", ""}};
}

// 8 × 1 + 14 × 2 = 36, divided by 1 + 2 = 3, gives 12. The score sum is unweighted: 8 + 14 = 22.
TEST(PupilResults, WeightedAverageAndSums) {
    const auto results = computePupilResults({7}, json::array({grade(7, "Français", 8, 1), grade(7, "Maths", 14, 2)}));
    ASSERT_EQ(results.size(), 1u);
    const PupilResult& r = results[0];
    EXPECT_EQ(r.enrollmentId, 7);
    ASSERT_EQ(r.grades.size(), 2u);
    EXPECT_EQ(r.grades[0].subjectName, "Français");  // the rows' order is kept
    EXPECT_DOUBLE_EQ(r.scoreSum, 22);
    EXPECT_DOUBLE_EQ(r.coefficientSum, 3);
    EXPECT_DOUBLE_EQ(r.weightedSum, 36);
    EXPECT_DOUBLE_EQ(r.average, 12);
    EXPECT_EQ(r.rank, 1);
}

// Enrolment 3 reaches 12 as (8 + 28) / 3, tying with enrolment 1, which comes earlier in the list
// and so ranks ahead. Enrolments 4 and 5 tie at 0 and still get separate ranks.
TEST(PupilResults, EqualAveragesKeepTheNameOrderAndRanksAreConsecutive) {
    // In name order: 12, 15, 12 (the last one weighted), then two pupils without grades.
    const json grades = json::array({grade(1, "Maths", 12), grade(2, "Maths", 15), grade(3, "Français", 8, 1),
                                     grade(3, "Maths", 14, 2), grade(99, "Maths", 20)});
    const auto results = computePupilResults({1, 2, 3, 4, 5}, grades);
    struct Expected {
        double average;
        int rank;
    } expected[] = {{12, 2}, {15, 1}, {12, 3}, {0, 4}, {0, 5}};
    ASSERT_EQ(results.size(), 5u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_DOUBLE_EQ(results[i].average, expected[i].average) << i;
        EXPECT_EQ(results[i].rank, expected[i].rank) << i;
    }
    EXPECT_TRUE(results[3].grades.empty());  // the grade of enrolment 99, outside the class, is ignored
}

// Two pupils, in name order, whose averages are the same number reached by different grades:
// the exact averages are equal, so the first in name order keeps rank 1. Binary sums put the
// first just below the second (24.799999… < 24.8).
TEST(PupilResults, AveragesEqualByDifferentSumsAreEqual) {
    struct Grade {
        double score, coefficient;
    };
    struct Case {
        const char* name;
        std::vector<Grade> first, second;
        // The average both pupils must reach; for "weighted" it is (15.3 × 2 + 9.3) / 3 = 39.9 / 3
        // = 13.3.
        double average;
    } cases[] = {
        {"13.7 and 11.1 against 12.4 twice", {{13.7, 1}, {11.1, 1}}, {{12.4, 1}, {12.4, 1}}, 12.4},
        {"weighted", {{15.3, 2}, {9.3, 1}}, {{13.3, 3}}, 13.3},
        {"10.1 and 10.2 against 10.15", {{10.1, 1}, {10.2, 1}}, {{10.15, 2}}, 10.15},
        {"five coefficients", {{14.6, 3}, {11.2, 2}}, {{13.24, 1}}, 13.24},
        {"the second's own sum is the noisy one", {{12.4, 1}, {12.4, 1}}, {{13.7, 1}, {11.1, 1}}, 12.4},
    };
    for (const Case& c : cases) {
        json grades = json::array();
        for (const Grade& g : c.first) grades.push_back(grade(1, "Maths", g.score, g.coefficient));
        for (const Grade& g : c.second) grades.push_back(grade(2, "Maths", g.score, g.coefficient));
        // A third, clearly lower pupil must get rank 3, which shows that a tie above still uses up
        // two places.
        grades.push_back(grade(3, "Maths", 5));
        const auto results = computePupilResults({1, 2, 3}, grades);
        EXPECT_EQ(results[0].rank, 1) << c.name;
        EXPECT_EQ(results[1].rank, 2) << c.name;
        EXPECT_EQ(results[2].rank, 3) << c.name;
        // Exact equality: the result must be the very double that the literal denotes.
        EXPECT_EQ(results[0].average, c.average) << c.name;
        EXPECT_EQ(results[1].average, c.average) << c.name;
    }
}

// The totals are 13.7 + 11.1 = 24.8 and 41.1 + 11.1 = 52.2; the average is 52.2 / 4 = 13.05.
TEST(PupilResults, SumsAndWeightedGradesAreTheExactDecimals) {
    const auto results = computePupilResults({1}, json::array({grade(1, "Français", 13.7, 3), grade(1, "Maths", 11.1)}));
    EXPECT_EQ(results[0].grades[0].weighted, 41.1);  // 13.7 × 3 in binary is 41.099999…
    EXPECT_EQ(results[0].scoreSum, 24.8);
    EXPECT_EQ(results[0].weightedSum, 52.2);
    EXPECT_EQ(results[0].average, 13.05);
}

// Both fields arrive as text: 13.5 × 2 = 27, and 27 / 2 gives back 13.5.
TEST(PupilResults, ANumericTextScoreCountsAsItsNumber) {
    json row = grade(1, "Maths", 0);
    row["score"] = "13.5";
    row["coefficient"] = "2";
    const auto results = computePupilResults({1}, json::array({row}));
    EXPECT_DOUBLE_EQ(results[0].average, 13.5);
    EXPECT_DOUBLE_EQ(results[0].weightedSum, 27);
}

// Covers the half that rounds up (2.5 to 3), and zero, small and negative values, which are all
// raised to 1.
TEST(PupilResults, ShownCoefficientIsRoundedAndAtLeastOne) {
    struct Case {
        double stored;
        int shown;
    } cases[] = {{1, 1}, {2, 2}, {2.5, 3}, {2.4, 2}, {0, 1}, {0.4, 1}, {-3, 1}, {12, 12}};
    for (const Case& c : cases) EXPECT_EQ(shownCoefficient(c.stored), c.shown) << c.stored;
}

}  // namespace
}  // namespace tavelune::school
