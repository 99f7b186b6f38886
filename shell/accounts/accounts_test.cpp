/*
 * Runs registration, sign-in, recovery by secret answer and profile saving against a database in a
 * temporary folder, then reads the users table to check what the calls stored. A refusal is an
 * exception whose French text is compared word for word, whereas a failed sign-in is an empty
 * result. Several tests change rows by SQL between two calls, to reach states such as an inactive
 * account or a hash in the quick form. Each test has its own fixture, so accounts and attempt
 * counts do not carry over to the next one.
 */
#include "shell/accounts/accounts.hpp"

#include <gtest/gtest.h>

#include "school/test_support/test_school_database.hpp"
#include "shell/accounts/answer_normalization.hpp"
#include "shell/accounts/password_hash.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

using storage::Json;

// The two questions must differ: form() and profile() fill in the first, and the profile tests use
// the second as a change of question.
const std::string kQ1 = secretQuestions[0];
const std::string kQ2 = secretQuestions[1];

// The order of the members matters: the folder is made before the database that lies in it, and
// destroyed after it, so the database is closed first.
struct AccountsTest : ::testing::Test {
    tavelune::testing::TempDir folder;
    std::unique_ptr<storage::Database> db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    // Wrong secrets are counted per account across the calls of a test. Five in a row for one
    // account would start a pause, and the next expected message would then be the pause refusal
    // instead.
    AttemptLimits limits;

    // Password and answer are fixed, so a test can sign in with "motdepasse" or recover with
    // "Antananarivo" without setting them itself.
    RegisterForm form(std::string username, std::string role = kSecretaryRole) {
        return {std::move(username), "motdepasse", std::move(role), kQ1, "Antananarivo"};
    }
    // Gives the stored columns as they are, hashes and salts included, which the record of a
    // signed-in user leaves out.
    Json row(std::int64_t id) { return db->selectOne("SELECT * FROM users WHERE id = $1", Json::array({id})); }
    // Returns 0 when no user comes back, which is why callers compare the id with 0. EXPECT is
    // used because gtest's ASSERT macros cannot stand in a function that returns a value. A
    // refusal is not caught here and fails the calling test.
    std::int64_t create(const std::string& username, const std::string& role = kSecretaryRole,
                        const std::optional<DirectorApproval>& approval = std::nullopt) {
        auto user = registerUser(*db, limits, form(username, role), approval);
        EXPECT_TRUE(user.has_value());
        return user ? user->id : 0;
    }
    // The blanks around most values let a test check that they are trimmed on saving. The answer,
    // the new password and its confirmation are left empty, so a test sets only the ones it is
    // about.
    ProfileForm profile(const std::string& username) {
        return {username, " Rakoto ", " Jean ", "1990-04-12", " Toamasina ", " Lot II ", " 034 ", " j@x.mg ",
                kQ1, "", "", ""};
    }
};

// Turns a thrown message into a value that can be compared. When nothing is thrown, the fallback
// text matches none of the expected messages, so a missing refusal shows up as an ordinary
// mismatch.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no refusal)";
}

TEST_F(AccountsTest, ACreatedAccountSignsInWithoutItsSecretsAndWithOtherCapitals) {
    auto form1 = form("  Rasoa  ", kDirectorRole);
    // These blanks belong to the password: unlike the name, it is stored and compared untrimmed.
    form1.password = " pass word ";
    const auto created = registerUser(*db, limits, form1);
    ASSERT_TRUE(created);
    const Json stored = row(created->id);
    EXPECT_EQ(stored["username"], "Rasoa");
    EXPECT_EQ(stored["full_name"], "Rasoa");
    EXPECT_EQ(stored["profile_completed"], 0);
    EXPECT_EQ(stored["must_change_password"], 0);
    EXPECT_EQ(stored["active"], 1);
    // Both secrets in the slow form, never the plain digest of salt, ":" and the secret.
    const std::string passwordHash = stored["password_hash"].get<std::string>();
    const std::string answerHash = stored["secret_answer_hash"].get<std::string>();
    EXPECT_TRUE(passwordHash.starts_with("pbkdf2-sha256$")) << passwordHash;
    EXPECT_TRUE(answerHash.starts_with("pbkdf2-sha256$")) << answerHash;
    EXPECT_NE(passwordHash, saltedHash(" pass word ", stored["salt"].get<std::string>()));
    EXPECT_NE(answerHash, saltedHash("antananarivo", stored["secret_salt"].get<std::string>()));
    EXPECT_TRUE(secretMatches(" pass word ", passwordHash, ""));
    // The form gave "Antananarivo"; the hash is of its normalized form, so the lower-case text is
    // the one that matches.
    EXPECT_TRUE(secretMatches("antananarivo", answerHash, ""));
    EXPECT_NE(stored["salt"], stored["secret_salt"]);

    // The name is trimmed of its blank and its tab, then matched whatever the case of its letters,
    // while the password must keep both of its blanks.
    const auto user = loginUser(*db, limits, " RASOA\t", " pass word ");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, created->id);
    EXPECT_EQ(user->role, "directeur");
    for (const char* secret : {"password_hash", "salt", "secret_answer_hash", "secret_salt"}) {
        EXPECT_FALSE(user->record.contains(secret)) << secret;
    }
    // The session learns only whether an answer exists, not its hash.
    EXPECT_EQ(user->record["has_secret_answer"], true);
    EXPECT_EQ(user->record["username"], "Rasoa");

    // The password is compared exactly as typed.
    EXPECT_FALSE(loginUser(*db, limits, "Rasoa", "pass word"));
    EXPECT_FALSE(loginUser(*db, limits, "Rasoa", " pass word  "));
    EXPECT_FALSE(loginUser(*db, limits, "Nobody", " pass word "));
}

// Each case breaks one rule and also leaves later fields wrong where it can, so the message tells
// which check came first. In the first, the name has 2 characters once trimmed, and the password,
// role, question and answer are wrong too, yet only the name is reported.
TEST_F(AccountsTest, CreationRefusesInTheOrderOfItsChecks) {
    struct Case {
        RegisterForm form;
        const char* message;
    } cases[] = {
        {{" ab ", "court", "chef", "?", ""}, "Le nom d’utilisateur doit contenir au moins 3 caractères."},
        {{"abc", "1234567", "chef", "?", ""}, "Le mot de passe doit contenir au moins 8 caractères."},
        {{"abc", "12345678", "Directeur", "?", ""}, "Type de compte invalide."},
        {{"abc", "12345678", "secretaire", kQ1 + " ", ""}, "Choisissez une question secrète dans la liste."},
        {{"abc", "12345678", "secretaire", kQ2, " \xCC\x81\xC2\xA0"}, "La réponse secrète est obligatoire."},
    };
    // The passwords sit on both sides of the limit: 7 characters are refused, 8 pass. Role and
    // question must match exactly, so "Directeur" and a question with a trailing blank fail. The
    // last answer is a combining accent and two blanks, which normalize to nothing.
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { registerUser(*db, limits, c.form); }), c.message);
    // None of the refusals may leave a row behind.
    EXPECT_TRUE(db->select("SELECT id FROM users").empty());

    create("Fanja");
    // The name is trimmed before it is compared, so blanks cannot be used to register a second "
    // FANJA ".
    EXPECT_EQ(refusal([&] { registerUser(*db, limits, form(" FANJA ")); }), "Ce nom d’utilisateur existe déjà.");
    EXPECT_EQ(refusal([&] { registerUser(*db, limits, form("fanja")); }), "Ce nom d’utilisateur existe déjà.");
}

// In "éLODIE" the letters L to E fold but é stays, so it finds "élodie" and not "Élodie". A plain
// E matches neither of them.
TEST_F(AccountsTest, UserNamesIgnoreTheCaseOfAToZOnly) {
    const auto upper = create("Élodie");
    const auto lower = create("élodie");  // É and é are different letters for the name
    EXPECT_NE(upper, lower);
    EXPECT_EQ(loginUser(*db, limits, "éLODIE", "motdepasse")->id, lower);
    EXPECT_EQ(loginUser(*db, limits, "ÉLODIE", "motdepasse")->id, upper);
    EXPECT_FALSE(loginUser(*db, limits, "ELODIE", "motdepasse"));
}

TEST_F(AccountsTest, AnInactiveAccountCanNeitherSignInNorRecover) {
    const auto id = create("Hery");
    // The password and the answer given below are both right, so the inactive state alone causes
    // the refusals.
    db->execute("UPDATE users SET active = 0 WHERE id = $1", Json::array({id}));
    EXPECT_FALSE(loginUser(*db, limits, "Hery", "motdepasse"));
    EXPECT_EQ(refusal([&] { findRecoveryAccount(*db, "Hery"); }), "Aucun compte actif ne correspond à ce nom d’utilisateur.");
    // The message is the one an unknown name gets, so it does not tell that the account exists.
    EXPECT_EQ(refusal([&] { resetPasswordBySecret(*db, limits, "Hery", "Antananarivo", "nouveau-mdp"); }), "Compte introuvable.");
}

TEST_F(AccountsTest, RecoveryAcceptsTheAnswerWithOtherCapitalsAccentsAndBlanks) {
    auto f = form("Voahangy");
    f.secretAnswer = "Ambatolampy Tsimahafotsy";
    const auto id = registerUser(*db, limits, f)->id;
    // Sets the flag so that the end of the test can show that a reset clears it.
    db->execute("UPDATE users SET must_change_password = 1 WHERE id = $1", Json::array({id}));

    // The name is looked up trimmed and in any case, but comes back in its stored spelling.
    const RecoveryAccount account = findRecoveryAccount(*db, " VOAHANGY ");
    EXPECT_EQ(account.id, id);
    EXPECT_EQ(account.username, "Voahangy");
    EXPECT_EQ(account.secret_question, kQ1);

    // Both the answer and the new password are wrong here. The length is reported, so it is
    // checked before the answer.
    EXPECT_EQ(refusal([&] { resetPasswordBySecret(*db, limits, "Voahangy", "faux", "court"); }),
              "Le nouveau mot de passe doit contenir au moins 8 caractères.");
    EXPECT_EQ(refusal([&] { resetPasswordBySecret(*db, limits, "Personne", "faux", "nouveau-mdp"); }), "Compte introuvable.");
    // One different final letter is enough to refuse: normalization forgives capitals, accents and
    // blanks, not spelling.
    EXPECT_EQ(refusal([&] { resetPasswordBySecret(*db, limits, "Voahangy", "Ambatolampy Tsimahafotsi", "nouveau-mdp"); }),
              "La réponse secrète est incorrecte.");

    // À becomes "a" and the no-break space disappears, so this and the registered answer both
    // normalize to "ambatolampytsimahafotsy".
    resetPasswordBySecret(*db, limits, "voahangy", "  ÀMBATOLAMPY\xC2\xA0tsimahafotsy ", "nouveau-mdp");
    EXPECT_FALSE(loginUser(*db, limits, "Voahangy", "motdepasse"));
    EXPECT_TRUE(loginUser(*db, limits, "Voahangy", "nouveau-mdp"));
    EXPECT_EQ(row(id)["must_change_password"], 0);
}

TEST_F(AccountsTest, AnOldAccountWithoutQuestionMustCompleteItsProfileFirst) {
    // The row leaves out the question and answer columns, and its password hash is in the quick
    // form with the salt "aa".
    db->execute("INSERT INTO users (full_name, username, password_hash, salt, role) VALUES ('Ancien', 'ancien', $1, 'aa', 'secretaire')",
                Json::array({saltedHash("ancienmdp", "aa")}));
    EXPECT_EQ(refusal([&] { findRecoveryAccount(*db, "ancien"); }),
              "Ce compte ancien n’a pas encore de question secrète. Connectez-vous puis complétez le profil.");
    // An account without a stored answer must not be opened by giving an empty one.
    EXPECT_EQ(refusal([&] { resetPasswordBySecret(*db, limits, "ancien", "", "nouveau-mdp"); }), "La réponse secrète est incorrecte.");
    const auto user = loginUser(*db, limits, "ancien", "ancienmdp");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->record["has_secret_answer"], false);

    auto p = profile("ancien");
    p.secret_answer = " \t\xC2\xA0";  // blanks only count as no answer
    // Choosing a question is not enough while no answer is stored, otherwise the account would
    // still have nothing to recover with.
    EXPECT_EQ(refusal([&] { updateProfile(*db, user->id, p); }),
              "Saisissez une réponse secrète pour protéger la récupération du compte.");
    p.secret_answer = "Mahajanga";
    const SessionUser saved = updateProfile(*db, user->id, p);
    EXPECT_EQ(saved.record["has_secret_answer"], true);
    EXPECT_EQ(findRecoveryAccount(*db, "ancien").secret_question, kQ1);
}

// Accounts and backups of older versions hold the quick form: it still verifies, and the secret
// proven right is stored again in the slow form.
TEST_F(AccountsTest, SecretsOfTheOlderFormVerifyAndAreStoredAgainInTheSlowForm) {
    db->execute(
        "INSERT INTO users (full_name, username, password_hash, salt, secret_question, secret_answer_hash, secret_salt, "
        "role, profile_completed) VALUES ('Ancien', 'ancien', $1, 'aa', $2, $3, 'bb', 'directeur', 1)",
        Json::array({saltedHash("ancienmdp", "aa"), kQ1, saltedHash("toliara", "bb")}));
    const auto hashes = [&] { return db->selectOne("SELECT password_hash, secret_answer_hash FROM users"); };

    // The wrong password comes first, to show that the stored hash is replaced only after a
    // successful check.
    EXPECT_FALSE(loginUser(*db, limits, "ancien", "autre-mdp"));
    EXPECT_EQ(hashes()["password_hash"], saltedHash("ancienmdp", "aa")) << "a wrong password changes nothing";
    ASSERT_TRUE(loginUser(*db, limits, "ancien", "ancienmdp"));
    const std::string renewed = hashes()["password_hash"];
    EXPECT_TRUE(renewed.starts_with("pbkdf2-sha256$")) << renewed;
    EXPECT_EQ(hashes()["secret_answer_hash"], saltedHash("toliara", "bb")) << "a sign-in does not prove the answer";
    ASSERT_TRUE(loginUser(*db, limits, "ancien", "ancienmdp"));
    // An equal hash shows that the second sign-in did not store the password again.
    EXPECT_EQ(hashes()["password_hash"], renewed) << "a slow hash is kept";

    // The director's approval of a new director proves the password too.
    db->execute("UPDATE users SET password_hash = $1, salt = 'aa'", Json::array({saltedHash("ancienmdp", "aa")}));
    EXPECT_NE(create("Nouveau", kDirectorRole, DirectorApproval{"ancien", "ancienmdp"}), 0);
    EXPECT_TRUE(hashes()["password_hash"].get<std::string>().starts_with("pbkdf2-sha256$"));

    // The reset proves the old answer and sets a new password, so both columns end up in the slow
    // form.
    resetPasswordBySecret(*db, limits, "ancien", "Toliara", "nouveau-mdp");
    const Json after = hashes();
    EXPECT_TRUE(after["secret_answer_hash"].get<std::string>().starts_with("pbkdf2-sha256$")) << after;
    EXPECT_TRUE(after["password_hash"].get<std::string>().starts_with("pbkdf2-sha256$")) << after;
    EXPECT_TRUE(loginUser(*db, limits, "ancien", "nouveau-mdp"));
    EXPECT_EQ(findRecoveryAccount(*db, "ancien").secret_question, kQ1);
    // Checks the answer once more, this time against its renewed hash, to show that renewing it
    // did not lose the normalization.
    resetPasswordBySecret(*db, limits, "ancien", " TOLIARA ", "troisieme-mdp");
    EXPECT_TRUE(loginUser(*db, limits, "ancien", "troisieme-mdp"));
}

// Each case starts from a profile that would be accepted and spoils it. The first also empties the
// last name and the second also breaks the question, so the expected messages fix the order: name,
// personal details, question, answer, new password, confirmation.
TEST_F(AccountsTest, ProfileRefusesInTheOrderOfItsChecks) {
    const auto id = create("Mamy");
    const auto base = profile("Mamy");
    struct Case {
        std::function<void(ProfileForm&)> change;
        const char* message;
    } cases[] = {
        {[](ProfileForm& p) { p.username = " ab "; p.last_name = ""; }, "Le nom d’utilisateur doit contenir au moins 3 caractères."},
        {[](ProfileForm& p) { p.last_name = "  "; p.secret_question = "?"; }, "Le nom, le prénom, la date et le lieu de naissance sont obligatoires."},
        {[](ProfileForm& p) { p.first_name = ""; }, "Le nom, le prénom, la date et le lieu de naissance sont obligatoires."},
        {[](ProfileForm& p) { p.birth_date = ""; }, "Le nom, le prénom, la date et le lieu de naissance sont obligatoires."},
        {[](ProfileForm& p) { p.birth_place = "\xC2\xA0"; }, "Le nom, le prénom, la date et le lieu de naissance sont obligatoires."},
        {[](ProfileForm& p) { p.secret_question = "?"; p.new_password = "x"; }, "Choisissez une question secrète dans la liste."},
        {[](ProfileForm& p) { p.secret_question = kQ2; p.secret_answer = "  "; p.new_password = "x"; },
         "Saisissez une nouvelle réponse lorsque vous changez de question secrète."},
        {[](ProfileForm& p) { p.new_password = "1234567"; p.confirm_password = "1234567"; },
         "Le nouveau mot de passe doit contenir au moins 8 caractères."},
        {[](ProfileForm& p) { p.new_password = "nouveau-mdp"; }, "Les deux nouveaux mots de passe ne correspondent pas."},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one case's change does not leak into the next.
        ProfileForm p = base;
        c.change(p);
        EXPECT_EQ(refusal([&] { updateProfile(*db, id, p); }), c.message);
    }
    // No refused save may mark the profile as completed.
    EXPECT_EQ(row(id)["profile_completed"], 0);
    EXPECT_EQ(refusal([&] { updateProfile(*db, 999, base); }), "Compte introuvable.");

    create("Tojo");
    // The name is held by another account, again compared trimmed and in any case. A profile that
    // keeps its own name is accepted, as the other tests show.
    EXPECT_EQ(refusal([&] { updateProfile(*db, id, profile(" TOJO ")); }), "Ce nom d’utilisateur est déjà utilisé.");
}

TEST_F(AccountsTest, ASavedProfileKeepsWhatIsLeftEmptyAndCompletesTheAccount) {
    const auto id = create("Mamy");
    db->execute("UPDATE users SET must_change_password = 1 WHERE id = $1", Json::array({id}));
    // Taken before the save, so that the secrets can be compared afterwards with what was stored.
    const Json before = row(id);

    auto p = profile(" Mamy2 ");
    p.confirm_password = "ignorée";  // confirmation alone keeps the password
    const SessionUser saved = updateProfile(*db, id, p);
    const Json after = row(id);
    // The full name is built from the trimmed last name followed by the trimmed first name.
    EXPECT_EQ(after["full_name"], "Rakoto Jean");
    EXPECT_EQ(after["last_name"], "Rakoto");
    EXPECT_EQ(after["birth_place"], "Toamasina");
    EXPECT_EQ(after["address"], "Lot II");
    EXPECT_EQ(after["phone"], "034");
    EXPECT_EQ(after["email"], "j@x.mg");
    EXPECT_EQ(after["username"], "Mamy2");
    EXPECT_EQ(after["role"], "secretaire");
    EXPECT_EQ(after["profile_completed"], 1);
    // Completing the profile clears this flag even though no new password was given.
    EXPECT_EQ(after["must_change_password"], 0);
    for (const char* kept : {"password_hash", "salt", "secret_answer_hash", "secret_salt"}) EXPECT_EQ(after[kept], before[kept]) << kept;
    EXPECT_EQ(saved.record["full_name"], "Rakoto Jean");
    EXPECT_FALSE(saved.record.contains("password_hash"));

    // A new password and a new question with its answer.
    p.new_password = p.confirm_password = " nouveau mdp ";
    // A changed question needs its own answer in the same save, because the stored one answers the
    // old question.
    p.secret_question = kQ2;
    p.secret_answer = "Mahajanga";
    updateProfile(*db, id, p);
    EXPECT_FALSE(loginUser(*db, limits, "Mamy2", "motdepasse"));
    EXPECT_TRUE(loginUser(*db, limits, "mamy2", " nouveau mdp "));
    // Recovers with the new answer, which shows that it replaced "Antananarivo".
    resetPasswordBySecret(*db, limits, "Mamy2", "MAHAJANGA", "troisieme-mdp");
    EXPECT_TRUE(loginUser(*db, limits, "Mamy2", "troisieme-mdp"));

    // A save never changes the role.
    db->execute("UPDATE users SET role = 'directeur' WHERE id = $1", Json::array({id}));
    p.new_password = p.confirm_password = "";
    // An empty answer is accepted now, because the second question is already the stored one and
    // so does not count as a change.
    p.secret_answer = "";
    updateProfile(*db, id, p);
    EXPECT_EQ(row(id)["role"], "directeur");
}

// Follows one database from no director to several and back to none, so the steps depend on their
// order.
TEST_F(AccountsTest, OnceADirectorExistsOnlyADirectorMayAllowAnother) {
    constexpr const char* refused = "La création d’un compte directeur doit être autorisée par un directeur existant.";
    EXPECT_FALSE(activeDirectorExists(*db));
    create("Secretaire1");  // secretaries never need an approval
    EXPECT_FALSE(activeDirectorExists(*db));
    const auto first = create("Chef", kDirectorRole);  // the first director: as anyone may
    EXPECT_TRUE(activeDirectorExists(*db));

    // The four ways an approval can fail: none given, a wrong password, the right password of a
    // secretary, and an unknown name. All get the same message, which does not tell which part was
    // wrong.
    const std::optional<DirectorApproval> wrong[] = {
        std::nullopt,
        DirectorApproval{"Chef", "mauvais-mdp"},
        DirectorApproval{"Secretaire1", "motdepasse"},  // not a director
        DirectorApproval{"Inconnu", "motdepasse"},
    };
    for (const auto& approval : wrong) {
        EXPECT_EQ(refusal([&] { registerUser(*db, limits, form("Chef2", kDirectorRole), approval); }), refused);
    }
    // A secretary is still created without approval once a director exists.
    create("Secretaire2");
    EXPECT_NE(create("Chef2", kDirectorRole, DirectorApproval{" CHEF ", "motdepasse"}), 0);

    // An inactive director allows nothing; with no active director left, creation is open again.
    db->execute("UPDATE users SET active = 0 WHERE role = 'directeur' AND id <> $1", Json::array({first}));
    // The first director is still active, so approval is required, and Chef2 can no longer give it
    // even with the right password.
    EXPECT_EQ(refusal([&] { registerUser(*db, limits, form("Chef3", kDirectorRole), DirectorApproval{"Chef2", "motdepasse"}); }), refused);
    db->execute("UPDATE users SET active = 0 WHERE role = 'directeur'");
    EXPECT_FALSE(activeDirectorExists(*db));
    EXPECT_NE(create("Chef3", kDirectorRole), 0);
}

}  // namespace
}  // namespace tavelune::shell
