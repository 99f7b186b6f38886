#include "shell/accounts/answer_normalization.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>


namespace tavelune::shell {
namespace {

TEST(AnswerNormalizationTest, CapitalsAccentsAndBlanksMakeNoDifference) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"  Antananarivo  ", "antananarivo"},
        {"ÉLÈVE Rasoa", "eleverasoa"},
        {"e\xCC\x81te\xCC\x81", "ete"},                        // already decomposed accents
        {"Ny\xC2\xA0Nosy\xE2\x80\xAF" "Be\t\n", "nynosybe"},   // non-breaking and narrow spaces, tab, line end
        {"Fianar\xE3\x80\x80" "antsoa\xEF\xBB\xBF\xE2\x80\xA8", "fianarantsoa"},  // ideographic space, BOM, U+2028
        {"ŒUVRE Ça", "œuvreca"},
        {"\xCC\x81\xCC\x82 ", ""},                              // marks and blanks only
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeAnswer(c.input), c.expected) << c.input;
}

// answer_cases.json holds what the page's script made of each sample (see make_answer_cases.mjs):
// every Latin, Greek and Cyrillic letter, the white-space characters, and a few whole answers.
TEST(AnswerNormalizationTest, MatchesThePageScriptOnEverySample) {
    std::ifstream file(std::string(TAVELUNE_SOURCE_DIR) + "/shell/accounts/testdata/answer_cases.json");
    ASSERT_TRUE(file) << "answer_cases.json missing";
    const auto cases = nlohmann::json::parse(file);
    ASSERT_GT(cases.size(), 5000u);
    int mismatches = 0;
    for (const auto& c : cases) {
        const std::string input = c[0], expected = c[1];
        if (normalizeAnswer(input) != expected && ++mismatches <= 20) {
            ADD_FAILURE() << nlohmann::json(input).dump() << " gave " << nlohmann::json(normalizeAnswer(input)).dump()
                          << ", expected " << nlohmann::json(expected).dump();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tavelune::shell
