#include "shell/text/composed.hpp"

#include <gtest/gtest.h>

namespace tavelune::shell {
namespace {

TEST(ComposedTest, CombiningAccentsJoinTheirLetters) {
    const struct {
        std::string text;
        std::string composedText;
    } cases[] = {
        {"Rene\u0301e", "Renée"},
        {"E\u0300le\u0300ve c\u0327a", "Èlève ça"},
        {"o\u0302\u0323", "ộ"},                     // two marks, reordered and composed
        {"q\u0301", "q\u0301"},                     // no such letter: left as typed
        {"Élève déjà composé", "Élève déjà composé"},
        {"ASCII only 123", "ASCII only 123"},
        {"\u212B", "\u00C5"},                       // the ångström sign is the letter Å
        {"ﬁ", "ﬁ"},                                 // compatibility forms stay
        {"bad \xFF e\u0301", "bad \xFF e\u0301"},   // not UTF-8: unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composed(c.text), c.composedText) << c.text;
        EXPECT_EQ(isComposed(c.text), c.text == c.composedText) << c.text;
    }
}

}  // namespace
}  // namespace tavelune::shell
