/*
 * Checks the payment recording on two levels: the pure helpers (months, insert statement,
 * identifiers, receipt number) are called directly, and the saving of a receipt runs against the
 * database of the PaymentsSchool fixture. The saving tests build a request with form and line,
 * send it through ok or refusal, then read the payments table back to see what was really written.
 * Only the test of repeated receipt numbers calls recordPayment itself, because it has to choose
 * the clock. Expected sentences are compared in French as the user gets them, so rewording a
 * message means changing it here too.
 */
#include "school/screens/payments/payment_recording.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "school/screens/payments/payments_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using Strings = std::vector<std::string>;

// The third group must start with 4, the UUID version, and the fourth with 8, 9, a or b, the
// variant bits. Capitals are refused, and so is the "PAY-" fallback form.
const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// The day plays no part: 2026-03-01 to 2026-03-20 gives the single month 2026-03. Reversed bounds,
// a one-digit month and an empty end all give an empty list instead of an error. The longest case
// passes two new years, where the month must go back to 01 as the year rises.
TEST(PaymentMonthRange, ListsTheMonthsBetweenTwoDatesIncluded) {
    const Strings schoolYear = {"2025-09", "2025-10", "2025-11", "2025-12", "2026-01", "2026-02",
                                "2026-03", "2026-04", "2026-05", "2026-06", "2026-07"};
    struct Case {
        const char* from;
        const char* to;
        Strings months;
    };
    const Case cases[] = {
        {"2025-09-01", "2026-07-31", schoolYear},
        {"2026-03-01", "2026-03-20", {"2026-03"}},
        {"2026-03", "2026-02", {}},
        {"2026-3-01", "2026-07-31", {}},
        {"2025-09-01", "", {}},
        {"2025-11-01", "2027-01-15", {"2025-11", "2025-12", "2026-01", "2026-02", "2026-03", "2026-04", "2026-05",
                                      "2026-06", "2026-07", "2026-08", "2026-09", "2026-10", "2026-11", "2026-12",
                                      "2027-01"}},
    };
    for (const Case& c : cases) EXPECT_EQ(monthRange(c.from, c.to), c.months) << c.from << " " << c.to;
    // A month outside 01–12 still ends.
    EXPECT_EQ(monthRange("2025-13", "2026-01"), (Strings{"2025-13", "2026-01"}));
}

// The placeholder numbers run on from one row to the next, so the second row starts at $15, and
// the parameters form one flat list in the same order. A mismatch between the two would put values
// in the wrong columns.
TEST(PaymentInsertStatement, NumbersFourteenPlaceholdersPerRow) {
    Json first = Json::array();
    Json second = Json::array();
    // The first row holds 1 to 14 and the second 101 to 114, so a value tells its row and column:
    // params[14] must be 101, the first value of the second row, and params[27] must be 114, its
    // last.
    for (int i = 1; i <= 14; ++i) {
        first.push_back(i);
        second.push_back(100 + i);
    }
    const PaymentInsert insert = buildPaymentInsert(Json::array({first, second}));
    EXPECT_EQ(insert.sql,
              "INSERT INTO payments (academic_year_id,enrollment_id,class_id,fee_type_id,activity_id,batch_id,"
              "receipt_number,payment_date,period_month,amount,method,mobile_operator,reference,notes) VALUES "
              "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14),"
              "($15,$16,$17,$18,$19,$20,$21,$22,$23,$24,$25,$26,$27,$28)");
    ASSERT_EQ(insert.params.size(), 28u);
    EXPECT_EQ(insert.params[0], 1);
    EXPECT_EQ(insert.params[14], 101);
    EXPECT_EQ(insert.params[27], 114);

    // An empty array, an object and null all count as having no rows.
    for (const Json& rows : {Json::array(), Json::object(), Json(nullptr)}) {
        // The inner catch compares the sentence and throws again, because EXPECT_THROW checks only
        // the type of what leaves the statement.
        EXPECT_THROW(
            try { buildPaymentInsert(rows); } catch (const AppError& e) {
                EXPECT_STREQ(e.what(), "Aucune ligne de paiement à enregistrer.");
                throw;
            },
            AppError);
    }
    // Thirteen values instead of fourteen. The faulty row is placed second, after a complete one,
    // so a check of the first row alone would not be enough.
    Json shortRow = first;
    shortRow.erase(shortRow.size() - 1);
    for (const Json& rows : {Json::array({first, shortRow}), Json::array({first, "row"})}) {
        EXPECT_THROW(
            try { buildPaymentInsert(rows); } catch (const AppError& e) {
                EXPECT_STREQ(e.what(), "Une ligne de paiement est incomplète.");
                throw;
            },
            AppError);
    }
}

TEST(PaymentReceiptFormats, BatchIdsAreRandomVersionFourUuids) {
    // The clock is the same at each call, so 2000 different identifiers can only come from the
    // random part.
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = newBatchId(1760000000000);
        EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
    // The form used where no random source answers.
    EXPECT_EQ(fallbackBatchId(1760000000123, 0.5), "PAY-1760000000123-8");
    // The digits are those of the fraction in base 16: 0.703125 is 11/16 + 4/256, hence "b4", as
    // 0.5 is 8/16, hence "8". A fraction of zero has no digits and leaves the hyphen at the end.
    EXPECT_EQ(fallbackBatchId(1760000000123, 0.703125), "PAY-1760000000123-b4");
    EXPECT_EQ(fallbackBatchId(1760000000123, 0.0), "PAY-1760000000123-");
}

TEST(PaymentReceiptFormats, ReceiptNumberIsTheDateAndTheClocksLastSixDigits) {
    EXPECT_EQ(receiptNumber("2026-03-05", 1760000123456), "REC-20260305-123456");
    // The last six digits are 000042: the leading zeros must stay, or the number would lose its
    // fixed width.
    EXPECT_EQ(receiptNumber("2025-10-03", 1760000000042), "REC-20251003-000042");
}

using PaymentRecording = testing::PaymentsSchool;

TEST_F(PaymentRecording, WritesEveryLineOfAReceiptWithOneBatchAndOneNumber) {
    // Amounts come as the page may send them: plain text, text with spaces around it, and a
    // number. The five lines mix monthly fees, single fees and an activity.
    Json request = form(Json::array({line(fee(tuition), "2025-10", "30000"), line(fee(tuition), "2025-11", " 30000 "),
                                     line(fee(enrolmentFee), "", 20000), line(fee(insurance), "", "15000"),
                                     line(activity(football), "", "5000")}));
    request["method"] = "Mobile Money";
    request["mobileOperator"] = "MVola";
    request["reference"] = "  MP2510.0042 ";
    request["notes"] = " payé par la mère ";
    const Json answer = ok("payments.record", request);
    EXPECT_EQ(answer["lineCount"], 5);
    const std::string batch = answer["batchId"];
    EXPECT_TRUE(std::regex_match(batch, kUuidV4)) << batch;
    // The command uses the system clock, so only the date part of the number is known in advance.
    EXPECT_TRUE(std::regex_match(answer["receiptNumber"].get<std::string>(), std::regex("^REC-20251003-[0-9]{6}$")));

    const Json stored = rows(
        "SELECT academic_year_id,enrollment_id,class_id,category_id,fee_type_id,activity_id,batch_id,receipt_number,"
        "payment_date,period_month,amount,method,mobile_operator,reference,notes FROM payments ORDER BY id");
    ASSERT_EQ(stored.size(), 5u);
    // Fee type, activity, month and amount of each line, in the order of the request; reading back
    // by id relies on the rows being inserted in that order. Each line fills either the fee type
    // or the activity, and the other stays null.
    const Json expected[] = {
        {tuition, nullptr, "2025-10", 30000.0}, {tuition, nullptr, "2025-11", 30000.0},
        {enrolmentFee, nullptr, "", 20000.0},   {insurance, nullptr, "", 15000.0},
        {nullptr, football, "", 5000.0},
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Json& row = stored[i];
        EXPECT_EQ(row["academic_year_id"], year);
        EXPECT_EQ(row["enrollment_id"], hery);
        EXPECT_EQ(row["class_id"], classA);
        // category_id is not among the 14 written columns, so it keeps its null.
        EXPECT_TRUE(row["category_id"].is_null());
        EXPECT_EQ(row["fee_type_id"], expected[i][0]) << i;
        EXPECT_EQ(row["activity_id"], expected[i][1]) << i;
        EXPECT_EQ(row["period_month"], expected[i][2]) << i;
        EXPECT_EQ(row["amount"], expected[i][3]) << i;
        EXPECT_EQ(row["batch_id"], batch);
        EXPECT_EQ(row["receipt_number"], answer["receiptNumber"]);
        EXPECT_EQ(row["payment_date"], "2025-10-03");
        EXPECT_EQ(row["method"], "Mobile Money");
        EXPECT_EQ(row["mobile_operator"], "MVola");
        EXPECT_EQ(row["reference"], "MP2510.0042");
        EXPECT_EQ(row["notes"], "payé par la mère");
    }
}

// Values that do not apply are blanked, not refused: the month sent with a single fee, the
// operator sent with a bank transfer, and a reference made only of spaces.
TEST_F(PaymentRecording, StoresNoOperatorOutsideMobileMoneyAndNoMonthOutsideAMonthlyFee) {
    Json request = form(Json::array({line(fee(enrolmentFee), "2025-10", "20000")}));
    request["method"] = "Virement";
    request["mobileOperator"] = "Airtel Money";
    request["reference"] = "   ";
    ok("payments.record", request);
    const Json row = rows("SELECT period_month, method, mobile_operator, reference FROM payments")[0];
    EXPECT_EQ(row, (Json{{"period_month", ""}, {"method", "Virement"}, {"mobile_operator", ""}, {"reference", ""}}));
}

// Every refusal of the save, in the order the checks run: each fix reveals the next one, and
// nothing is written until the last passes.
TEST_F(PaymentRecording, RefusesInTheOrderOfItsChecks) {
    // This payment already covers tuition for September 2025. It is what the last refusal runs
    // into, and it is the one row counted while the refusals go on.
    insert("INSERT INTO payments (academic_year_id,enrollment_id,class_id,fee_type_id,batch_id,receipt_number,"
           "payment_date,period_month,amount) VALUES ($1,$2,$3,$4,'old','REC-OLD','2025-09-05','2025-09',30000)",
           Json::array({year, hery, classA, tuition}));
    // Neither line is open to this pupil, since the choir is not one of hery's activities and feeB
    // belongs to another class. Once the year, class and pupil are right, both are dropped and the
    // request counts as having no line.
    Json request = form(Json::array({line(activity(choir), "", "3000"), line(fee(feeB), "2025-10", "25000")}));
    request["paymentDate"] = "2025-02-30";
    request["yearId"] = 999;
    request["classId"] = nullptr;
    request["enrollmentId"] = soa;
    request["method"] = "Bitcoin";
    using Fix = std::function<void(Json&)>;
    // Each pair holds the sentence expected now and the change that lets the request reach the
    // next check. Some changes repair one thing and break another: the two identical lines have
    // blank amounts, which shows that the duplicate check comes before the amounts, and "30000.5"
    // is above zero but not whole.
    const std::pair<const char*, Fix> steps[] = {
        {"Saisissez une date de paiement valide.", [](Json& r) { r["paymentDate"] = "2025-10-03"; }},
        {"Année scolaire introuvable.", [&](Json& r) { r["yearId"] = year; }},
        {"Sélectionnez une classe.", [&](Json& r) { r["classId"] = classA; }},
        {"Sélectionnez un élève de cette classe.", [&](Json& r) { r["enrollmentId"] = hery; }},
        {"Cliquez sur au moins une carte de frais ou sur un mois à encaisser.",
         [&](Json& r) { r["lines"] = Json::array({line(fee(tuition), "2025-10", ""), line(fee(tuition), "2025-10", "")}); }},
        {"Une même période ne peut pas être ajoutée deux fois au reçu.",
         [&](Json& r) { r["lines"] = Json::array({line(fee(tuition), "2025-09", ""), line(fee(uniform), "", "1")}); }},
        {"Chaque montant sélectionné doit être supérieur à zéro.", [](Json& r) { r["lines"][0]["amount"] = "30000.5"; }},
        {"Chaque montant doit être un nombre entier d’ariary.",
         [](Json& r) {
             // The amount becomes valid and the month wrong in the same step, so the refusal that
             // follows can only concern the month.
             r["lines"][0]["amount"] = "30000";
             r["lines"][0]["periodMonth"] = "2026-08";
         }},
        {"Choisissez le mois concerné pour chaque frais mensuel.", [](Json& r) { r["lines"][0]["periodMonth"] = "2025-09"; }},
        {"Choisissez un mode de paiement valide.", [](Json& r) { r["method"] = "Mobile Money"; }},
        {"Choisissez MVola, Airtel Money ou Orange Money.", [](Json& r) { r["mobileOperator"] = "Orange Money"; }},
        {"Écolage de septembre 2025 est déjà enregistré pour cet élève.",
         [](Json& r) { r["lines"][0]["periodMonth"] = "2025-10"; }},
    };
    // The request is carried from step to step, so the order of the pairs matters: moving one
    // breaks those after it.
    for (const auto& [message, fix] : steps) {
        EXPECT_EQ(refusal("payments.record", request), message);
        EXPECT_EQ(paymentCount(), 1) << message;
        fix(request);
    }
    ok("payments.record", request);
    // The old row plus the two lines of the corrected request, tuition for October and the
    // uniform.
    EXPECT_EQ(paymentCount(), 3);
    EXPECT_EQ(rows("SELECT mobile_operator FROM payments ORDER BY id DESC LIMIT 1")[0]["mobile_operator"], "Orange Money");
}

// Blank text, text that is not a number and null get the same sentence as zero and negative
// amounts, whether the amount is typed or numeric.
TEST_F(PaymentRecording, RefusesEveryAmountThatIsNotAboveZero) {
    for (const Json& amount : {Json(""), Json("0"), Json("-5"), Json("abc"), Json(nullptr), Json(0), Json(-1)}) {
        EXPECT_EQ(refusal("payments.record", form(Json::array({line(fee(enrolmentFee), "", amount)}))),
                  "Chaque montant sélectionné doit être supérieur à zéro.")
            << amount.dump();
    }
    // A fee without an indicative amount is paid once an amount is typed.
    ok("payments.record", form(Json::array({line(fee(uniform), "", "12000")})));
    EXPECT_EQ(paymentCount(), 1);
}

TEST_F(PaymentRecording, OffersOnlyWhatBelongsToTheClassAndThePupil) {
    // Another class's fee and an activity the pupil is not in are dropped; what is left is written.
    ok("payments.record", form(Json::array({line(fee(feeB), "2025-10", "25000"), line(activity(choir), "", "3000"),
                                            line(activity(football), "", "5000")})));
    // The inner pairs make one object, so exactly one row is expected, with the activity set and
    // no fee type.
    EXPECT_EQ(rows("SELECT activity_id, fee_type_id FROM payments"),
              (Json::array({{{"activity_id", football}, {"fee_type_id", nullptr}}})));
    // A pupil of another class, or of another year, is not a pupil of this class.
    for (const std::int64_t enrolment : {soa, oldHery}) {
        Json request = form();
        request["enrollmentId"] = enrolment;
        EXPECT_EQ(refusal("payments.record", request), "Sélectionnez un élève de cette classe.");
    }
}

// The refusal follows the status of the year: it holds for a year closed from the start and for
// the current year once its status is changed.
TEST_F(PaymentRecording, AClosedYearTakesNoPayment) {
    Json request = form(Json::array({line("fee-1", "2024-10", "20000")}));
    request["yearId"] = closedYear;
    request["classId"] = oldClass;
    request["enrollmentId"] = oldHery;
    EXPECT_EQ(refusal("payments.record", request), testing::kClosedYear);
    insert("UPDATE academic_years SET status='closed' WHERE id=$1", Json::array({year}));
    EXPECT_EQ(refusal("payments.record", form()), testing::kClosedYear);
    EXPECT_EQ(paymentCount(), 0);
}

TEST_F(PaymentRecording, ReceiptNumbersComeFromTheDateAndTheClockAndMayRepeat) {
    auto request = [&](const std::string& month) {
        // The values follow the order of the fields in PaymentRequest: year, class, enrolment,
        // date, method, operator, reference, notes, lines.
        PaymentRequest r{year, classA, hery, "2025-10-03", "Espèces", "", "", "",
                         Json::array({line(fee(tuition), month, "30000")})};
        return r;
    };
    // The two clocks differ but both end in 600042. The months differ because the same fee and
    // month would be refused as already recorded.
    const auto first = recordPayment(*db, request("2025-10"), [] { return std::int64_t{1759485600042}; });
    const auto second = recordPayment(*db, request("2025-11"), [] { return std::int64_t{1759999600042}; });
    EXPECT_EQ(first.receiptNumber, "REC-20251003-600042");
    EXPECT_EQ(second.receiptNumber, first.receiptNumber);  // same day, same last six digits
    EXPECT_NE(second.batchId, first.batchId);              // still two receipts
    EXPECT_EQ(count("SELECT COUNT(DISTINCT batch_id) FROM payments"), 2);
}

// The lines of a receipt are written together or not at all, and a written count that does not
// match takes every line back.
TEST_F(PaymentRecording, WritesAllLinesOrNone) {
    struct Case {
        const char* trigger;
        const char* message;
    };
    // Each trigger hits only the November line, the second one, at a different stage. The first
    // raises an error; the second skips the row silently, so one row is written instead of two;
    // the third lets both in but moves one to another batch, so the count is right and only
    // reading the receipt back reveals it.
    const Case cases[] = {
        {"CREATE TRIGGER refuse BEFORE INSERT ON payments WHEN NEW.period_month='2025-11' "
         "BEGIN SELECT RAISE(ABORT,'ligne refusée'); END",
         "ligne refusée"},
        {"CREATE TRIGGER refuse BEFORE INSERT ON payments WHEN NEW.period_month='2025-11' "
         "BEGIN SELECT RAISE(IGNORE); END",
         "Le paiement n’a pas été entièrement enregistré."},
        {"CREATE TRIGGER refuse AFTER INSERT ON payments WHEN NEW.period_month='2025-11' "
         "BEGIN UPDATE payments SET batch_id='autre' WHERE id=NEW.id; END",
         "La vérification du reçu enregistré a échoué."},
    };
    const Json request =
        form(Json::array({line(fee(tuition), "2025-10", "30000"), line(fee(tuition), "2025-11", "30000")}));
    for (const Case& c : cases) {
        db->execute(c.trigger);
        const std::string error = refusal("payments.record", request);
        // Searched for inside the error, since the database may add text around the trigger's
        // message.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(paymentCount(), 0) << c.message;
        db->execute("DROP TRIGGER refuse");
    }
    // The same request passes once the trigger is gone. Had a failed try left its October line
    // behind, this one would be refused as already recorded.
    ok("payments.record", request);
    EXPECT_EQ(paymentCount(), 2);
}

// Both roles may record, and without a session the command is refused. The second payment takes
// another month because the first one already covers October.
TEST_F(PaymentRecording, NeedsASignedInUserOfEitherRole) {
    session.signOut();
    EXPECT_EQ(refusal("payments.record", form()), shell::kSignInRequired);
    signInAs("directeur");
    ok("payments.record", form(Json::array({line(fee(tuition), "2025-10", "30000")})));
    signInAs("secretaire");
    ok("payments.record", form(Json::array({line(fee(tuition), "2025-11", "30000")})));
    EXPECT_EQ(paymentCount(), 2);
}

}  // namespace
}  // namespace tavelune::school
