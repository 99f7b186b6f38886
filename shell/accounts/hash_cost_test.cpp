// The tests create and sign in many accounts: in this test program a secret is hashed with a small
// count, set before any test runs. The program itself keeps the count it starts with.
#include <gtest/gtest.h>

#include "school/test_support/test_school_database.hpp"
#include "shell/accounts/accounts.hpp"
#include "shell/accounts/password_hash.hpp"

namespace tavelune::shell {
namespace {

const int countAtStart = setHashIterations(1000);

TEST(HashCost, TheProgramHashesWithOwaspsCountForPbkdf2Sha256) {
    EXPECT_EQ(countAtStart, 600'000);
    EXPECT_EQ(kDefaultIterations, 600'000);
    EXPECT_EQ(kSlowHashScheme, "pbkdf2-sha256");
}

// One account created at the program's own count: both of its secrets are stored in the slow form
// with that count, and sign in.
TEST(HashCost, AnAccountCreatedByDefaultStoresItsSecretsAtTheProgramsCount) {
    const int lowered = setHashIterations(countAtStart);
    tavelune::testing::TempDir folder;
    auto db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    AttemptLimits limits;
    const auto created = registerUser(*db, limits, {"Rasoa", "motdepasse", kSecretaryRole, secretQuestions[0], "Toliara"});
    ASSERT_TRUE(created);
    const auto row = db->selectOne("SELECT password_hash, secret_answer_hash FROM users WHERE id = $1",
                                   storage::Json::array({created->id}));
    for (const char* column : {"password_hash", "secret_answer_hash"}) {
        EXPECT_TRUE(row[column].get<std::string>().starts_with("pbkdf2-sha256$600000$")) << row[column];
    }
    EXPECT_TRUE(loginUser(*db, limits, "Rasoa", "motdepasse"));
    setHashIterations(lowered);
}

}  // namespace
}  // namespace tavelune::shell
