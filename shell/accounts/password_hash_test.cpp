/*
 * Pins both stored forms to digests computed by other tools, then checks salts, verification and
 * renewal through the public functions. The tests that call hashSecret run at whatever
 * hashIterations() answers, so they take their expected counts from it instead of a fixed number.
 * Changing the separators, the salt's handling or the text layout breaks these tests, as it would
 * break secrets already stored.
 */
#include "shell/accounts/password_hash.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavelune::shell {
namespace {

// The older form. Reference values from `printf '%s' '<salt>:<value>' | sha256sum`.
TEST(PasswordHashTest, SaltedHashIsSha256OfSaltColonValueInLowerHex) {
    // The cases cover an empty value, an empty salt and an accented value with a leading space,
    // which shows that the value is hashed as given, without trimming.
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
        // regex_match must cover the whole text, so a longer or shorter salt fails too.
        EXPECT_TRUE(std::regex_match(salt, std::regex("[0-9a-f]{32}"))) << salt;
        seen.insert(salt);
    }
    // A repeated salt would be stored once in the set and leave fewer than 50 entries.
    EXPECT_EQ(seen.size(), 50u);
}

// Reference values from Python's hashlib.pbkdf2_hmac("sha256", value, bytes.fromhex(salt), count, 32).
TEST(PasswordHashTest, SlowHashIsPbkdf2HmacSha256WrittenWithItsParameters) {
    // The salts differ in length on purpose: slowHash decodes any even number of hexadecimal
    // digits and is not tied to the 16 bytes newSalt produces. The low counts keep the derivations
    // quick.
    struct Case {
        const char* value;
        const char* salt;
        int iterations;
        const char* derived;
    } cases[] = {
        {"passwd", "73616c74", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"Mot de passe 1", "00112233445566778899aabbccddeeff", 1000,
         "404a0aea61fcc5a966f79c7438888272300484fa4bf3be6180204aab0e717083"},
        {" Élève", "f00d", 2, "8fcae212887c89d8d00fb21b3083f47033b00dbf0a4b58cb01ff83c1aa14fb6e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slowHash(c.value, c.salt, c.iterations),
                  std::string("pbkdf2-sha256$") + std::to_string(c.iterations) + "$" + c.salt + "$" + c.derived)
            << c.value;
    }
}

// What a backup gives away is no longer one quick digest of salt, ":" and the password.
TEST(PasswordHashTest, AStoredSecretIsNotThePlainDigestOfItsSaltAndValue) {
    const StoredSecret stored = hashSecret("motdepasse");
    EXPECT_TRUE(std::regex_match(stored.hash, std::regex("pbkdf2-sha256\\$[0-9]+\\$[0-9a-f]{32}\\$[0-9a-f]{64}")))
        << stored.hash;
    EXPECT_TRUE(stored.hash.starts_with("pbkdf2-sha256$" + std::to_string(hashIterations()) + "$" + stored.salt + "$"));
    const std::string plain = saltedHash("motdepasse", stored.salt);
    EXPECT_EQ(stored.hash.find(plain), std::string::npos);
    EXPECT_NE(hashSecret("motdepasse").hash, stored.hash) << "each hash has its own salt";
}

// Each row is checked twice: does the value match, and should the stored text be renewed. The two
// answers are independent: a wrong password against today's form gives false and false, while the
// right one against the old form gives true and true. One iteration below the current count asks
// for renewal, one above does not. The malformed rows fail in turn on a count of 0, a count beyond
// the limit, a salt that is not hexadecimal and a missing third part; they match nothing and ask
// for renewal.
TEST(PasswordHashTest, BothFormsVerifyAndOnlyTodaysFormIsKept) {
    const StoredSecret slow = hashSecret("motdepasse");
    const std::string old = saltedHash("motdepasse", "abcd");
    const struct {
        std::string stored;
        std::string value;
        bool matches;
        bool renew;
    } cases[] = {
        {slow.hash, "motdepasse", true, false},
        {slow.hash, "motdepassE", false, false},
        {old, "motdepasse", true, true},
        {old, "motdepasse ", false, true},
        {slowHash("motdepasse", "abcd", hashIterations() - 1), "motdepasse", true, true},  // a count since raised
        {slowHash("motdepasse", "abcd", hashIterations() + 1), "motdepasse", true, false},
        {"", "", false, true},
        {"pbkdf2-sha256$0$abcd$" + std::string(64, '0'), "motdepasse", false, true},
        {"pbkdf2-sha256$99999999999$abcd$" + std::string(64, '0'), "motdepasse", false, true},  // hours of work
        {"pbkdf2-sha256$1000$zz$" + std::string(64, '0'), "motdepasse", false, true},
        {"pbkdf2-sha256$1000$abcd", "motdepasse", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secretMatches(c.value, c.stored, "abcd"), c.matches) << c.stored << " / " << c.value;
        EXPECT_EQ(needsNewHash(c.stored), c.renew) << c.stored;
    }
}

TEST(PasswordHashTest, BytesToHexKeepsByteOrderWithTwoDigitsEach) {
    // 0x00 and 0x0f would lose their leading zero in a careless conversion.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(bytesToHex(bytes, 4), "000fa0ff");
}

}  // namespace
}  // namespace tavelune::shell
