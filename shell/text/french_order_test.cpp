/*
 * Checks compareFrench and frenchSortKey against a reference order taken from the page's engine.
 * kPageOrder is sorted from both ends, compared neighbour by neighbour, turned into keys and
 * sorted on several threads at once. Smaller lists cover pupil names, equal texts, prefixes and
 * ill-formed bytes.
 */
#include "shell/text/french_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tavelune::shell {
namespace {

// A stable sort keeps texts that compare equal in the order given, so a wrong 0 from compareFrench
// shows up when the input is reversed.
std::vector<std::string> sortedInFrench(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return compareFrench(a, b) < 0; });
    return names;
}

// The order the page's engine gives. Produced once with node:
//   [...names].sort(new Intl.Collator("fr").compare)
// (the options localeCompare(…, "fr") uses: sensitivity "variant", numeric false, punctuation kept).
const std::vector<std::string> kPageOrder = {
    "", " Aina", "10", "2", "9 Ans", "A B", "A_B", "A-B", "A–B", "A—B", "A,B", "A.B", "A·B", "A'B", "A’B",
    "A(B", "A/B", "A&B", "A1B", "Ab", "Adam", "AéB", "Æon", "aesa", "Aesa", "Æsa", "aina", "Aina", "Ainà",
    "Aîna", "Aïna", "Ana", "Åna", "Andry", "Ándry", "Ärni", "Azur", "Ca", "ça", "Ça", "Cz", "d'Arc", "D'Arc",
    "d’Arc", "D’Arc", "Dar", "Darc", "Darce", "De la Tour", "De-la-Tour", "Delà", "Delatour", "Eleonore",
    "éléonore", "Éléonore", "elodie", "Elodie", "Élodie", "L'Île", "L’Île", "Lile", "Lîle", "Łukasz", "Noe",
    "Noé", "Noel", "Noël", "Nunez", "Ñuñez", "Odon", "oeuvre", "Oeuvre", "Œuvre", "Ørn", "Orsted", "Ørsted",
    "Oz", "Rakoto", "Rakoto 2", "Rakoto Be", "Rakoto-Be", "Rakoto10", "Rakoto2", "rakotobe", "Rakotobe",
    "RAKOTOBE", "Strasse", "Straße", "Yves", "Ÿves", "zafy", "Zafy", "Zoé", "Ωmega",
};

TEST(FrenchOrderTest, AgreesWithThePageOnTrickyNames) {
    for (const auto& start : {kPageOrder, std::vector<std::string>(kPageOrder.rbegin(), kPageOrder.rend())}) {
        EXPECT_EQ(sortedInFrench(start), kPageOrder);
    }
    // Neighbours must differ strictly in both directions: a comparison answering 0, or the same
    // sign both ways, fails here with the pair named.
    for (std::size_t i = 1; i < kPageOrder.size(); ++i) {
        EXPECT_LT(compareFrench(kPageOrder[i - 1], kPageOrder[i]), 0) << kPageOrder[i - 1] << " / " << kPageOrder[i];
        EXPECT_GT(compareFrench(kPageOrder[i], kPageOrder[i - 1]), 0) << kPageOrder[i] << " / " << kPageOrder[i - 1];
    }
}

TEST(FrenchOrderTest, OrdersPupilNamesByBaseLetterThenAccentThenCase) {
    // After "Rakoto" come a space, a hyphen, a digit and a letter, in that order. "rabe", "Rabe",
    // "Rabé" show that an accent weighs more than case.
    const std::vector<std::string> expected = {"Eleonore Aina", "éléonore aina", "Éléonore Aina", "Odon",
                                               "Oeuvre",        "Œuvre",         "rabe",          "Rabe",
                                               "Rabé",          "Rakoto Hery",   "Rakoto-Be",     "Rakoto2",
                                               "Rakotobe Aina", "Zafy Lova"};
    EXPECT_EQ(sortedInFrench({expected.rbegin(), expected.rend()}), expected);
}

TEST(FrenchOrderTest, EqualTextsAndPrefixes) {
    EXPECT_EQ(compareFrench("Rakoto Hery", "Rakoto Hery"), 0);
    EXPECT_EQ(compareFrench("e\xCC\x81l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve"), 0);  // decomposed and composed é
    // A text that runs out first comes first, down to the empty one.
    EXPECT_LT(compareFrench("Rak", "Rakoto"), 0);
    EXPECT_LT(compareFrench("", "a"), 0);
    EXPECT_NE(compareFrench("\xC3", "A"), 0);  // a broken sequence still orders
}

// Keys compared byte by byte order every pair as compareFrench does, equal texts included.
TEST(FrenchOrderTest, SortKeysOrderAsTheComparison) {
    std::vector<std::string> texts = kPageOrder;
    // The first two are one word in two encodings, so their keys must be identical; the lone \xC3
    // checks that both routes place ill-formed text alike.
    for (const char* more : {"e\xCC\x81l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve", "\xC3", "Rakoto Hery", "Rak"}) texts.push_back(more);
    // Only the signs can be matched: std::string::compare promises no particular magnitude.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            ASSERT_EQ(sign(frenchSortKey(a).compare(frenchSortKey(b))), sign(compareFrench(a, b))) << a << " / " << b;
        }
    }
}

TEST(FrenchOrderTest, EachThreadComparesOnItsOwn) {
    std::vector<std::thread> threads;
    std::vector<int> rightOrders(4, 0);
    // rightOrders has its full size before the threads start, so the references stay valid, and
    // each thread writes only its own element.
    for (int& right : rightOrders) {
        threads.emplace_back([&right] {
            for (int i = 0; i < 200; ++i) right += sortedInFrench({kPageOrder.rbegin(), kPageOrder.rend()}) == kPageOrder;
        });
    }
    // The counts are read only once the threads have ended; otherwise the reads would race with
    // the additions.
    for (auto& t : threads) t.join();
    EXPECT_EQ(rightOrders, std::vector<int>(4, 200));
}

}  // namespace
}  // namespace tavelune::shell
