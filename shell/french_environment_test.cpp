/*
 * Runs a table of environments through frenchMessageSettings and compares the settings it returns,
 * order included, with those expected.
 */
#include "shell/french_environment.hpp"

#include <gtest/gtest.h>

#include "shell/environment_test_support.hpp"

namespace tavelune::shell {
namespace {

TEST(FrenchEnvironmentTest, AsksForFrenchAndLeavesNoPlainCMessagesLocale) {
    using Env = testing::Environment;
    struct Case {
        Env given;
        std::vector<EnvironmentSetting> expected;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty value counts as unset. So
    // with LC_ALL at C it is LC_ALL that must change, since a new LC_MESSAGES would have no
    // effect.
    const std::vector<Case> cases = {
        {{}, {{"LANGUAGE", "fr"}, {"LC_MESSAGES", "C.UTF-8"}}},
        {{{"LANG", "C"}}, {{"LANGUAGE", "fr"}, {"LC_MESSAGES", "C.UTF-8"}}},
        {{{"LANG", "POSIX"}, {"LC_MESSAGES", ""}}, {{"LANGUAGE", "fr"}, {"LC_MESSAGES", "C.UTF-8"}}},
        {{{"LANG", "C.UTF-8"}}, {{"LANGUAGE", "fr"}}},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}}, {{"LANGUAGE", "fr"}}},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "C"}}, {{"LANGUAGE", "fr"}, {"LC_ALL", "C.UTF-8"}}},
        {{{"LANG", "C"}, {"LC_MESSAGES", "C.UTF-8"}}, {{"LANGUAGE", "fr"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frenchMessageSettings(testing::readerOf(c.given)), c.expected) << c.given.size();
    }
}

}  // namespace
}  // namespace tavelune::shell
