/*
 * Drives the account commands through a real Dispatcher and a database file in a temporary folder,
 * to check who may call what, which input is refused and how failed guesses pause an account.
 * AccountCommandsTest builds the database, session, command table and workers; its call() turns
 * the asynchronous dispatch into a blocking answer, and ok() also expects success.
 * AttemptLimitsTest adds a clock moved by hand and a director named Chef. Within a test, the
 * session and the database carry state from one call to the next, so the order of the calls
 * matters.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/accounts/accounts.hpp"
#include "shell/accounts/password_hash.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
// Declared by hand, as no included header is relied on for it: a signature that differs from the
// definition shows up at link time.
void registerStartupCommands(shell::CommandTable& table);
}

namespace tavelune::shell {
void registerAccountCommands(CommandTable& table);

namespace {

using NoDialogs = tavelune::shell::testing::NoDialogs;

// The account commands as the page reaches them: through the dispatcher, with its session checks.
struct AccountCommandsTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // database opens a file in it, and must outlive it.
    tavelune::testing::TempDir folder;
    std::unique_ptr<storage::Database> db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    Session session;
    NoDialogs dialogs;
    // Stands in for the network: an account command that tried to send a request would fail with
    // this error.
    school::HttpClient http{[](const school::HttpRequest&, const school::HttpLimits&) -> school::HttpResponse {
        throw AppError("pas de réseau ici");
    }};
    CommandEnv env{*db, session, dialogs, http, folder.path(), [] {}};
    CommandTable table;
    WorkerPool workers{2};
    // Gets the table while it is still empty; commands added later, in SetUp or inside a test, are
    // found through it. The last argument runs each answer at once on the thread that delivers it,
    // since no window loop exists here to post it to.
    Dispatcher dispatcher{table, env, workers, [](std::function<void()> answer) { answer(); }};

    void SetUp() override {
        registerAccountCommands(table);
        school::registerStartupCommands(table);
        // The two test commands do nothing but answer "ok", so a refusal can come from the
        // dispatcher's access check alone.
        table.add({"test.signedIn", Access::SignedIn, Runs::Read, {}, [](const Json&, CommandEnv&) -> Json { return "ok"; }});
        table.add({"test.director", Access::Director, Runs::Read, {}, [](const Json&, CommandEnv&) -> Json { return "ok"; }});
    }

    // Waits for the answer, which may come from a worker thread. The wait also keeps the promise
    // alive while the callback refers to it. The callback must run exactly once: a second
    // set_value would throw, and a missing answer would block the test.
    Outcome call(const std::string& name, const Json& args = Json::object()) {
        std::promise<Outcome> answer;
        dispatcher.dispatch(name, args, [&](const Outcome& o) { answer.set_value(o); });
        return answer.get_future().get();
    }
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; after
    // a failure the test goes on with whatever value the outcome holds.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        const Outcome o = call(name, args);
        EXPECT_TRUE(o.ok) << name << ": " << o.error;
        return o.value;
    }
    // The password and the secret answer are the same for every account, so the tests can sign in
    // or recover with "motdepasse" and "Toliara".
    Json registration(const std::string& username, const std::string& role) {
        return {{"username", username}, {"password", "motdepasse"}, {"role", role},
                {"secretQuestion", secretQuestions[0]}, {"secretAnswer", "Toliara"}};
    }
    // Leaves out the secret answer, the new password and the contact fields; the command reads a
    // missing field as empty text.
    Json profileForm(const std::string& username) {
        return {{"username", username}, {"last_name", "Rabe"}, {"first_name", "Lova"}, {"birth_date", "1988-01-02"},
                {"birth_place", "Antsirabe"}, {"secret_question", secretQuestions[0]}};
    }
};

TEST_F(AccountCommandsTest, WithoutASessionOnlyThePublicCommandsAnswer) {
    for (const char* name : {"test.signedIn", "test.director", "accounts.logout", "app.refresh"}) {
        EXPECT_EQ(call(name).error, kSignInRequired) << name;
    }
    // The form itself is valid, so the refusal can come from nothing but the missing session.
    EXPECT_EQ(call("accounts.updateProfile", {{"form", profileForm("Intrus")}}).error, kSignInRequired);
    EXPECT_TRUE(call("app.start").ok);
    EXPECT_EQ(ok("accounts.directorExists"), false);
}

TEST_F(AccountCommandsTest, SignInSetsTheSessionAndTheRoleDecidesTheDirectorCommands) {
    EXPECT_EQ(ok("accounts.register", registration("Secr", "secretaire")), nullptr);
    EXPECT_FALSE(session.current()) << "creating an account signs nobody in";

    // A wrong password is a successful call with a null value, not an error, which is why ok()
    // fits here.
    EXPECT_EQ(ok("accounts.login", {{"username", "secr"}, {"password", "mauvais"}}), nullptr);
    EXPECT_FALSE(session.current());
    // The modules' commands answer once the profile is completed (see ForcedProfile below).
    db->execute("UPDATE users SET profile_completed = 1");

    // The name is matched without its outer spaces and without regard to case, while the answer
    // gives the spelling chosen at registration.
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
    // The login command signs out before it checks the password, so the earlier session is gone
    // even though this attempt fails.
    EXPECT_EQ(ok("accounts.login", {{"username", "Secr"}, {"password", "faux-mdp"}}), nullptr);
    EXPECT_FALSE(session.current());
    ok("accounts.login", {{"username", "Secr"}, {"password", "motdepasse"}});
    // The fixture has already opened the database, so this also shows that start-up can run on an
    // open one.
    ok("app.start");
    EXPECT_FALSE(session.current());
}

TEST_F(AccountCommandsTest, TheProfileFormEditsTheSignedInAccountOnly) {
    // The first director needs no approval, as none exists yet. Being the first row, this account
    // has the id 1 that the form below tries to pass off as its own.
    ok("accounts.register", registration("Premier", "directeur"));
    ok("accounts.register", registration("Second", "secretaire"));
    const Json second = ok("accounts.login", {{"username", "Second"}, {"password", "motdepasse"}});

    Json form = profileForm("Second");
    form["id"] = 1;              // the page's word for the account is not taken
    form["role"] = "directeur";  // nor for the role
    form["secret_answer"] = nullptr;
    // The handler takes the account id from the session and builds the profile from named fields,
    // so "id" and "role" are never read. The null secret answer counts as empty.
    const Json saved = ok("accounts.updateProfile", {{"form", form}});
    EXPECT_EQ(saved["id"], second["id"]);
    EXPECT_EQ(saved["full_name"], "Rabe Lova");
    EXPECT_EQ(saved["role"], "secretaire");
    // The command signs the updated user in again, so the session shows the new name without
    // another login.
    EXPECT_EQ(session.current()->record["full_name"], "Rabe Lova");
    // Premier still has its user name as full name, the value it got at registration.
    EXPECT_EQ(db->selectOne("SELECT full_name FROM users WHERE username = 'Premier'")["full_name"], "Premier");

    // A number is refused where text is expected, not turned into "34".
    form["phone"] = 34;
    EXPECT_FALSE(call("accounts.updateProfile", {{"form", form}}).ok);
}

TEST_F(AccountCommandsTest, ADirectorAccountNeedsAnExistingDirectorsApproval) {
    EXPECT_TRUE(call("accounts.register", registration("Chef", "directeur")).ok);
    EXPECT_EQ(ok("accounts.directorExists"), true);
    // Without directorUsername no approval is passed on at all. A wrong director password, tried
    // next, gets the same message, so the answer does not tell the two apart.
    EXPECT_EQ(call("accounts.register", registration("Chef2", "directeur")).error,
              "La création d’un compte directeur doit être autorisée par un directeur existant.");
    Json approved = registration("Chef2", "directeur");
    approved["directorUsername"] = "chef";
    approved["directorPassword"] = "faux";
    EXPECT_EQ(call("accounts.register", approved).error,
              "La création d’un compte directeur doit être autorisée par un directeur existant.");
    approved["directorPassword"] = "motdepasse";
    EXPECT_TRUE(call("accounts.register", approved).ok);
    // A secretary account needs no approval, even once a director exists.
    EXPECT_TRUE(call("accounts.register", registration("Secr", "secretaire")).ok);
}

// What the page sends is composed before anything reads it, and a user name that could pass for
// another (hidden direction marks, controls) is refused.
TEST_F(AccountCommandsTest, UserNamesAreStoredComposedAndRefuseHiddenCharacters) {
    // The accent is sent as a separate combining mark after the "e"; the stored name holds the
    // single character "é". Both spellings must then sign in to this one account.
    EXPECT_TRUE(call("accounts.register", registration("Rene\u0301e", "secretaire")).ok);
    EXPECT_EQ(db->selectOne("SELECT username FROM users")["username"], "Renée");
    EXPECT_NE(ok("accounts.login", {{"username", "Renée"}, {"password", "motdepasse"}}), nullptr);
    EXPECT_NE(ok("accounts.login", {{"username", "Rene\u0301e"}, {"password", "motdepasse"}}), nullptr);

    const std::string refusal = "Nom d’utilisateur : retirez les caractères invisibles ou de contrôle (retour à la "
                                "ligne, tabulation, marque de sens d’écriture).";
    // The second name is given its length, 6, because a string built from the bare literal would
    // stop at the NUL and become the acceptable "Ren".
    for (const std::string& name : {std::string("Ren\u202Eee"), std::string("Ren\0ee", 6), std::string("Ren\tee"),
                                    std::string("Ren\u2066ee\u2069"), std::string("Ren\u200Fee")}) {
        EXPECT_EQ(call("accounts.register", registration(name, "secretaire")).error, refusal) << name;
    }
    EXPECT_EQ(db->selectOne("SELECT COUNT(*) AS n FROM users")["n"], 1);

    // A longer text keeps its lines and tabs, and loses its NUL characters.
    table.add({"test.echo", Access::Public, Runs::Read, {arg::text("note")},
               [](const Json& args, CommandEnv&) -> Json { return args["note"]; }});
    // The length is again explicit: 18 bytes, counting the NUL and the two bytes of the combining
    // accent. The NUL disappears, the accent is composed, and the line break and tab stay.
    EXPECT_EQ(ok("test.echo", {{"note", std::string("Ligne\0 1\nne\u0301e\tfin", 18)}}), "Ligne 1\nnée\tfin");
}

TEST_F(AccountCommandsTest, RecoveryWorksWithoutASession) {
    ok("accounts.register", registration("Nirina", "secretaire"));
    const Json account = ok("accounts.findRecovery", {{"username", "nirina"}});
    // The whole object is compared, so an added field, such as a hash, would fail the test.
    EXPECT_EQ(account, (Json{{"id", 1}, {"username", "Nirina"}, {"secret_question", secretQuestions[0]}}));
    EXPECT_EQ(call("accounts.resetPassword", {{"username", "Nirina"}, {"answer", "Tulear"}, {"newPassword", "nouveau-mdp"}}).error,
              "La réponse secrète est incorrecte.");
    // The secret answer is compared like a user name, ignoring case and outer spaces. The single
    // wrong answer before it is far from the five that pause an account.
    EXPECT_EQ(ok("accounts.resetPassword", {{"username", "Nirina"}, {"answer", " TOLIARA"}, {"newPassword", "nouveau-mdp"}}), nullptr);
    EXPECT_NE(ok("accounts.login", {{"username", "Nirina"}, {"password", "nouveau-mdp"}}), nullptr);
}

TEST_F(AccountCommandsTest, UntilTheProfileIsCompletedOnlyTheProfileSignOutAndStartUpAnswer) {
    ok("accounts.register", registration("Nouvelle", "directeur"));
    ok("accounts.login", {{"username", "Nouvelle"}, {"password", "motdepasse"}});
    // The account is a director, so its role would allow both commands; the unfinished profile
    // alone holds them back.
    for (const char* name : {"test.signedIn", "test.director"}) EXPECT_EQ(call(name).error, kProfileRequired) << name;
    EXPECT_TRUE(call("app.refresh").ok);
    ok("accounts.updateProfile", {{"form", profileForm("Nouvelle")}});
    // No new login is needed: updateProfile puts the updated user into the session.
    EXPECT_EQ(ok("test.signedIn"), "ok");
    EXPECT_EQ(ok("test.director"), "ok");

    // A password to change forces the profile form again at the next sign-in; sign-out still answers.
    db->execute("UPDATE users SET must_change_password = 1");
    // The row was changed directly in the database, so a new login is made for the session to pick
    // it up.
    ok("accounts.login", {{"username", "Nouvelle"}, {"password", "motdepasse"}});
    EXPECT_EQ(call("test.signedIn").error, kProfileRequired);
    EXPECT_EQ(ok("accounts.logout"), nullptr);
    EXPECT_EQ(call("test.signedIn").error, kSignInRequired);
}

TEST_F(AccountCommandsTest, ProfileFieldsAreChecked) {
    ok("accounts.register", registration("Profil", "secretaire"));
    ok("accounts.login", {{"username", "Profil"}, {"password", "motdepasse"}});
    // Each case spoils one field of a valid form. 2000-02-30 is well formed but no calendar day,
    // as February 2000 had 29 days, and 201 letters is one past the limit of 200.
    const struct {
        const char* key;
        Json value;
        std::string refusal;
    } cases[] = {
        {"birth_date", "pas une date", "Date de naissance : « pas une date » n’est pas une date valide (AAAA-MM-JJ)."},
        {"birth_date", "2000-02-30", "Date de naissance : « 2000-02-30 » n’est pas une date valide (AAAA-MM-JJ)."},
        {"email", "n’importe quoi", "Adresse e-mail : « n’importe quoi » n’est pas une adresse e-mail valide."},
        {"last_name", std::string(201, 'R'), "Nom : le texte dépasse 200 caractères."},
    };
    for (const auto& c : cases) {
        Json form = profileForm("Profil");
        form[c.key] = c.value;
        EXPECT_EQ(call("accounts.updateProfile", {{"form", form}}).error, c.refusal) << c.key;
    }
    // None of the four refused forms may have been saved in part, so the profile still counts as
    // unfinished.
    EXPECT_EQ(db->selectOne("SELECT profile_completed FROM users")["profile_completed"], 0);
    Json good = profileForm("Profil");
    good["email"] = "profil@ecole.mg";
    EXPECT_TRUE(call("accounts.updateProfile", {{"form", good}}).ok);
}

struct AttemptLimitsTest : AccountCommandsTest {
    // Moves only when a test changes it, so pauses of minutes pass without waiting and the seconds
    // told are exact.
    AttemptLimits::Clock::time_point now = AttemptLimits::Clock::now();
    void SetUp() override {
        // Must come first: the registration below needs the commands that the base class adds.
        AccountCommandsTest::SetUp();
        session.attempts().setClock([this] { return now; });
        ok("accounts.register", registration("Chef", "directeur"));
    }
    Outcome login(const std::string& password) {
        return call("accounts.login", {{"username", "chef"}, {"password", password}});
    }
    // Writes the name in capitals while login() uses small letters, so the tests also show that
    // the count belongs to the account, not to the spelling typed.
    Outcome recover(const std::string& answer) {
        return call("accounts.resetPassword", {{"username", "CHEF"}, {"answer", answer}, {"newPassword", "nouveau-mdp"}});
    }
};

TEST_F(AttemptLimitsTest, FiveWrongPasswordsPauseSignInAndRecoveryAndThePauseGrows) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(login("faux").value, nullptr);
    EXPECT_NE(login("motdepasse").value, nullptr) << "a success before the fifth failure resets the count";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("faux").value, nullptr);
    // The right password is refused too: a paused account is turned away whatever is typed, so the
    // answer gives nothing away.
    EXPECT_EQ(login("motdepasse").error, "Trop de tentatives. Réessayez dans 60 secondes.");
    EXPECT_FALSE(session.current());
    EXPECT_EQ(call("accounts.findRecovery", {{"username", "Chef"}}).error, "Trop de tentatives. Réessayez dans 60 secondes.");
    EXPECT_EQ(recover("Toliara").error, "Trop de tentatives. Réessayez dans 60 secondes.");
    // 45 of the 60 seconds have passed, so 15 are left. The 16 added further down bring the total
    // to 61, just past the end.
    now += std::chrono::seconds(45);
    EXPECT_EQ(login("motdepasse").error, "Trop de tentatives. Réessayez dans 15 secondes.");
    // Another account is not held up.
    ok("accounts.register", registration("Autre", "secretaire"));
    EXPECT_NE(ok("accounts.login", {{"username", "Autre"}, {"password", "motdepasse"}}), nullptr);

    now += std::chrono::seconds(16);
    // The first pause is over but not forgotten, as no success came in between: the next five
    // failures pause for 120 seconds, not 60.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("faux").value, nullptr);
    EXPECT_EQ(login("motdepasse").error, "Trop de tentatives. Réessayez dans 120 secondes.");
    now += std::chrono::seconds(121);
    EXPECT_NE(login("motdepasse").value, nullptr);
    // The success forgot the pauses: five more failures pause for 60 s again.
    for (int i = 0; i < 5; ++i) login("faux");
    EXPECT_EQ(login("motdepasse").error, "Trop de tentatives. Réessayez dans 60 secondes.");
}

TEST_F(AttemptLimitsTest, FiveWrongSecretAnswersPauseRecoveryAndSignIn) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(recover("Tulear").error, "La réponse secrète est incorrecte.");
    EXPECT_EQ(recover("Toliara").error, "Trop de tentatives. Réessayez dans 60 secondes.");
    EXPECT_EQ(login("motdepasse").error, "Trop de tentatives. Réessayez dans 60 secondes.");
    // Nothing was reset meanwhile: the old password still holds.
    now += std::chrono::seconds(60);
    // Exactly 60 seconds after the fifth failure the pause is over. This success also clears the
    // count left by the wrong answers.
    EXPECT_NE(login("motdepasse").value, nullptr);
    // A refusal for another reason (a short new password) is no wrong answer.
    for (int i = 0; i < 6; ++i) {
        // The new password is checked before the secret answer, so the wrong "x" is never counted.
        // Six rounds are one more than the limit: had they counted, the recovery after the loop
        // would be paused.
        EXPECT_EQ(call("accounts.resetPassword", {{"username", "Chef"}, {"answer", "x"}, {"newPassword", "court"}}).error,
                  "Le nouveau mot de passe doit contenir au moins 8 caractères.");
    }
    EXPECT_TRUE(recover("Toliara").ok);
}

const std::string kPaused60 = "Trop de tentatives. Réessayez dans 60 secondes.";

// Names nobody holds cannot succeed: they get no count, so no number of them makes the table forget
// the count of a real account.
TEST_F(AttemptLimitsTest, AFloodOfUnknownNamesForgetsNoCount) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(login("faux").value, nullptr);
    // Calls loginUser directly, without a dispatch for each name, but with the same database and
    // attempt counts as the commands.
    for (int i = 0; i < 10'001; ++i) {
        EXPECT_FALSE(loginUser(*db, session.attempts(), "inconnu-" + std::to_string(i), "faux"));
    }
    // The single row is Chef's, still holding four failures; the next wrong password is therefore
    // the fifth and starts the pause.
    EXPECT_EQ(db->selectOne("SELECT COUNT(*) AS n FROM sign_in_attempts")["n"], 1);
    EXPECT_EQ(login("faux").value, nullptr);
    EXPECT_EQ(login("motdepasse").error, kPaused60);
}

// Many wrong passwords sent at once: the checks of one account run one after another, so exactly
// five are checked and every other is refused.
TEST_F(AttemptLimitsTest, GuessesSentAtOnceGetExactlyFiveChecks) {
    // Returns the number in force before, which is put back once the guesses are done so that
    // later tests keep their speed.
    const int lowered = setHashIterations(20'000);  // long enough for the guesses to overlap
    WorkerPool readers{16};
    Dispatcher parallel{table, env, readers, [](std::function<void()> answer) { answer(); }};
    constexpr int kGuesses = 64;
    // Sized once and never grown, so the references the callbacks keep to its elements stay valid.
    std::vector<std::promise<Outcome>> answers(kGuesses);
    for (auto& answer : answers) {
        parallel.dispatch("accounts.login", {{"username", "chef"}, {"password", "faux"}},
                          [&answer](const Outcome& o) { answer.set_value(o); });
    }
    int checked = 0, refused = 0;
    for (auto& answer : answers) {
        // A checked guess is a success with a null value; a refused one carries the pause message.
        // With 64 guesses that makes 5 and 59, and an answer of another kind would leave the sums
        // short.
        const Outcome o = answer.get_future().get();
        if (o.ok && o.value.is_null()) ++checked;
        else if (o.error.starts_with("Trop de tentatives.")) ++refused;
    }
    // Runs after every answer has arrived, so no guess is still hashing when the number changes.
    setHashIterations(lowered);
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(refused, kGuesses - 5);
}

// The counts live with the data: a new run of the program over the same folder keeps the pause.
TEST_F(AttemptLimitsTest, ARestartKeepsThePause) {
    for (int i = 0; i < 5; ++i) login("faux");
    // Closes the file before it is opened again. The fixture's env was built on the old database
    // object, so the rest of the test uses its own environment and dispatcher instead of call().
    db.reset();
    db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    // A new session knows nothing of the earlier failures, so the pause can only come from the
    // database. It gets the same stopped clock, hence the full 60 seconds.
    Session restarted;
    restarted.attempts().setClock([this] { return now; });
    CommandEnv restartedEnv{*db, restarted, dialogs, http, folder.path(), [] {}};
    Dispatcher again{table, restartedEnv, workers, [](std::function<void()> answer) { answer(); }};
    std::promise<Outcome> answer;
    again.dispatch("accounts.login", {{"username", "Chef"}, {"password", "motdepasse"}},
                   [&](const Outcome& o) { answer.set_value(o); });
    EXPECT_EQ(answer.get_future().get().error, kPaused60);
    EXPECT_FALSE(restarted.current());
}

// The director's password asked at the creation of another director account is one more way to
// check it: it is counted with the sign-ins and refused while the director is paused.
TEST_F(AttemptLimitsTest, TheDirectorsApprovalIsLimitedWithTheSameCount) {
    Json approved = registration("Chef2", "directeur");
    approved["directorUsername"] = "Chef";
    approved["directorPassword"] = "faux";
    // Three failed sign-ins and two failed approvals make five, so neither way of guessing reaches
    // the limit alone.
    for (int i = 0; i < 3; ++i) login("faux");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(call("accounts.register", approved).error,
                  "La création d’un compte directeur doit être autorisée par un directeur existant.");
    }
    approved["directorPassword"] = "motdepasse";
    EXPECT_EQ(call("accounts.register", approved).error, kPaused60);
    EXPECT_EQ(login("motdepasse").error, kPaused60);
    now += std::chrono::seconds(60);
    for (int i = 0; i < 5; ++i) {
        // A different wrong password each time shows that attempts are counted, not distinct or
        // repeated values. The answers are ignored here; the check after the loop shows their
        // effect.
        approved["directorPassword"] = "faux-" + std::to_string(i);
        call("accounts.register", approved);
    }
    approved["directorPassword"] = "motdepasse";
    // This is the second pause without a success in between, so it lasts 120 seconds even though
    // approvals alone caused it.
    EXPECT_EQ(call("accounts.register", approved).error, "Trop de tentatives. Réessayez dans 120 secondes.");
    // No refused attempt may have created the account, including those made with the right
    // password during a pause.
    EXPECT_TRUE(db->select("SELECT id FROM users WHERE username = 'Chef2'").empty());
    now += std::chrono::seconds(120);
    EXPECT_TRUE(call("accounts.register", approved).ok);
}

TEST_F(AttemptLimitsTest, WrongPasswordsAndWrongAnswersCountTogether) {
    for (int i = 0; i < 5; ++i) {
        // Rounds 0, 2 and 4 send a wrong password and rounds 1 and 3 a wrong answer: three and
        // two, together the five that start a pause.
        if (i % 2 == 0) EXPECT_EQ(login("faux").value, nullptr);
        else EXPECT_EQ(recover("Tulear").error, "La réponse secrète est incorrecte.");
    }
    EXPECT_EQ(recover("Toliara").error, kPaused60);
    EXPECT_EQ(login("motdepasse").error, kPaused60);
}

// The seconds told are never fewer than are left; a clock set back does not lengthen the pause.
TEST_F(AttemptLimitsTest, ThePauseToldIsRoundedUpAndNeverLongerThanItself) {
    for (int i = 0; i < 5; ++i) login("faux");
    const auto start = now;
    const struct {
        std::chrono::milliseconds elapsed;
        const char* told;
    } cases[] = {
        {std::chrono::milliseconds(1), "60"},
        {std::chrono::milliseconds(30'500), "30"},
        {std::chrono::milliseconds(59'001), "1"},
        {-std::chrono::hours(24), "60"},
    };
    for (const auto& c : cases) {
        // Set from the start each time, so the cases do not add up. After 30.5 seconds 29.5 are
        // left, told as 30; after 59.001 the remaining 0.999 is told as 1. A clock one day back
        // would leave more than a day, but is held to 60.
        now = start + c.elapsed;
        EXPECT_EQ(login("motdepasse").error, std::string("Trop de tentatives. Réessayez dans ") + c.told + " secondes.");
    }
    // The attempts refused in the loop did not extend the pause: it still ends 60 seconds after
    // the fifth failure.
    now = start + std::chrono::seconds(60);
    EXPECT_NE(login("motdepasse").value, nullptr);
    EXPECT_EQ(db->selectOne("SELECT COUNT(*) AS n FROM sign_in_attempts")["n"], 0) << "a success forgets the count";
}

}  // namespace
}  // namespace tavelune::shell
