#include "shell/accounts/password_hash.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavelune::shell {
namespace {

// Reference values from `printf '%s' '<salt>:<value>' | sha256sum`.
TEST(PasswordHashTest, SaltedHashIsSha256OfSaltColonValueInLowerHex) {
    struct Case {
        const char* value;
        const char* salt;
        const char* digest;
    } cases[] = {
        {"Mot de passe 1", "00112233445566778899aabbccddeeff",
         "d400fb06245c1ee9652bc6da8991759c7b2c2405465082d323efefec7d841fd4"},
        {"", "abc", "16a3ed414449413487c2735c51e0e9c1df1f869cf94d89573b99acc91ccf4c30"},
        {"rasoa", "", "6f1491dead939a5c21c0cdae488a675920dfe5cfac641abc84657eba1386a067"},
        {" Élève", "f00d", "e1006f8fb300319539110092e57d4fd35cd6ae93362243724fe9c54e012d155e"},
    };
    for (const auto& c : cases) EXPECT_EQ(saltedHash(c.value, c.salt), c.digest) << c.value;
}

TEST(PasswordHashTest, NewSaltsAreThirtyTwoHexDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string salt = newSalt();
        EXPECT_TRUE(std::regex_match(salt, std::regex("[0-9a-f]{32}"))) << salt;
        seen.insert(salt);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PasswordHashTest, BytesToHexKeepsByteOrderWithTwoDigitsEach) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(bytesToHex(bytes, 4), "000fa0ff");
}

}  // namespace
}  // namespace tavelune::shell
