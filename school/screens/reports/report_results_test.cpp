#include "school/screens/reports/report_results.hpp"

#include <gtest/gtest.h>

namespace tavelune::school {
namespace {

using nlohmann::json;

json grade(std::int64_t enrollment, const std::string& subject, double score, double coefficient = 1) {
    return {{"enrollment_id", enrollment}, {"subject_name", subject}, {"score", score},
            {"coefficient", coefficient}, {"appreciation", ""}};
}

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

TEST(PupilResults, ANumericTextScoreCountsAsItsNumber) {
    json row = grade(1, "Maths", 0);
    row["score"] = "13.5";
    row["coefficient"] = "2";
    const auto results = computePupilResults({1}, json::array({row}));
    EXPECT_DOUBLE_EQ(results[0].average, 13.5);
    EXPECT_DOUBLE_EQ(results[0].weightedSum, 27);
}

TEST(PupilResults, ShownCoefficientIsRoundedAndAtLeastOne) {
    struct Case {
        double stored;
        int shown;
    } cases[] = {{1, 1}, {2, 2}, {2.5, 3}, {2.4, 2}, {0, 1}, {0.4, 1}, {-3, 1}, {12, 12}};
    for (const Case& c : cases) EXPECT_EQ(shownCoefficient(c.stored), c.shown) << c.stored;
}

}  // namespace
}  // namespace tavelune::school
