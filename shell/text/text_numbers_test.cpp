#include "shell/text/text_numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelune::shell {
namespace {

TEST(TextNumbers, NumbersEachTextOnceInTheOrderTextsFirstCome) {
    TextNumbers numbers;
    struct Case {
        std::string text;
        std::uint32_t number;
        bool isNew;
    };
    const std::vector<Case> cases = {{"b", 0, true}, {"a", 1, true},  {"b", 0, false},
                                     {"", 2, true},  {"ab", 3, true}, {"a", 1, false},
                                     {"", 2, false}, {std::string("a\0b", 3), 4, true}};
    for (const Case& c : cases) {
        const TextNumbers::Found found = numbers.number(c.text);
        EXPECT_EQ(found.number, c.number) << c.text;
        EXPECT_EQ(found.isNew, c.isNew) << c.text;
        EXPECT_EQ(numbers.text(found.number), c.text);
    }
    EXPECT_EQ(numbers.size(), 5u);
}

TEST(TextNumbers, KeepsEveryTextFoundAsTheTableGrows) {
    TextNumbers numbers;
    for (int i = 0; i < 50000; ++i) {
        const TextNumbers::Found found = numbers.number("key-" + std::to_string(i));
        ASSERT_TRUE(found.isNew) << i;
        ASSERT_EQ(found.number, static_cast<std::uint32_t>(i));
    }
    for (int i = 0; i < 50000; i += 7) {
        const TextNumbers::Found found = numbers.number("key-" + std::to_string(i));
        ASSERT_FALSE(found.isNew) << i;
        ASSERT_EQ(found.number, static_cast<std::uint32_t>(i));
        ASSERT_EQ(numbers.text(found.number), "key-" + std::to_string(i));
    }
    EXPECT_TRUE(numbers.number("key-50000").isNew);
}

}  // namespace
}  // namespace tavelune::shell
