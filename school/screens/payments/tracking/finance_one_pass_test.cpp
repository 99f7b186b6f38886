// The finance figures gather the year's rows by id in one pass. Here they are set against the
// plain reading of the rules, a walk of every list for every pupil and every fee row, on a
// generated school: same rows, same order, same exact sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "school/shared/exact_decimal.hpp"
#include "school/shared/formatting.hpp"
#include "school/screens/payments/tracking/finance_figures.hpp"
#include "school/screens/payments/tracking/finance_tracking.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/text/french_order.hpp"
#include "storage/test_support/sample_school.hpp"

namespace tavelune::school {
namespace {

using Json = FiguresJson;

// Gives the whole number found under the key, with a real cut toward zero, so 12.9 reads as 12. A
// missing key, a null or a text such as "12" gives none, which is how the rows read from the
// database treat ids too.
std::optional<std::int64_t> idOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || !found->is_number()) return std::nullopt;
    return found->is_number_float() ? static_cast<std::int64_t>(found->get<double>()) : found->get<std::int64_t>();
}
// The test on `id` comes first because two empty optionals compare equal: without it, a pupil
// without a class would match every fee type without one.
bool sameId(const Json& row, const char* key, const std::optional<std::int64_t>& id) { return id && idOf(row, key) == id; }
// The key is looked for before it is read, because `[]` on a const JSON object needs the key to
// exist. An amount that is missing counts as zero.
ExactDecimal amountOf(const Json& row, const char* key) {
    return ExactDecimal::fromDouble(row.contains(key) ? numberOrZero(row[key]) : 0.0);
}
ExactDecimal amountOf(const FinanceLine& line) { return ExactDecimal::fromDouble(line.amount); }
std::string textOf(const Json& row, const char* key) {
    return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
}

// Each pupil's dues, sorted as the panel shows them, and the fee rows, by walking every list.
struct PlainFigures {
    Json pupils = Json::array();
    Json fees = Json::array();
    // Both totals stay exact until they are compared, so adding them in another order than the
    // figures do cannot change the result.
    ExactDecimal target;
    ExactDecimal paid;
};

// Works pupil by pupil, then fee type by fee type, then activity by activity, and walks the full
// lists again each time. It is slow but has no index that could go wrong. It takes no period,
// since dues and recovery cover the whole year.
PlainFigures plainFigures(const FinanceRows& rows, int months) {
    PlainFigures plain;
    std::vector<Json> dues;
    for (const Json& pupil : pupilRows(rows.pupils)) {
        const auto id = idOf(pupil, "id");
        const auto classId = idOf(pupil, "class_id");
        ExactDecimal expected;
        for (const Json& fee : rows.categories) {
            // The amount is multiplied as an exact decimal before it is added: 25000.5 a quarter
            // over 10 months is 25000.5 × 4 = 100002.
            if (sameId(fee, "class_id", classId)) expected += amountOf(fee, "amount") * duesFactor(textOf(fee, "frequency"), months);
        }
        for (const Json& member : rows.activityMembers) {
            // The fee is already on the membership row, joined from its activity, so the
            // activities need not be searched here.
            if (sameId(member, "enrollment_id", id)) expected += amountOf(member, "fee");
        }
        ExactDecimal paid;
        for (const FinanceLine& line : rows.payments) {
            // Every line of the enrolment counts, whatever it pays for, so lines of a legacy
            // category are in the pupil's paid amount.
            if (id && line.enrollmentId == id) paid += amountOf(line);
        }
        // The totals add the exact amounts, not the doubles stored in the rows below. An
        // overpayment therefore stays whole in the paid total.
        plain.target += expected;
        plain.paid += paid;
        Json due = pupil;
        due["expected"] = expected.toDouble();
        due["paid"] = paid.toDouble();
        // Held at zero for each pupil: one who owes 430000 and paid 900000 has 0 remaining, not
        // -470000.
        due["remaining"] = std::max(ExactDecimal(0), expected - paid).toDouble();
        dues.push_back(due);
    }
    // Largest remainder first, then the name in French order. The sort is stable, so pupils equal
    // on both keep the order of the rows, which the figures must reproduce as well.
    std::stable_sort(dues.begin(), dues.end(), [](const Json& a, const Json& b) {
        if (a["remaining"] != b["remaining"]) return a["remaining"].get<double>() > b["remaining"].get<double>();
        return shell::compareFrench(textOf(a, "name"), textOf(b, "name")) < 0;
    });
    for (Json& due : dues) plain.pupils.push_back(std::move(due));

    for (const Json& fee : rows.categories) {
        const auto classId = idOf(fee, "class_id");
        // A class without pupils leaves this at 0, so its fee type is still listed, with an
        // expected amount of 0.
        int enrolled = 0;
        for (const Json& pupil : pupilRows(rows.pupils)) enrolled += sameId(pupil, "class_id", classId) ? 1 : 0;
        ExactDecimal collected;
        for (const FinanceLine& line : rows.payments) {
            // A line without a fee type, such as a legacy one, is collected by no fee row.
            if (idOf(fee, "id") && line.feeTypeId == idOf(fee, "id")) collected += amountOf(line);
        }
        const ExactDecimal expected = amountOf(fee, "amount") * duesFactor(textOf(fee, "frequency"), months) * enrolled;
        plain.fees.push_back({{"kind", "fee"},
                              {"id", fee["id"]},
                              {"expected", expected.toDouble()},
                              {"collected", collected.toDouble()}});
    }
    for (const Json& activity : rows.activities) {
        // Counts membership rows, not pupils of the list, so an activity with a fee of 5000 and
        // three memberships expects 15000.
        int memberships = 0;
        for (const Json& member : rows.activityMembers) memberships += sameId(member, "activity_id", idOf(activity, "id")) ? 1 : 0;
        ExactDecimal collected;
        for (const FinanceLine& line : rows.payments) {
            if (idOf(activity, "id") && line.activityId == idOf(activity, "id")) collected += amountOf(line);
        }
        plain.fees.push_back({{"kind", "activity"},
                              {"id", activity["id"]},
                              {"expected", (amountOf(activity, "fee") * memberships).toDouble()},
                              {"collected", collected.toDouble()}});
    }
    return plain;
}

TEST(FinanceFiguresInOnePass, MatchTheWalkOfEveryListOnAGeneratedSchool) {
    testing::TempDir dir;
    auto db = testing::openTestDatabase(dir / "tavelune.db");
    // 240 enrolments with 6 payments each ask for about 1440 lines in a year, enough for a wrong
    // grouping by id to show.
    const testing::SampleSchool school = db->onWriter([](storage::Connection& c) {
        return testing::fillSampleSchool(c, {.years = 2, .pupils = 300, .enrolledPerYear = 240, .classesPerYear = 8,
                                             .paymentsPerEnrollment = 6});
    });
    const Json year = school.yearIds.back();
    // Amounts with cents and a line per pupil of a legacy category, so that the order in which the
    // sums are made would show; a pupil who overpays; a fee type of a class without pupils.
    db->execute("UPDATE payments SET amount=amount+0.1*(id%7)+0.01*(id%3) WHERE academic_year_id=$1", Json::array({year}));
    db->execute("UPDATE payment_fee_types SET amount=amount+0.3*(id%5) WHERE academic_year_id=$1", Json::array({year}));
    // Only enrolments whose id is a multiple of four get such a line: enrolment 8 pays 1242.56. It
    // names no fee type, so it must raise the pupil's paid amount and leave the fee rows alone.
    db->execute(
        "INSERT INTO payments (academic_year_id,enrollment_id,class_id,category_id,batch_id,receipt_number,payment_date,amount) "
        "SELECT e.academic_year_id,e.id,e.class_id,(SELECT MIN(id) FROM payment_categories WHERE academic_year_id=$1),"
        "'L-'||e.id,'R-'||e.id,'2017-01-10',1234.56+e.id FROM enrollments e WHERE e.academic_year_id=$1 AND e.id%4=0",
        Json::array({year}));
    db->execute("UPDATE payments SET amount=900000 WHERE id=(SELECT MAX(id) FROM payments WHERE academic_year_id=$1)",
                Json::array({year}));
    // Long names with quotes, accents and a control character, pupils without first name.
    db->execute("UPDATE students SET last_name=printf('%.*c', 300, 'x') || ' Ràkötö’ \"\\' || char(9) || id WHERE id%9=0");
    // The query puts an empty text in place of the missing first name, so these names end with a
    // space.
    db->execute("UPDATE students SET first_name=NULL WHERE id%10=0");
    // Added after the fee types were changed above, so its own fee type keeps the amount 25000.5.
    const auto emptyClass = db->execute("INSERT INTO classes (academic_year_id,name) VALUES ($1,'Classe vide')", Json::array({year}));
    db->execute("INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) "
                "VALUES ($1,$2,'Écolage',25000.5,'trimestriel')",
                Json::array({year, emptyClass.lastInsertId}));

    // The dues must be the same for both roles, although the expense and payroll rows are loaded
    // for the director only.
    for (const bool director : {true, false}) {
        const FinanceRows rows = financeRowsOfYear(*db, year, director);
        // Stops the test if the sample is too small, since near-empty lists would match without
        // proving much.
        ASSERT_GT(rows.payments.size(), 1000u);
        // No bounds, one quarter, and a period that ends before it starts. The plain figures are
        // the same for all three.
        for (const FinancePeriod& period :
             {FinancePeriod{}, FinancePeriod{"2017-01-01", "2017-03-31"}, FinancePeriod{"2017-06-01", "2016-09-01"}}) {
            const Json figures = financeFigures(rows, period, director, "2026-03-01");
            // Travelling packed, as a long list does, the dues unpack into the same rows.
            EXPECT_TRUE(Json::parse(financeFiguresText(rows, period, director, "2026-03-01"))["pupils"].contains("$columns"));
            // The number of months is taken from the answer itself, so this test does not check
            // it; the rules test does that.
            const PlainFigures plain = plainFigures(rows, figures["monthsOfYear"].get<int>());
            EXPECT_EQ(figures["pupils"], plain.pupils);
            // Makes sure the difficult name really reached the answer, with its quote, backslash
            // and tab escaped in the JSON text.
            EXPECT_NE(figures["pupils"].dump().find("Ràkötö’ \\\"\\\\\\t"), std::string::npos);
            ASSERT_EQ(figures["fees"].size(), plain.fees.size());
            for (std::size_t i = 0; i < plain.fees.size(); ++i) {
                // Only these four columns are worked out by the plain walk; labels and types are
                // left to the command's own test.
                for (const char* key : {"kind", "id", "expected", "collected"}) {
                    EXPECT_EQ(figures["fees"][i][key], plain.fees[i][key]) << i << " " << key;
                }
            }
            EXPECT_EQ(figures["target"], plain.target.toDouble());
            EXPECT_EQ(figures["paid"], plain.paid.toDouble());
            EXPECT_EQ(figures["recovery"], recoveryText(plain.paid.toDouble(), plain.target.toDouble()));
        }
    }
}

}  // namespace
}  // namespace tavelune::school
