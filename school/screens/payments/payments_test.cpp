/*
 * Calls the payments commands by name against a real database and compares their JSON answers, or
 * the text of their refusals, with what the rows should give. Both suite names are aliases of one
 * fixture, whose SetUp builds the same small school before each test, so ids such as `hery` or
 * `tuition` are ready to use. The reading tests insert payments by SQL, which lets them hold old
 * rows without a batch or rows tied to another year's enrolment; the paid months test goes through
 * payments.record instead. The fee type tests write through the command and read the table back.
 */
#include "school/screens/payments/payments.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "school/screens/payments/payments_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using PaymentsLists = testing::PaymentsSchool;
using FeeTypeCreation = testing::PaymentsSchool;

// Keeps the rows' order, so one comparison checks both the values and the sorting. Rows are read
// as const, where a missing key is not created as null, so each row must hold `key`.
Json field(const Json& rows, const char* key) {
    Json values = Json::array();
    for (const Json& row : rows) values.push_back(row[key]);
    return values;
}

// Grouping follows the batch id when there is one, and otherwise gives each row a key made from
// its own id. The same rows are then read as a list, as the lines of one receipt and as one
// receipt alone, and the three answers must agree.
TEST_F(PaymentsLists, GroupsTheYearsLinesIntoReceiptsNewestFirst) {
    // Only `category_id` leads to this name, so it shows that a line with neither fee type nor
    // activity still gets its label from its category.
    const std::int64_t legacyCategory =
        insert("INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'Cantine')", Json::array({year}));
    // The caller's columns go between the enrolment and the payment date, so `values` must open
    // with $1,$2 for the year and the enrolment and close with the date and the amount, in that
    // order.
    const auto pay = [&](const std::string& columns, const std::string& values, const Json& params) {
        return insert("INSERT INTO payments (academic_year_id,enrollment_id," + columns + ",payment_date,amount) VALUES (" +
                          values + ")",
                      params);
    };
    // One receipt of three lines, written with the pupil's former class.
    const std::int64_t a = pay("class_id,fee_type_id,batch_id,receipt_number,period_month", "$1,$2,$3,$4,'B1','REC-1','2026-03','2026-03-02',30000",
                               Json::array({year, hery, classB, tuition}));
    // Has no period month, so its label stays the bare fee name, while the tuition line above gets
    // "· mars 2026".
    pay("class_id,fee_type_id,batch_id,receipt_number", "$1,$2,$3,$4,'B1','REC-1','2026-03-02',20000",
        Json::array({year, hery, classB, enrolmentFee}));
    // Paid on the same day as the two lines before it, so its higher id alone makes it the newest
    // of B1. That is why its reference, MV-77, is the one the summary shows.
    pay("class_id,activity_id,batch_id,receipt_number,reference", "$1,$2,$3,$4,'B1','REC-1','MV-77','2026-03-02',5000",
        Json::array({year, hery, classB, football}));
    // Two old lines without a batch: one receipt each.
    const std::int64_t legacy = pay("category_id,batch_id,receipt_number", "$1,$2,$3,'','REC-ANCIEN','2025-09-10',15000",
                                    Json::array({year, soa, legacyCategory}));
    // NULL here and the empty string above both count as no batch. This row names no fee type,
    // category or activity either, which leaves the general label "Paiement".
    const std::int64_t bare = pay("batch_id,receipt_number", "$1,$2,NULL,'REC-X','2025-09-10',1000", Json::array({year, soa}));
    // A payment of another year is not listed.
    pay("batch_id,receipt_number", "$1,$2,'OLD','REC-OLD','2025-01-10',1000", Json::array({closedYear, oldHery}));

    const Json receipts = ok("payments.receipts", {{"yearId", year}});
    // Five rows belong to this year: three share B1 and two stand alone, hence 3 receipts. The
    // assertion stops the test before the indexes below could run past the end.
    ASSERT_EQ(receipts.size(), 3u);
    // The two old rows share the date 2025-09-10, so the higher id, `bare`, comes first.
    EXPECT_EQ(field(receipts, "receipt_key"), (Json{"B1", "LEGACY-" + std::to_string(bare), "LEGACY-" + std::to_string(legacy)}));
    const Json& first = receipts[0];
    EXPECT_EQ(first["receipt_number"], "REC-1");
    EXPECT_EQ(first["student"], "Rakoto Hery");
    EXPECT_EQ(first["class_name"], "6e A");  // the enrolment's class, not the row's
    EXPECT_EQ(first["reference"], "MV-77");  // the newest line's columns
    EXPECT_EQ(first["categories"], (Json{"Football", "Droit d'inscription", "Écolage · mars 2026"}));
    // 5000 + 20000 + 30000, the sum over the whole batch and not the newest line's amount.
    EXPECT_EQ(first["amount"], 55000.0);
    EXPECT_FALSE(first.contains("lines"));  // the dialog reads them apart
    EXPECT_EQ(receipts[1]["categories"], Json{"Paiement"});
    EXPECT_EQ(receipts[2]["categories"], Json{"Cantine"});
    EXPECT_EQ(receipts[2]["student"], "Rabe Soa");

    // A year that does not exist gives an empty list, not a refusal.
    EXPECT_EQ(ok("payments.receipts", {{"yearId", 999}}), Json::array());

    // A receipt's lines, newest first, labelled as in its summary; nothing for an unknown key or
    // another year's receipt.
    const Json lines = ok("payments.receiptLines", {{"yearId", year}, {"receiptKey", "B1"}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(field(lines, "label"), first["categories"]);
    EXPECT_EQ(lines.back(), (Json{{"id", a}, {"label", "Écolage · mars 2026"}, {"amount", 30000.0}}));
    EXPECT_EQ(field(lines, "amount"), (Json{5000.0, 20000.0, 30000.0}));
    EXPECT_EQ(ok("payments.receiptLines", {{"yearId", year}, {"receiptKey", "LEGACY-" + std::to_string(legacy)}}),
              (Json{{{"id", legacy}, {"label", "Cantine"}, {"amount", 15000.0}}}));
    // OLD is a real batch, but of the closed year: the year asked for limits the search as much as
    // the key does.
    for (const std::string key : {"", "INCONNU", "OLD"}) {
        EXPECT_EQ(ok("payments.receiptLines", {{"yearId", year}, {"receiptKey", key}}), Json::array()) << key;
    }

    // Each receipt read by itself is its summary in the year's list; nothing for an unknown key or
    // another year's receipt.
    for (const Json& summary : receipts) {
        // The answer is a list of one summary, so a key that matches nothing can be told by an
        // empty list. Comparing whole objects catches a field that one of the two commands
        // computes differently.
        EXPECT_EQ(ok("payments.receipt", {{"yearId", year}, {"receiptKey", summary["receipt_key"]}}), Json::array({summary}))
            << summary["receipt_key"];
    }
    for (const std::string key : {"", "INCONNU", "OLD"}) {
        EXPECT_EQ(ok("payments.receipt", {{"yearId", year}, {"receiptKey", key}}), Json::array()) << key;
    }
}

// A receipt is looked up through the indexes of its batch and of the row a legacy key names; it
// holds exactly the rows whose key is the one asked, whatever their batch looks like.
TEST_F(PaymentsLists, AReceiptHoldsExactlyTheRowsOfItsKey) {
    // `batch` is Json so that it can be an empty string or null as well as text. Each row is worth
    // 1000, so a receipt's amount also tells how many rows it gathered.
    const auto pay = [&](const Json& batch, const char* day) {
        return insert("INSERT INTO payments (academic_year_id,enrollment_id,fee_type_id,batch_id,payment_date,amount) "
                      "VALUES ($1,$2,$3,$4,$5,1000)",
                      Json::array({year, hery, tuition, batch, day}));
    };
    const std::int64_t legacy = pay("", "2026-01-05");
    const std::int64_t bare = pay(nullptr, "2026-01-06");
    const std::string legacyKey = "LEGACY-" + std::to_string(legacy);
    const std::string bareKey = "LEGACY-" + std::to_string(bare);
    // Its batch text equals the key built for `legacy`, so a lookup that stops at the row with
    // that id would miss this one.
    pay(legacyKey, "2026-01-07");              // a batch that reads as the legacy row's key: one receipt
    pay("LEGACY-0" + std::to_string(bare), "2026-01-08");  // not the bare row's key
    // The row's bare number is an ordinary batch id here and must not be taken for the row with
    // that id, whose key starts with LEGACY-.
    pay(std::to_string(bare), "2026-01-09");
    pay("B-7", "2026-01-10");
    insert("INSERT INTO payments (academic_year_id,enrollment_id,batch_id,payment_date,amount) VALUES ($1,$2,'B-7','2025-01-10',1)",
           Json::array({closedYear, oldHery}));  // the same batch in another year is not this year's receipt

    // The first five keys exist. The others are near misses: text after the number, no number, a
    // minus sign, lower case, twenty digits (more than a 64-bit integer holds), a decimal part and
    // nothing at all. Each must find no row, and the malformed numbers must not make the query
    // fail.
    for (const std::string& key : std::vector<std::string>{legacyKey, bareKey, "LEGACY-0" + std::to_string(bare), std::to_string(bare), "B-7",
                                  bareKey + "abc", "LEGACY-", "LEGACY--" + std::to_string(bare), "legacy-" + std::to_string(legacy),
                                  "LEGACY-99999999999999999999", "LEGACY-" + std::to_string(legacy) + ".0", ""}) {
        // States the rule in its plainest form, by building the key of each row of the year and
        // comparing text. The commands may search another way but must return these ids in this
        // order.
        const Json expected = rows("SELECT p.id FROM payments p WHERE p.academic_year_id=$1 AND "
                                   "COALESCE(NULLIF(p.batch_id,''),'LEGACY-'||p.id)=$2 ORDER BY p.payment_date DESC, p.id DESC",
                                   Json::array({year, key}));
        const Json lines = ok("payments.receiptLines", {{"yearId", year}, {"receiptKey", key}});
        EXPECT_EQ(field(lines, "id"), field(expected, "id")) << key;
        const Json receipt = ok("payments.receipt", {{"yearId", year}, {"receiptKey", key}});
        // One receipt however many rows share the key, none when there are no rows. It is asserted
        // because `receipt[0]` is read next.
        ASSERT_EQ(receipt.size(), expected.empty() ? 0u : 1u) << key;
        if (!expected.empty()) {
            EXPECT_EQ(receipt[0]["amount"], 1000.0 * static_cast<double>(expected.size())) << key;
        }
    }
    // The row without a batch and the one whose batch spells its key, so the loop above has
    // compared at least one receipt of several lines.
    EXPECT_EQ(ok("payments.receiptLines", {{"yearId", year}, {"receiptKey", legacyKey}}).size(), 2u);

    // The year's list gathers the same lines under the same keys, newest receipt first.
    std::vector<std::string> keys;
    // Rows come newest first, so a receipt takes its place from its newest line. For `legacyKey`
    // the rows of 7 and 5 January add up to 2000, and the receipt ranks by the 7th, ahead of
    // `bareKey` on the 6th.
    std::map<std::string, double> amounts;
    for (const Json& line : rows("SELECT COALESCE(NULLIF(p.batch_id,''),'LEGACY-'||p.id) AS receipt_key, p.amount FROM payments p "
                                 "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
                                 Json::array({year}))) {
        const std::string key = line["receipt_key"];
        // Must come before the sum, since `amounts[key]` creates the entry and the key would then
        // look already seen.
        if (!amounts.contains(key)) keys.push_back(key);
        amounts[key] += line["amount"].get<double>();
    }
    const Json receipts = ok("payments.receipts", {{"yearId", year}});
    EXPECT_EQ(field(receipts, "receipt_key"), Json(keys));
    for (const Json& summary : receipts) EXPECT_EQ(summary["amount"], amounts[summary["receipt_key"]]) << summary["receipt_key"];
}

// Each line is named after its own enrolment's pupil and class, whether the year's enrolment ids
// lie close together or far apart, and for a line on an enrolment of another year.
TEST_F(PaymentsLists, NamesEachReceiptAfterItsOwnEnrolment) {
    // Both rounds write to the same database, so the second also runs with the first round's pupil
    // and payments present.
    for (const std::int64_t gap : {std::int64_t{1}, std::int64_t{1000000}}) {
        const std::int64_t pupil = school.pupil("M9" + std::to_string(gap), "Zafy", "Lova " + std::to_string(gap));
        // The id is set by hand to the highest one plus `gap`, which puts the new enrolment right
        // after the others or a million beyond them.
        const std::int64_t far = insert("INSERT INTO enrollments (id,academic_year_id,student_id,class_id,enrollment_date) "
                                        "VALUES ((SELECT MAX(id) FROM enrollments)+$1,$2,$3,$4,'2025-09-01')",
                                        Json::array({gap, year, pupil, classB}));
        std::map<std::string, std::pair<std::string, std::string>> expected;
        // `oldHery` is the enrolment in the closed year, yet its payment is written to this year.
        // The receipt must be listed here and show CM2, not the class Hery has now.
        for (const auto& [enrolment, student, className] :
             std::vector<std::tuple<std::int64_t, std::string, std::string>>{{hery, "Rakoto Hery", "6e A"},
                                                                             {soa, "Rabe Soa", "5e B"},
                                                                             {far, "Zafy Lova " + std::to_string(gap), "5e B"},
                                                                             {oldHery, "Rakoto Hery", "CM2"}}) {
            // Carries the gap so that the second round's receipts do not join those of the first
            // under one key.
            const std::string batch = "G" + std::to_string(gap) + "-" + std::to_string(enrolment);
            insert("INSERT INTO payments (academic_year_id,enrollment_id,batch_id,payment_date,amount) VALUES ($1,$2,$3,'2025-11-02',1000)",
                   Json::array({year, enrolment, batch}));
            expected[batch] = {student, className};
        }
        const Json receipts = ok("payments.receipts", {{"yearId", year}});
        // Counts the receipts found, because the checks in the loop pass without a word when an
        // expected receipt is missing from the list.
        std::size_t named = 0;
        for (const Json& receipt : receipts) {
            const auto found = expected.find(receipt["receipt_key"].get<std::string>());
            // In the second round the list still holds the first round's receipts, which are not
            // in this round's map.
            if (found == expected.end()) continue;
            ++named;
            EXPECT_EQ(receipt["student"], found->second.first) << gap << " " << found->first;
            EXPECT_EQ(receipt["class_name"], found->second.second) << gap << " " << found->first;
        }
        EXPECT_EQ(named, expected.size()) << gap;
    }
}

TEST_F(PaymentsLists, ListsTheYearsClassesPupilsAndFeeTypes) {
    // Sorted by name: 6e A was created first but comes second, so index 1 below is the class with
    // a room.
    EXPECT_EQ(field(ok("payments.classes", {{"yearId", year}}), "name"), (Json{"5e B", "6e A"}));
    EXPECT_EQ(ok("payments.classes", {{"yearId", year}})[1]["room"], "12");

    // Added last but expected between the two others, which shows the order is by class and then
    // by name, not by id: 5e B first, then Andria before Rakoto in 6e A.
    const std::int64_t zoe = enrol(year, school.pupil("M003", "Andria", "Zoé"), classA);
    EXPECT_EQ(ok("payments.pupils", {{"yearId", year}}),
              (Json{{{"id", soa}, {"class_id", classB}, {"name", "Rabe Soa"}, {"class_name", "5e B"}},
                    {{"id", zoe}, {"class_id", classA}, {"name", "Andria Zoé"}, {"class_name", "6e A"}},
                    {{"id", hery}, {"class_id", classA}, {"name", "Rakoto Hery"}, {"class_name", "6e A"}}}));

    const Json fees = ok("payments.feeTypes", {{"yearId", year}});
    // "Écolage" comes after "Tenue" within 6e A: the accented capital sorts after the plain
    // letters. A sort by French alphabetical rules would put it second to last or earlier and
    // change this order, here and in the form's choices.
    EXPECT_EQ(field(fees, "id"), (Json{feeB, insurance, enrolmentFee, uniform, tuition}));
    EXPECT_EQ(field(fees, "class_name"), (Json{"5e B", "6e A", "6e A", "6e A", "6e A"}));
    EXPECT_EQ(fees[4]["frequency"], "mensuel");
    EXPECT_EQ(fees[4]["amount"], 30000.0);
}

TEST_F(PaymentsLists, OffersTheClassFeesThenThePupilsActivities) {
    const auto choice = [](const std::string& key, const char* kind, std::int64_t id, const char* label, double amount,
                           const char* frequency) {
        return Json{{"key", key}, {"kind", kind}, {"id", id}, {"label", label}, {"amount", amount}, {"frequency", frequency}};
    };
    // The class's four fees by label. "Tenue" is offered although its amount is 0, so a zero
    // amount does not hide a fee.
    const Json fees = {choice(fee(insurance), "fee", insurance, "Assurance", 15000, "trimestriel"),
                       choice(fee(enrolmentFee), "fee", enrolmentFee, "Droit d'inscription", 20000, "unique"),
                       choice(fee(uniform), "fee", uniform, "Tenue", 0, "unique"),
                       choice(fee(tuition), "fee", tuition, "Écolage", 30000, "mensuel")};
    EXPECT_EQ(ok("payments.choices", {{"yearId", year}, {"classId", classA}}), fees);
    Json withPupil = fees;
    // Only Football is added: the choir belongs to the same year, but Hery takes no part in it.
    // Activities follow the fees rather than being sorted among them.
    withPupil.push_back(choice(activity(football), "activity", football, "Football", 5000, "unique"));
    EXPECT_EQ(ok("payments.choices", {{"yearId", year}, {"classId", classA}, {"enrollmentId", hery}}), withPupil);
    // The class exists but belongs to the other year, so no fee matches both.
    EXPECT_EQ(ok("payments.choices", {{"yearId", closedYear}, {"classId", classA}}), Json::array());
}

// What a pupil still owes month by month: the year's months, less the ones already paid for
// each monthly fee.
TEST_F(PaymentsLists, TellsTheMonthsOfTheYearAndThoseAlreadyPaid) {
    const Json months = ok("payments.months", {{"yearId", year}});
    // Both end months count: September to December gives 4 and January to July gives 7, so 11.
    ASSERT_EQ(months.size(), 11u);
    EXPECT_EQ(months.front(), (Json{{"month", "2025-09"}, {"label", "septembre 2025"}}));
    EXPECT_EQ(months.back(), (Json{{"month", "2026-07"}, {"label", "juillet 2026"}}));
    EXPECT_EQ(ok("payments.months", {{"yearId", 999}}), Json::array());

    const auto paid = [&](std::int64_t enrolment) {
        return ok("payments.paidMonths", {{"yearId", year}, {"enrollmentId", enrolment}});
    };
    EXPECT_EQ(paid(hery), Json::array());
    // November is given before September to show that the answer is sorted by month. The enrolment
    // fee has no month and must leave no entry.
    ok("payments.record", form(Json::array({line(fee(tuition), "2025-11", "30000"), line(fee(tuition), "2025-09", "30000"),
                                            line(fee(enrolmentFee), "", "20000")})));
    EXPECT_EQ(paid(hery), (Json{fee(tuition) + ":2025-09", fee(tuition) + ":2025-11"}));
    // The payments above are Hery's, so another pupil of the same year still owes every month.
    EXPECT_EQ(paid(soa), Json::array());
}

TEST_F(FeeTypeCreation, AddsATrimmedFeeToAClassOfTheYear) {
    const Json answer = ok("payments.createFeeType", {{"yearId", year}, {"classId", classB}, {"name", "  Frais d'inscription "},
                                                     {"amount", 50000}, {"frequency", "trimestriel"}});
    // Read back from the table, since the command answers only the new id. The spaces around the
    // name are gone and the one inside it is kept.
    EXPECT_EQ(rows("SELECT academic_year_id, class_id, name, amount, frequency FROM payment_fee_types WHERE id=$1",
                   Json::array({answer["id"]})),
              (Json::array({{{"academic_year_id", year}, {"class_id", classB}, {"name", "Frais d'inscription"},
                             {"amount", 50000.0}, {"frequency", "trimestriel"}}})));
    // No amount, or one below zero, is stored as 0.
    for (const Json& amount : {Json(nullptr), Json(-300)}) {
        // The amount is part of the name ("Sortie null", "Sortie -300") because the second
        // creation would otherwise be refused as a duplicate in the same class.
        const Json created = ok("payments.createFeeType", {{"yearId", year}, {"classId", classB},
                                                           {"name", "Sortie " + amount.dump()}, {"amount", amount},
                                                           {"frequency", "unique"}});
        EXPECT_EQ(rows("SELECT amount FROM payment_fee_types WHERE id=$1", Json::array({created["id"]}))[0]["amount"], 0.0);
    }
}

TEST_F(FeeTypeCreation, RefusesInTheOrderOfItsChecks) {
    const Json base = {{"yearId", year}, {"classId", classA}, {"name", "Cantine"}, {"amount", 1000}, {"frequency", "mensuel"}};
    // Works on a copy, so each case differs from the valid `base` by the one value it sets.
    const auto with = [&](const char* key, const Json& value) {
        Json args = base;
        args[key] = value;
        return args;
    };
    // Lacks both year and class, and the year's message is the one expected, so the year is
    // checked first.
    Json noYearNoClass = with("yearId", nullptr);
    noYearNoClass["classId"] = nullptr;
    struct Case {
        Json args;
        const char* message;
    };
    // The closed year case keeps a class of the open year, so it also shows that the closure is
    // reported before the class mismatch. The blank name holds a no-break space, which must be
    // trimmed like an ordinary one. 1500.5 is refused for its fraction, whereas a negative amount
    // is accepted and stored as 0.
    const Case cases[] = {
        {noYearNoClass, "Année scolaire introuvable."},
        {with("yearId", closedYear), testing::kClosedYear},
        {with("classId", nullptr), "Sélectionnez la classe concernée."},
        {with("name", " \u00a0 "), "Saisissez le libellé du frais."},
        {with("classId", oldClass), "Classe introuvable."},
        {with("frequency", "annuel"), "Choisissez une fréquence valide."},
        {with("amount", 1500.5), "Le montant indicatif doit être un nombre entier d’ariary."},
        {with("name", "Écolage"), "Ce type de frais existe déjà pour cette classe."},
    };
    const std::int64_t before = count("SELECT COUNT(*) FROM payment_fee_types");
    for (const Case& c : cases) EXPECT_EQ(refusal("payments.createFeeType", c.args), c.message) << c.args.dump();
    // No refused call may leave a row behind, so the count is compared once after all the cases.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payment_fee_types"), before);
    // The same name in another class, or with another case, is another fee type.
    ok("payments.createFeeType", with("name", "écolage"));
    ok("payments.createFeeType", with("classId", classB));
}

}  // namespace
}  // namespace tavelune::school
