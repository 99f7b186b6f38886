#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "school/screens/payments/payments_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// The newest receipts, drawn before the whole year arrives, are the first receipts of the year's
// list: same keys, same values, same order.
struct NewestReceipts : testing::PaymentsSchool {
    std::int64_t pay(const Json& batch, const std::string& day, double amount, std::int64_t enrolment = 0,
                     const std::string& month = "") {
        return insert("INSERT INTO payments (academic_year_id,enrollment_id,fee_type_id,batch_id,receipt_number,"
                      "period_month,payment_date,amount,method) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,'Espèces')",
                      Json::array({year, enrolment ? enrolment : hery, tuition, batch,
                                   batch.is_string() ? Json("REC-" + batch.get<std::string>()) : Json(nullptr), month, day, amount}));
    }

    // The year as the list shows it, and each newest count from 1 to past its end checked against it.
    void expectEveryNewestCountIsTheListsStart() {
        const Json whole = ok("payments.receipts", {{"yearId", year}});
        ASSERT_FALSE(whole.empty());
        for (std::size_t count = 1; count <= whole.size() + 2; ++count) {
            const Json newest = ok("payments.receipts", {{"yearId", year}, {"newest", count}});
            const Json expected(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(std::min(count, whole.size())));
            ASSERT_EQ(newest, expected) << "newest " << count;
        }
    }
};

TEST_F(NewestReceipts, AreTheFirstReceiptsOfTheYearsListWithAllTheirLines) {
    // Sixty one-line receipts, a day apart, newest last inserted (the list is long enough to be
    // packed); between them receipts whose lines lie far apart in the list.
    std::vector<std::string> days;
    for (int day = 0; day < 60; ++day) {
        const std::string date = "2026-0" + std::to_string(1 + day / 28) + "-" + (day % 28 < 9 ? "0" : "") + std::to_string(1 + day % 28);
        days.push_back(date);
        pay("R" + std::to_string(day), date, 1000 + day, day % 2 ? soa : hery);
    }
    // Twenty lines of one receipt on the newest day: the first read of a few lines per receipt
    // finds too few receipts and reads further.
    for (int line = 0; line < 20; ++line) pay("MANY", days.back(), 100 + line);
    // The newest receipt also holds a line of the first day: its amount and labels count both.
    pay("SPREAD", days.back(), 30000, hery, "2026-03");
    pay("SPREAD", days.front(), 15000, hery, "2025-10");
    // The fifth receipt's other line lies past every line of the next receipts.
    pay("STRADDLE", days[57], 700, soa);
    pay("STRADDLE", "2025-09-15", 300, soa);
    // Old lines without a batch, each its own receipt; a line on another year's enrolment.
    pay("", days[55], 50);
    pay(nullptr, days[55], 60);
    pay("OTHER-YEAR", days[54], 70, oldHery);

    const Json whole = ok("payments.receipts", {{"yearId", year}});
    ASSERT_EQ(whole.size(), 66u);
    EXPECT_EQ(whole[0]["receipt_key"], "SPREAD");
    EXPECT_EQ(whole[0]["amount"], 45000.0);
    EXPECT_EQ(whole[0]["categories"], (Json{"Écolage · mars 2026", "Écolage · octobre 2025"}));
    EXPECT_EQ(whole[1]["receipt_key"], "MANY");
    EXPECT_EQ(whole[4]["receipt_key"], "STRADDLE");
    EXPECT_EQ(whole[4]["amount"], 1000.0);
    expectEveryNewestCountIsTheListsStart();
}

// A batch that is not a text cannot be looked up by its key: the newest are then read from the
// whole year, still the list's first.
TEST_F(NewestReceipts, HoldForABatchThatIsNotAText) {
    pay("A", "2026-02-01", 1000);
    insert("INSERT INTO payments (academic_year_id,enrollment_id,batch_id,payment_date,amount) VALUES ($1,$2,x'0102','2026-02-02',500)",
           Json::array({year, hery}));
    pay("B", "2026-01-01", 200);
    pay("A", "2025-12-01", 300);
    expectEveryNewestCountIsTheListsStart();
}

TEST_F(NewestReceipts, AnEmptyYearHasNone) {
    EXPECT_EQ(ok("payments.receipts", {{"yearId", year}, {"newest", 30}}), Json::array());
    EXPECT_EQ(ok("payments.receipts", {{"yearId", 999}, {"newest", 30}}), Json::array());
}

TEST_F(NewestReceipts, TakeAWholeCountWithinReason) {
    pay("A", "2026-02-01", 1000);
    const std::string refused = "Nombre de reçus : saisissez un nombre entier de 1 à 1000.";
    for (const Json& count : {Json(0), Json(-1), Json(1001), Json(2.5), Json("5"), Json(""), Json(true), Json::array({5}), Json(1e300)}) {
        EXPECT_EQ(refusal("payments.receipts", {{"yearId", year}, {"newest", count}}), refused) << count.dump();
    }
    for (const Json& count : {Json(1), Json(1000), Json(3.0)}) {
        EXPECT_EQ(ok("payments.receipts", {{"yearId", year}, {"newest", count}}).size(), 1u) << count.dump();
    }
    // Without a count, or with a null one, the whole year.
    EXPECT_EQ(ok("payments.receipts", {{"yearId", year}, {"newest", nullptr}}), ok("payments.receipts", {{"yearId", year}}));
}

}  // namespace
}  // namespace tavelune::school
