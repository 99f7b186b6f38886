/*
 * Accounts are created, signed in, recovered and edited here against the users table, and the
 * caller gets back session records stripped of hashes and salts. Checks on a password or secret
 * answer follow one pattern: open a turn on the attempt limits, read the row, require that the
 * account is allowed, compare, then report failed or succeeded. Slow hashing is done after that
 * turn's block has closed and before a transaction opens. Conditions that could change during the
 * hashing are tested again inside the write. Refusals meant for the user are thrown as AppError,
 * while a failed login is an empty result.
 */
#include "shell/accounts/accounts.hpp"

#include <algorithm>

#include "shell/accounts/answer_normalization.hpp"
#include "shell/accounts/password_hash.hpp"
#include "shell/text/page_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

using storage::Json;

// A deactivated account gives no row, so callers treat it just like an unknown username. The row
// carries hashes and salts and must pass through sessionUserFromRow before it leaves this code.
constexpr const char* kRowByUsername = "SELECT * FROM users WHERE username = $1 AND active = 1 LIMIT 1";

// A column's text; null or missing reads as empty.
std::string column(const Json& row, const char* key) {
    if (!row.is_object()) return {};
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The match is exact, blanks and punctuation included. Rewording an entry of the list makes the
// stored old wording differ from every choice, so updateProfile would then demand a new answer
// from those accounts.
bool isSecretQuestion(const std::string& question) {
    return std::find(secretQuestions.begin(), secretQuestions.end(), question) != secretQuestions.end();
}

// The test reads the error's text, so it depends on the storage layer keeping the word UNIQUE in
// upper case. Callers report any such failure as a username already taken.
bool hasUniqueFailure(const std::exception& error) {
    return std::string_view(error.what()).find("UNIQUE") != std::string_view::npos;
}

bool passwordFits(const Json& row, std::string_view password) {
    return !row.is_null() && secretMatches(password, column(row, "password_hash"), column(row, "salt"));
}

// A password just proven right, stored again in today's form when its hash is of an older one (unless
// it was changed meanwhile).
void renewPasswordHash(storage::Database& db, const Json& row, std::string_view password) {
    if (!needsNewHash(column(row, "password_hash"))) return;
    const StoredSecret renewed = hashSecret(password);
    // Hash and salt are replaced in one statement because a hash can only be verified with the
    // salt it was made with. If the stored hash is no longer the one that was just checked, the
    // WHERE matches no row and the newer password stays.
    db.execute("UPDATE users SET password_hash=$1,salt=$2 WHERE id=$3 AND password_hash=$4",
               Json::array({renewed.hash, renewed.salt, row.at("id"), column(row, "password_hash")}));
}

constexpr const char* kApprovalRefusal = "La création d’un compte directeur doit être autorisée par un directeur existant.";

// The director whose password approves a new director account, checked as one of that director's
// attempts; answers the director's id.
std::int64_t approvingDirector(storage::Database& db, AttemptLimits& limits,
                               const std::optional<DirectorApproval>& approval) {
    if (!approval) throw AppError(kApprovalRefusal);
    Json row;
    {
        // The turn lives only in this block, so it is over before the renewal below starts its
        // slow hash and its write.
        AttemptLimits::Turn turn = limits.begin(db, approval->username);
        row = db.selectOne("SELECT * FROM users WHERE username = $1 AND active = 1 AND role = 'directeur' LIMIT 1",
                           Json::array({trimBlanks(approval->username)}));
        // The query also filters on the role, so a secretary's valid password cannot approve
        // anything. Missing approval, unknown director and wrong password share one message, which
        // does not tell which of them occurred.
        if (row.is_null()) throw AppError(kApprovalRefusal);
        turn.requireAllowed();
        if (!passwordFits(row, approval->password)) {
            turn.failed();
            throw AppError(kApprovalRefusal);
        }
        turn.succeeded();
    }
    renewPasswordHash(db, row, approval->password);
    return row.at("id").get<std::int64_t>();
}

}  // namespace

// The row must hold an integer id, or at() or get() throws. The presence of an answer is reduced
// to a boolean before the hash itself is erased from the copy.
SessionUser sessionUserFromRow(const Json& row) {
    Json record = row;
    const bool hasAnswer = !column(row, "secret_answer_hash").empty();
    for (const char* secret : {"password_hash", "salt", "secret_answer_hash", "secret_salt"}) record.erase(secret);
    record["has_secret_answer"] = hasAnswer;
    // A missing profile_completed counts as 0, while a missing must_change_password counts as not
    // required. For example, 1 and 0 give forced = false and a final field of true; 0 and 0, or 1
    // and 1, give false.
    const bool forced = row.value("profile_completed", Json(0)) != Json(1) || (row.contains("must_change_password") &&
                                                                            row["must_change_password"] == Json(1));
    return {row.at("id").get<std::int64_t>(), column(row, "role"), std::move(record), !forced};
}

std::optional<SessionUser> loginUser(storage::Database& db, AttemptLimits& limits, std::string_view username,
                                     std::string_view password) {
    Json row;
    {
        AttemptLimits::Turn turn = limits.begin(db, username);
        row = db.selectOne(kRowByUsername, Json::array({trimBlanks(username)}));
        // An unknown name leaves here with neither failed() nor succeeded() reported on the turn.
        if (row.is_null()) return std::nullopt;
        // This stands before the comparison so that a paused account gets no verdict on the
        // password, even a right one.
        turn.requireAllowed();
        if (!passwordFits(row, password)) {
            turn.failed();
            return std::nullopt;
        }
        turn.succeeded();
    }
    renewPasswordHash(db, row, password);
    return sessionUserFromRow(row);
}

bool activeDirectorExists(storage::Database& db) {
    return !db.select("SELECT id FROM users WHERE role = 'directeur' AND active = 1 LIMIT 1").empty();
}

std::optional<SessionUser> registerUser(storage::Database& db, AttemptLimits& limits, const RegisterForm& form,
                                        const std::optional<DirectorApproval>& approval) {
    // The form is validated completely before any approval is looked at, so a typing mistake in it
    // never costs the approving director an attempt.
    const std::string username = trimBlanks(form.username);
    if (characterCount(username) < 3) throw AppError("Le nom d’utilisateur doit contenir au moins 3 caractères.");
    if (characterCount(form.password) < 8) throw AppError("Le mot de passe doit contenir au moins 8 caractères.");
    if (form.role != kDirectorRole && form.role != kSecretaryRole) throw AppError("Type de compte invalide.");
    if (!isSecretQuestion(form.secretQuestion)) throw AppError("Choisissez une question secrète dans la liste.");
    // The answer is hashed in its normalized form. resetPasswordBySecret and updateProfile
    // normalize the same way, and a change in one place alone would make stored answers stop
    // matching.
    const std::string answer = normalizeAnswer(form.secretAnswer);
    if (answer.empty()) throw AppError("La réponse secrète est obligatoire.");

    std::optional<std::int64_t> approvedBy;
    // With no active director yet, approvedBy stays empty and the first director account needs no
    // approval.
    if (form.role == kDirectorRole && activeDirectorExists(db)) approvedBy = approvingDirector(db, limits, approval);

    const StoredSecret password = hashSecret(form.password);
    const StoredSecret secret = hashSecret(answer);
    // The username is passed twice: $1 fills full_name until updateProfile writes the real name,
    // and $2 is the username itself.
    const Json params = Json::array({username, username, password.hash, password.salt, form.secretQuestion,
                                     secret.hash, secret.salt, form.role});
    try {
        // Checked again with the insert, as one job: two first directors cannot slip in side by side,
        // and the approving director is still one.
        db.transaction([&](storage::Connection& c) {
            // Suppose two requests both saw no director earlier. The first inserts its row; the
            // second now finds one director while its approvedBy is empty, and is refused. An
            // approver deactivated in the meantime is likewise missing from the list, which
            // refuses the request if other directors remain.
            if (form.role == kDirectorRole) {
                const Json directors = c.select("SELECT id FROM users WHERE role = 'directeur' AND active = 1");
                const bool approved = approvedBy && std::any_of(directors.begin(), directors.end(), [&](const Json& d) {
                                          return d.at("id") == Json(*approvedBy);
                                      });
                if (!directors.empty() && !approved) throw AppError(kApprovalRefusal);
            }
            c.execute(
                "INSERT INTO users (full_name, username, password_hash, salt, secret_question, secret_answer_hash, "
                "secret_salt, role, profile_completed) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,0)",
                params);
        });
    } catch (const std::exception& error) {
        if (hasUniqueFailure(error)) throw AppError("Ce nom d’utilisateur existe déjà.");
        // The bare throw keeps the original type, so the approval refusal raised inside the
        // transaction still reaches the caller as an AppError.
        throw;
    }
    // The password was hashed a moment ago: reading the row back is enough.
    const Json row = db.selectOne(kRowByUsername, Json::array({username}));
    // The insert does not set active, and the query above returns only rows where it is 1, so an
    // account that is not active gives an empty result although it was created.
    if (row.is_null()) return std::nullopt;
    return sessionUserFromRow(row);
}

RecoveryAccount findRecoveryAccount(storage::Database& db, std::string_view username) {
    const Json row = db.selectOne("SELECT id, username, secret_question FROM users WHERE username=$1 AND active=1 LIMIT 1",
                                  Json::array({trimBlanks(username)}));
    if (row.is_null()) throw AppError("Aucun compte actif ne correspond à ce nom d’utilisateur.");
    const std::string question = column(row, "secret_question");
    if (question.empty()) {
        throw AppError("Ce compte ancien n’a pas encore de question secrète. Connectez-vous puis complétez le profil.");
    }
    return {row.at("id").get<std::int64_t>(), column(row, "username"), question};
}

void resetPasswordBySecret(storage::Database& db, AttemptLimits& limits, std::string_view username,
                           std::string_view answer, std::string_view newPassword) {
    // Checked before the turn opens, so a new password that is too short does not use up an
    // attempt at the secret answer.
    if (characterCount(newPassword) < 8) throw AppError("Le nouveau mot de passe doit contenir au moins 8 caractères.");
    const std::string normalized = normalizeAnswer(answer);
    Json row;
    {
        AttemptLimits::Turn turn = limits.begin(db, username);
        row = db.selectOne(kRowByUsername, Json::array({trimBlanks(username)}));
        if (row.is_null()) throw AppError("Compte introuvable.");
        turn.requireAllowed();
        if (!secretMatches(normalized, column(row, "secret_answer_hash"), column(row, "secret_salt"))) {
            turn.failed();
            throw WrongSecretAnswer("La réponse secrète est incorrecte.");
        }
        turn.succeeded();
    }
    const StoredSecret password = hashSecret(newPassword);
    const std::string storedAnswer = column(row, "secret_answer_hash");
    std::optional<StoredSecret> renewedAnswer;
    if (needsNewHash(storedAnswer)) renewedAnswer = hashSecret(normalized);
    // Both updates succeed or fail together. The second one matches only while the answer just
    // proven is still stored, so an answer changed meanwhile through the profile is not
    // overwritten by the old one.
    db.transaction([&](storage::Connection& c) {
        c.execute("UPDATE users SET password_hash=$1,salt=$2,must_change_password=0 WHERE id=$3",
                  Json::array({password.hash, password.salt, row.at("id")}));
        if (renewedAnswer) {
            c.execute("UPDATE users SET secret_answer_hash=$1,secret_salt=$2 WHERE id=$3 AND secret_answer_hash=$4",
                      Json::array({renewedAnswer->hash, renewedAnswer->salt, row.at("id"), storedAnswer}));
        }
    });
}

SessionUser updateProfile(storage::Database& db, std::int64_t userId, const ProfileForm& form) {
    // The slow hashes come first, outside the write, whenever the form asks for them; the checks
    // below then run in their order inside one job.
    const std::string newAnswer = normalizeAnswer(form.secret_answer);
    std::optional<StoredSecret> newPassword;
    // This condition must stay equivalent to the checks inside the transaction, which dereference
    // newPassword once they pass. A confirmed eight-character password is hashed here; a
    // seven-character one is skipped, and the length check below refuses it.
    if (!form.new_password.empty() && characterCount(form.new_password) >= 8 &&
        form.new_password == form.confirm_password) {
        newPassword = hashSecret(form.new_password);
    }
    std::optional<StoredSecret> newSecret;
    if (!newAnswer.empty()) newSecret = hashSecret(newAnswer);

    return db.transaction([&](storage::Connection&) {
        const Json row = db.selectOne("SELECT * FROM users WHERE id = $1", Json::array({userId}));
        if (row.is_null()) throw AppError("Compte introuvable.");

        const std::string username = trimBlanks(form.username);
        const std::string lastName = trimBlanks(form.last_name);
        const std::string firstName = trimBlanks(form.first_name);
        const std::string birthPlace = trimBlanks(form.birth_place);
        const std::string storedQuestion = column(row, "secret_question");

        if (characterCount(username) < 3) throw AppError("Le nom d’utilisateur doit contenir au moins 3 caractères.");
        if (lastName.empty() || firstName.empty() || form.birth_date.empty() || birthPlace.empty()) {
            throw AppError("Le nom, le prénom, la date et le lieu de naissance sont obligatoires.");
        }
        if (!isSecretQuestion(form.secret_question)) throw AppError("Choisissez une question secrète dans la liste.");
        // The stored answer belongs to the stored question, so a new question cannot inherit it.
        // An account without a stored question passes here, and the check on answerHash further
        // down catches a missing answer.
        if (!storedQuestion.empty() && form.secret_question != storedQuestion && newAnswer.empty()) {
            throw AppError("Saisissez une nouvelle réponse lorsque vous changez de question secrète.");
        }

        // The UPDATE below writes every credential column each time, so the values start from the
        // stored ones; otherwise saving with an empty password field would wipe the password.
        std::string passwordHash = column(row, "password_hash");
        std::string salt = column(row, "salt");
        if (!form.new_password.empty()) {
            if (characterCount(form.new_password) < 8) {
                throw AppError("Le nouveau mot de passe doit contenir au moins 8 caractères.");
            }
            if (form.new_password != form.confirm_password) {
                throw AppError("Les deux nouveaux mots de passe ne correspondent pas.");
            }
            passwordHash = newPassword->hash;
            salt = newPassword->salt;
        }

        std::string answerHash = column(row, "secret_answer_hash");
        std::string secretSalt = column(row, "secret_salt");
        if (newSecret) {
            answerHash = newSecret->hash;
            secretSalt = newSecret->salt;
        }
        // Reached with an empty hash only when nothing is stored and the form gave no answer, so a
        // completed profile has an answer to recover with.
        if (answerHash.empty()) throw AppError("Saisissez une réponse secrète pour protéger la récupération du compte.");

        const std::string fullName = trimBlanks(lastName + " " + firstName);
        try {
            // Sets the two flags that sessionUserFromRow reads, so the session returned below is
            // no longer forced.
            db.execute(
                "UPDATE users SET full_name=$1,last_name=$2,first_name=$3,birth_date=$4,birth_place=$5,address=$6,"
                "phone=$7,email=$8,username=$9,password_hash=$10,salt=$11,secret_question=$12,secret_answer_hash=$13,"
                "secret_salt=$14,profile_completed=1,must_change_password=0 WHERE id=$15",
                Json::array({fullName, lastName, firstName, form.birth_date, birthPlace, trimBlanks(form.address),
                             trimBlanks(form.phone), trimBlanks(form.email), username, passwordHash, salt,
                             trimBlanks(form.secret_question), answerHash, secretSalt, userId}));
        } catch (const std::exception& error) {
            // Saving with one's own unchanged username does not end up here, since a row does not
            // conflict with itself.
            if (hasUniqueFailure(error)) throw AppError("Ce nom d’utilisateur est déjà utilisé.");
            throw;
        }
        const Json saved = db.selectOne("SELECT * FROM users WHERE id = $1", Json::array({userId}));
        if (saved.is_null()) throw AppError("Compte introuvable.");
        return sessionUserFromRow(saved);
    });
}

}  // namespace tavelune::shell
