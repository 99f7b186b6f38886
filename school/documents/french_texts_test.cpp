/*
 * Checks the French texts against two kinds of expectation: cases read from a JSON file, and
 * tables written here for the edges of each rule. The later tests compare the stored date with the
 * system clock, then run the app.today command by its handler and expect the same two values. Each
 * table loop prints its input on failure, so a broken case can be told from its neighbours.
 */
#include "school/documents/french_texts.hpp"
#include "shell/dialogs_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <regex>

#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
void registerTodayCommand(shell::CommandTable& table);

namespace {

using nlohmann::json;

using NoDialogs = tavelune::shell::testing::NoDialogs;

// Returns the list stored under one key of the cases file. A file that cannot be opened or parsed,
// or a missing key, throws and so fails the calling test.
json sharedCases(const char* key) {
    std::ifstream in(TAVELUNE_SOURCE_DIR "/tests/cases/numbers.json");
    json cases = json::parse(in).at(key);
    // Without this, an empty list would let the loops pass with nothing checked. It is EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_FALSE(cases.empty()) << key;
    return cases;
}

TEST(FrenchTexts, NumberToWordsFollowsTheSharedCases) {
    // The value is handed over as JSON, so these cases also cover how texts, booleans and null are
    // read.
    for (const json& c : sharedCases("numberToWords"))
        EXPECT_EQ(numberToWords(c.at("value")), c.at("expected").get<std::string>()) << c.at("value").dump();
}

TEST(FrenchTexts, FormatPdfNumberFollowsTheSharedCases) {
    for (const json& c : sharedCases("formatPdfNumber")) {
        // A case without maxDecimals is checked with 2, the same as the function's own default.
        int decimals = c.value("maxDecimals", 2);
        EXPECT_EQ(formatPdfNumber(c.at("value"), decimals), c.at("expected").get<std::string>())
            << c.at("value").dump();
    }
}

TEST(FrenchTexts, ValuesThatAreNotFiniteReadAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double value : {inf, -inf, nan}) {
        EXPECT_EQ(numberToWords(value), "zéro");
        EXPECT_EQ(amountInWords(value), "zéro Ariary");
        EXPECT_EQ(formatPdfNumber(value), "0");
        EXPECT_EQ(formatPdfAriary(value), "0 Ar");
    }
    // The largest finite number is spelled out in full, without running away.
    std::string largest = numberToWords(std::numeric_limits<double>::max());
    // Each recursion divides by 1e12, so the largest double needs only some 25 levels. "zéro" must
    // not appear, since empty groups are skipped.
    EXPECT_GT(largest.size(), 500u);
    EXPECT_EQ(largest.find("zéro"), std::string::npos);
}

// 1234.5 shows the half rounding up to 1235. The two JSON texts show numeric strings being read as
// numbers, and "quatre-vingts mille" keeps its "s" before "mille".
TEST(FrenchTexts, AmountsInWordsAndAriary) {
    EXPECT_EQ(amountInWords(150000), "cent cinquante mille Ariary");
    EXPECT_EQ(amountInWords(1234.5), "mille deux cent trente-cinq Ariary");
    EXPECT_EQ(amountInWords(json("80000")), "quatre-vingts mille Ariary");
    EXPECT_EQ(formatPdfAriary(2500000), "2.500.000 Ar");
    EXPECT_EQ(formatPdfAriary(json("1500.5")), "1.500,5 Ar");
}

// The numbers are picked to reach the separate branches: 18 for "dix-", 31 and 51 for "et un", 79
// for the seventies, where 79 - 60 = 19 is spelled by a second call. 380 and 121 check that the
// rest after the hundreds follows the same rules.
TEST(FrenchTexts, WordsUnderAHundredAndAThousand) {
    const std::vector<std::pair<int, std::string>> under100 = {{0, "zéro"},
                                                               {10, "dix"},
                                                               {18, "dix-huit"},
                                                               {30, "trente"},
                                                               {31, "trente et un"},
                                                               {45, "quarante-cinq"},
                                                               {51, "cinquante et un"},
                                                               {60, "soixante"},
                                                               {79, "soixante-dix-neuf"},
                                                               {85, "quatre-vingt-cinq"}};
    for (const auto& [n, words] : under100) EXPECT_EQ(wordsUnder100(n), words) << n;
    EXPECT_EQ(wordsUnder1000(300), "trois cents");
    EXPECT_EQ(wordsUnder1000(380), "trois cent quatre-vingts");
    EXPECT_EQ(wordsUnder1000(121), "cent vingt et un");
    EXPECT_EQ(wordsUnder1000(42), "quarante-deux");
}

TEST(FrenchTexts, MonthLabels) {
    // The refused texts fail at different checks: "2026-3" and " 2026-03" by length, "2026/03" by
    // its separator, "abcd-ef" by its digits. The wide digits take several bytes each in UTF-8, so
    // that text is too long as well. Months 00 and 13 are accepted and carried into the
    // neighbouring year.
    const std::vector<std::pair<std::string, std::string>> cases = {{"2026-03", "mars 2026"},
                                                                    {"2025-08", "août 2025"},
                                                                    {"2025-02", "février 2025"},
                                                                    {"2025-12", "décembre 2025"},
                                                                    {"2026-01", "janvier 2026"},
                                                                    {"2026-00", "décembre 2025"},
                                                                    {"2026-13", "janvier 2027"},
                                                                    {"2026-3", ""},
                                                                    {"2026-03-01", ""},
                                                                    {"", ""},
                                                                    {"abcd-ef", ""},
                                                                    {"2026/03", ""},
                                                                    {" 2026-03", ""},
                                                                    {"２０２６-03", ""}};
    for (const auto& [month, label] : cases) EXPECT_EQ(monthLabel(month), label) << month;
}

TEST(FrenchTexts, LongDates) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"", "-"},
                                                                    {"2026-03-01", "1 mars 2026"},
                                                                    {"2025-08-15", "15 août 2025"},
                                                                    {"2024-02-29", "29 février 2024"},
                                                                    {"2025-12-31", "31 décembre 2025"}};
    for (const auto& [date, text] : cases) EXPECT_EQ(formatLongDate(date), text) << date;
    // "hier" has four characters like a bare year and is stopped only by the digit check.
    // "2025-02-29" has the right form but is no real day, and a time after the date makes the text
    // too long.
    for (const char* bad : {"hier", "2025-02-29", "2026-13-01", "01/03/2026", "2026-03-01 10:00:00"})
        EXPECT_THROW(formatLongDate(bad), AppError) << bad;
}

TEST(FrenchTexts, AgesAtAReferenceDate) {
    struct Case {
        const char* birth;
        const char* reference;
        // Being optional, the expected age tells a newborn's 0 from no answer at all.
        std::optional<int> age;
    };
    const std::vector<Case> cases = {
        {"2015-09-30", "2026-06-30", 10},
        {"2015-09-30", "2026-09-30", 11},  // the birthday itself counts
        {"2015-09-30", "2026-09-29", 10},
        {"2016-02-29", "2025-02-28", 8},  // no 29 February in 2025 ...
        {"2016-02-29", "2025-03-01", 9},  // ... so it is reached on 1 March
        {"2016-02-29", "2024-02-29", 8},
        {"2020-01-01", "2020-01-01", 0},
        {"2027-01-01", "2026-06-30", std::nullopt},  // born after the reference
        {"", "2026-06-30", std::nullopt},
        {"2015-09-30", "", std::nullopt},
        {"né en 2015", "2026-06-30", std::nullopt},
        {"2015-09-30", "fin d'année", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ageAt(c.birth, c.reference), c.age) << c.birth << " at " << c.reference;
}

// The format is checked first, then that the month is the start of the same day, and last the
// value against a UTC date computed separately with the C library.
TEST(FrenchTexts, TodayIsTakenOnceInUtc) {
    const std::string today = todayIsoDate();
    EXPECT_TRUE(std::regex_match(today, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << today;
    EXPECT_EQ(currentMonth(), today.substr(0, 7));
    // Equal addresses show that both calls return the same stored object, not a text made afresh.
    EXPECT_EQ(&todayIsoDate(), &todayIsoDate());

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
    EXPECT_EQ(today, expected);  // (fails only if the test runs across midnight UTC)
}

TEST(FrenchTexts, TodayCommandAnswersTheDateAndMonth) {
    shell::CommandTable table;
    registerTodayCommand(table);
    const shell::Command* command = table.find("app.today");
    // ASSERT stops the test here, because the next lines dereference the pointer.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->access, shell::Access::Public);
    EXPECT_EQ(command->runs, shell::Runs::Read);
    EXPECT_TRUE(command->args.empty());
    EXPECT_EQ(shell::checkArguments(*command, json::object()), "");
    // Declared before db, so it is destroyed after it: the database lies inside this folder.
    tavelune::testing::TempDir folder;
    auto db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    shell::Session session;
    NoDialogs dialogs;
    // The environment needs a client, so this one is given a function that throws instead of
    // answering.
    HttpClient http{[](const HttpRequest&, const HttpLimits&) -> HttpResponse { throw AppError("pas de réseau ici"); }};
    shell::CommandEnv env{*db, session, dialogs, http, folder.path(), [] {}};
    json answer = command->handler(json::object(), env);
    // The whole object is compared, so an extra or a missing key fails too.
    EXPECT_EQ(answer, (json{{"today", todayIsoDate()}, {"month", currentMonth()}}));
}

}  // namespace
}  // namespace tavelune::school
