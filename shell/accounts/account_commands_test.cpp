#include <gtest/gtest.h>

#include <future>

#include "school/http_client.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/accounts/accounts.hpp"
#include "shell/dispatcher.hpp"
#include "storage/errors.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::school {
void registerStartupCommands(shell::CommandTable& table);
}

namespace tavelune::shell {
void registerAccountCommands(CommandTable& table);

namespace {

using NoDialogs = tavelune::shell::testing::NoDialogs;

// The account commands as the page reaches them: through the dispatcher, with its session checks.
struct AccountCommandsTest : ::testing::Test {
    tavelune::testing::TempDir folder;
    std::unique_ptr<storage::Database> db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    Session session;
    NoDialogs dialogs;
    school::HttpClient http{[](const school::HttpRequest&, const school::HttpLimits&) -> school::HttpResponse {
        throw AppError("pas de réseau ici");
    }};
    CommandEnv env{*db, session, dialogs, http, folder.path(), [] {}};
    CommandTable table;
    WorkerPool workers{2};
    Dispatcher dispatcher{table, env, workers, [](std::function<void()> answer) { answer(); }};

    void SetUp() override {
        registerAccountCommands(table);
        school::registerStartupCommands(table);
        table.add({"test.signedIn", Access::SignedIn, Runs::Read, {}, [](const Json&, CommandEnv&) -> Json { return "ok"; }});
        table.add({"test.director", Access::Director, Runs::Read, {}, [](const Json&, CommandEnv&) -> Json { return "ok"; }});
    }

    Outcome call(const std::string& name, const Json& args = Json::object()) {
        std::promise<Outcome> answer;
        dispatcher.dispatch(name, args, [&](const Outcome& o) { answer.set_value(o); });
        return answer.get_future().get();
    }
    Json ok(const std::string& name, const Json& args = Json::object()) {
        const Outcome o = call(name, args);
        EXPECT_TRUE(o.ok) << name << ": " << o.error;
        return o.value;
    }
    Json registration(const std::string& username, const std::string& role) {
        return {{"username", username}, {"password", "motdepasse"}, {"role", role},
                {"secretQuestion", secretQuestions[0]}, {"secretAnswer", "Toliara"}};
    }
    Json profileForm(const std::string& username) {
        return {{"username", username}, {"last_name", "Rabe"}, {"first_name", "Lova"}, {"birth_date", "1988-01-02"},
                {"birth_place", "Antsirabe"}, {"secret_question", secretQuestions[0]}};
    }
};

TEST_F(AccountCommandsTest, WithoutASessionOnlyThePublicCommandsAnswer) {
    for (const char* name : {"test.signedIn", "test.director", "accounts.logout", "app.refresh"}) {
        EXPECT_EQ(call(name).error, kSignInRequired) << name;
    }
    EXPECT_EQ(call("accounts.updateProfile", {{"form", profileForm("Intrus")}}).error, kSignInRequired);
    EXPECT_TRUE(call("app.start").ok);
    EXPECT_EQ(ok("accounts.directorExists"), false);
}

TEST_F(AccountCommandsTest, SignInSetsTheSessionAndTheRoleDecidesTheDirectorCommands) {
    EXPECT_EQ(ok("accounts.register", registration("Secr", "secretaire")), nullptr);
    EXPECT_FALSE(session.current()) << "creating an account signs nobody in";

    EXPECT_EQ(ok("accounts.login", {{"username", "secr"}, {"password", "mauvais"}}), nullptr);
    EXPECT_FALSE(session.current());

    const Json user = ok("accounts.login", {{"username", " SECR "}, {"password", "motdepasse"}});
    EXPECT_EQ(user["username"], "Secr");
    for (const char* secret : {"password_hash", "salt", "secret_answer_hash", "secret_salt"}) EXPECT_FALSE(user.contains(secret));
    ASSERT_TRUE(session.current());
    EXPECT_EQ(session.current()->role, "secretaire");
    EXPECT_EQ(ok("test.signedIn"), "ok");
    EXPECT_EQ(call("test.director").error, kDirectorOnly);

    EXPECT_EQ(ok("accounts.logout"), nullptr);
    EXPECT_FALSE(session.current());
    EXPECT_EQ(call("test.signedIn").error, kSignInRequired);

    // A failed sign-in after a good one leaves nobody signed in; so does a new page start.
    ok("accounts.login", {{"username", "Secr"}, {"password", "motdepasse"}});
    EXPECT_EQ(ok("accounts.login", {{"username", "Secr"}, {"password", "faux-mdp"}}), nullptr);
    EXPECT_FALSE(session.current());
    ok("accounts.login", {{"username", "Secr"}, {"password", "motdepasse"}});
    ok("app.start");
    EXPECT_FALSE(session.current());
}

TEST_F(AccountCommandsTest, TheProfileFormEditsTheSignedInAccountOnly) {
    ok("accounts.register", registration("Premier", "directeur"));
    ok("accounts.register", registration("Second", "secretaire"));
    const Json second = ok("accounts.login", {{"username", "Second"}, {"password", "motdepasse"}});

    Json form = profileForm("Second");
    form["id"] = 1;              // the page's word for the account is not taken
    form["role"] = "directeur";  // nor for the role
    form["secret_answer"] = nullptr;
    const Json saved = ok("accounts.updateProfile", {{"form", form}});
    EXPECT_EQ(saved["id"], second["id"]);
    EXPECT_EQ(saved["full_name"], "Rabe Lova");
    EXPECT_EQ(saved["role"], "secretaire");
    EXPECT_EQ(session.current()->record["full_name"], "Rabe Lova");
    EXPECT_EQ(db->selectOne("SELECT full_name FROM users WHERE username = 'Premier'")["full_name"], "Premier");

    form["phone"] = 34;
    EXPECT_FALSE(call("accounts.updateProfile", {{"form", form}}).ok);
}

TEST_F(AccountCommandsTest, ADirectorAccountNeedsAnExistingDirectorsApproval) {
    EXPECT_TRUE(call("accounts.register", registration("Chef", "directeur")).ok);
    EXPECT_EQ(ok("accounts.directorExists"), true);
    EXPECT_EQ(call("accounts.register", registration("Chef2", "directeur")).error,
              "La création d’un compte directeur doit être autorisée par un directeur existant.");
    Json approved = registration("Chef2", "directeur");
    approved["directorUsername"] = "chef";
    approved["directorPassword"] = "faux";
    EXPECT_EQ(call("accounts.register", approved).error,
              "La création d’un compte directeur doit être autorisée par un directeur existant.");
    approved["directorPassword"] = "motdepasse";
    EXPECT_TRUE(call("accounts.register", approved).ok);
    EXPECT_TRUE(call("accounts.register", registration("Secr", "secretaire")).ok);
}

TEST_F(AccountCommandsTest, RecoveryWorksWithoutASession) {
    ok("accounts.register", registration("Nirina", "secretaire"));
    const Json account = ok("accounts.findRecovery", {{"username", "nirina"}});
    EXPECT_EQ(account, (Json{{"id", 1}, {"username", "Nirina"}, {"secret_question", secretQuestions[0]}}));
    EXPECT_EQ(call("accounts.resetPassword", {{"username", "Nirina"}, {"answer", "Tulear"}, {"newPassword", "nouveau-mdp"}}).error,
              "La réponse secrète est incorrecte.");
    EXPECT_EQ(ok("accounts.resetPassword", {{"username", "Nirina"}, {"answer", " TOLIARA"}, {"newPassword", "nouveau-mdp"}}), nullptr);
    EXPECT_NE(ok("accounts.login", {{"username", "Nirina"}, {"password", "nouveau-mdp"}}), nullptr);
}

}  // namespace
}  // namespace tavelune::shell
