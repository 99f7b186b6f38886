/*
 * Checks the pay rates against a database opened afresh for each test, from the seeded row to a
 * missing, changed or damaged one. Tests alter the row with plain SQL and then load it through
 * getPayrollRates, so the column reading and the bracket parsing are exercised together; a few
 * call the bracket functions directly. Failures are compared by their French text, which is part
 * of the expected behaviour.
 */
#include "school/shared/payroll_rates.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "school/test_support/test_school_database.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

// The adjacent literals join into one text. It is compared character by character with the
// writer's output, so spacing and key order count.
constexpr const char* kDefaultBracketsJson =
    R"([{"from":0,"to":350000,"rate":0},{"from":350000,"to":400000,"rate":5},{"from":400000,"to":500000,"rate":10},)"
    R"({"from":500000,"to":600000,"rate":15},{"from":600000,"to":4000000,"rate":20},{"from":4000000,"to":null,"rate":25}])";

class PayrollRatesTest : public ::testing::Test {
protected:
    void SetUp() override { db_ = testing::openTestDatabase(folder_ / "tavelune.db"); }

    // Returns the AppError's message, or a fixed text when the call succeeds, so a missing failure
    // shows up in the comparison. Another exception type is not caught and fails the test.
    std::string failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const AppError& e) {
            return e.what();
        }
        return "no failure";
    }

    // Members are destroyed in reverse order, so the database is released before the folder that
    // holds its file; keep folder_ declared first.
    testing::TempDir folder_;
    std::unique_ptr<storage::Database> db_;
};

TEST_F(PayrollRatesTest, DefaultsAreTheBuiltInScale) {
    const auto& d = defaultPayrollRates;
    EXPECT_EQ(d.effective_date, "2026-03-01");
    // Both lists follow the same field order, so a difference is found by its position.
    EXPECT_EQ(std::vector<double>({d.cnaps_employee, d.cnaps_employer, d.ostie_employee, d.ostie_employer,
                                   d.contribution_ceiling, d.family_reduction, d.family_reduction_limit,
                                   d.irsa_minimum}),
              std::vector<double>({1, 13, 1, 5, 2400000, 2000, 6, 3000}));
    EXPECT_EQ(irsaBracketsJson(d.irsa_brackets), kDefaultBracketsJson);
    EXPECT_FALSE(d.stored.has_value());
}

TEST_F(PayrollRatesTest, BracketsAreWrittenCompactWithWholeNumbersAndReadBack) {
    // 1.5e5 is a whole number and must come out as 150000, while 0.5 and 12.25 keep their
    // decimals. These values are exact in binary, so the read-back can be compared with plain
    // equality.
    const std::vector<IrsaBracket> brackets = {{0, 1.5e5, 0.5}, {150000, std::nullopt, 12.25}};
    const std::string text = irsaBracketsJson(brackets);
    EXPECT_EQ(text, R"([{"from":0,"to":150000,"rate":0.5},{"from":150000,"to":null,"rate":12.25}])");
    EXPECT_EQ(parseIrsaBrackets(text), brackets);
    EXPECT_EQ(irsaBracketsJson({}), "[]");
}

TEST_F(PayrollRatesTest, SeededRowReadsAsTheDefaultsWithItsStoredColumns) {
    PayrollRates rates = getPayrollRates(*db_);
    ASSERT_TRUE(rates.stored.has_value());
    EXPECT_EQ(*rates.stored, (StoredRatesInfo{.id = 1,
                                             .remote_url = "",
                                             .auto_update = 1,
                                             .last_checked_at = std::nullopt,
                                             .source_note = "IRSA Loi de finances 2026 ; plafond CNaPS/OSTIE "
                                                            "applicable au 01/03/2026. Valeurs modifiables."}));
    // Equality covers `stored` too, and the defaults have none, so it is dropped before the
    // comparison.
    rates.stored.reset();
    EXPECT_EQ(rates, defaultPayrollRates);
}

TEST_F(PayrollRatesTest, MissingRowGivesTheDefaults) {
    db_->execute("DELETE FROM payroll_rates");
    const PayrollRates rates = getPayrollRates(*db_);
    EXPECT_EQ(toJson(rates), toJson(defaultPayrollRates));  // readable on failure
    EXPECT_EQ(rates, defaultPayrollRates);
    // The overload taking a connection must fall back the same way when the row is gone.
    const auto fromConnection = db_->onWriter([](storage::Connection& c) { return getPayrollRates(c); });
    EXPECT_EQ(fromConnection, defaultPayrollRates);
}

TEST_F(PayrollRatesTest, ReturnsWhatASaveWrote) {
    // Changes only some columns, so the employer rate of 13 checked below must still be the seeded
    // one. The text "[]" is a valid scale without brackets, not a missing one.
    db_->execute(
        "UPDATE payroll_rates SET effective_date=$1,cnaps_employee=$2,ostie_employer=$3,family_reduction_limit=$4,"
        "irsa_brackets=$5,last_checked_at='2026-04-02 08:00:00' WHERE id=1",
        Json::array({"2026-05-01", 1.5, 5.25, 4, "[]"}));
    const PayrollRates rates = getPayrollRates(*db_);
    EXPECT_EQ(rates.effective_date, "2026-05-01");
    EXPECT_EQ(rates.cnaps_employee, 1.5);
    EXPECT_EQ(rates.ostie_employer, 5.25);
    EXPECT_EQ(rates.family_reduction_limit, 4);
    EXPECT_EQ(rates.cnaps_employer, 13);
    EXPECT_TRUE(rates.irsa_brackets.empty());
    EXPECT_EQ(rates.stored->last_checked_at, "2026-04-02 08:00:00");

    const Json page = toJson(rates);
    EXPECT_EQ(page["irsa_brackets"], Json::array());
    EXPECT_EQ(page["last_checked_at"], "2026-04-02 08:00:00");
    // Comparing the dumped text tells 4 from 4.0, which an equality of JSON numbers would not.
    EXPECT_EQ(page["family_reduction_limit"].dump(), "4");
}

TEST_F(PayrollRatesTest, PageRecordListsTheBracketsWithAnOpenTop) {
    const Json page = toJson(getPayrollRates(*db_));
    // The expected text is parsed and dumped again so that both sides get the same key order,
    // which differs from the stored one.
    EXPECT_EQ(page["irsa_brackets"].dump(), Json::parse(kDefaultBracketsJson).dump());
    EXPECT_EQ(page["contribution_ceiling"].dump(), "2400000");
    EXPECT_EQ(page["id"], 1);
}

TEST_F(PayrollRatesTest, UnreadableStoredBracketsFailWithAFrenchReasonAndChangeNothing) {
    // Each pair holds a damaged text and a fragment of the expected reason. In the case with a
    // stray 3, the first bracket is valid, so the message must name the second.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[{\"from\":0,", "n’est pas du JSON valide"},
        {"", "n’est pas du JSON valide"},
        {R"([{"from":0,"to":1e999,"rate":5}])", "n’est pas du JSON valide"},
        {R"({"from":0})", "une liste de tranches est attendue"},
        {R"([{"from":0,"to":null,"rate":0},3])", "la tranche 2 n’est pas un objet"},
        {R"([{"to":100,"rate":5}])", "la tranche 1 n’a pas de valeur « from » numérique"},
        {R"([{"from":"0","to":100,"rate":5}])", "la tranche 1 n’a pas de valeur « from » numérique"},
        {R"([{"from":0,"to":"beaucoup","rate":5}])", "la tranche 1 n’a pas de valeur « to » numérique"},
        {R"([{"from":0,"to":100}])", "la tranche 1 n’a pas de valeur « rate » numérique"},
    };
    for (const auto& [stored, reason] : cases) {
        db_->execute("UPDATE payroll_rates SET irsa_brackets=$1 WHERE id=1", Json::array({stored}));
        const std::string message = failureOf([&] { getPayrollRates(*db_); });
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the general sentence.
        EXPECT_EQ(message.rfind("Le barème IRSA enregistré est illisible : ", 0), 0u) << stored << " → " << message;
        EXPECT_NE(message.find(reason), std::string::npos) << stored << " → " << message;
        // The failed load must leave the damaged text in the row, neither repaired nor replaced by
        // the defaults.
        EXPECT_EQ(db_->selectOne("SELECT irsa_brackets FROM payroll_rates")["irsa_brackets"], stored);
    }
}

TEST_F(PayrollRatesTest, ABracketWithoutAnUpperBoundKeyIsOpen) {
    // Leaving the key out has to mean the same as writing null.
    EXPECT_EQ(parseIrsaBrackets(R"([{"from":10,"rate":3}])"), (std::vector<IrsaBracket>{{10, std::nullopt, 3}}));
}

TEST_F(PayrollRatesTest, ANonNumericRateColumnIsReportedByName) {
    // SQLite keeps text that does not look like a number even in a numeric column, so the bad
    // value does reach the reader.
    db_->execute("UPDATE payroll_rates SET irsa_minimum='beaucoup' WHERE id=1");
    EXPECT_EQ(failureOf([&] { getPayrollRates(*db_); }),
              "Les taux de paie enregistrés sont illisibles : la colonne « irsa_minimum » ne contient pas un nombre.");
}

}  // namespace
}  // namespace tavelune::school
