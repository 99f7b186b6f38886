/*
 * Checks that TextNumbers hands out consecutive numbers, finds known texts again and returns their
 * exact bytes, through repeated growth of the table and through reserve() at different moments.
 */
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
    // The empty text takes a number too, its end equal to the end before it. The last case passes
    // its length, as a plain literal would stop at the zero byte.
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
    // The table starts at 64 slots and stays at most half full, so 50000 texts take it to 131072,
    // rehashing at each doubling.
    for (int i = 0; i < 50000; ++i) {
        const TextNumbers::Found found = numbers.number("key-" + std::to_string(i));
        ASSERT_TRUE(found.isNew) << i;
        ASSERT_EQ(found.number, static_cast<std::uint32_t>(i));
    }
    // Looking texts up after the last growth shows that the sampled ones were neither lost nor
    // renumbered on the way.
    for (int i = 0; i < 50000; i += 7) {
        const TextNumbers::Found found = numbers.number("key-" + std::to_string(i));
        ASSERT_FALSE(found.isNew) << i;
        ASSERT_EQ(found.number, static_cast<std::uint32_t>(i));
        ASSERT_EQ(numbers.text(found.number), "key-" + std::to_string(i));
    }
    EXPECT_TRUE(numbers.number("key-50000").isNew);
}

TEST(TextNumbers, RoomTakenAheadChangesNoNumber) {
    // Room taken before any text, among the first texts, and below what is already held.
    for (const int reserveAt : {0, 100, 3000}) {
        TextNumbers numbers;
        for (int i = 0; i < 3000; ++i) {
            if (i == reserveAt) numbers.reserve(reserveAt == 3000 ? 10 : 5000, 12);
            ASSERT_TRUE(numbers.number("key-" + std::to_string(i)).isNew) << reserveAt << " " << i;
        }
        // 3000 texts already hold 8192 slots, more than 10 texts ask for, so the table must stay
        // as it is.
        if (reserveAt == 3000) numbers.reserve(10, 12);
        for (int i = 0; i < 3000; ++i) {
            const TextNumbers::Found found = numbers.number("key-" + std::to_string(i));
            ASSERT_FALSE(found.isNew) << reserveAt << " " << i;
            ASSERT_EQ(found.number, static_cast<std::uint32_t>(i));
            ASSERT_EQ(numbers.text(found.number), "key-" + std::to_string(i));
        }
        // The next new text continues the count, so no number was skipped.
        EXPECT_EQ(numbers.number("key-3000").number, 3000u) << reserveAt;
    }
}

}  // namespace
}  // namespace tavelune::shell
