#include "shell/accounts/accounts.hpp"

#include <openssl/crypto.h>

#include <algorithm>

#include "shell/accounts/answer_normalization.hpp"
#include "shell/accounts/password_hash.hpp"
#include "shell/text/page_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

using storage::Json;

constexpr const char* kRowByUsername = "SELECT * FROM users WHERE username = $1 AND active = 1 LIMIT 1";

// A column's text; null or missing reads as empty.
std::string column(const Json& row, const char* key) {
    if (!row.is_object()) return {};
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool sameHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isSecretQuestion(const std::string& question) {
    return std::find(secretQuestions.begin(), secretQuestions.end(), question) != secretQuestions.end();
}

bool hasUniqueFailure(const std::exception& error) {
    return std::string_view(error.what()).find("UNIQUE") != std::string_view::npos;
}

bool passwordFits(const Json& row, std::string_view password) {
    return !row.is_null() && sameHash(saltedHash(password, column(row, "salt")), column(row, "password_hash"));
}

void requireDirectorApproval(storage::Connection& c, const std::optional<DirectorApproval>& approval) {
    const Json directors = c.select("SELECT id FROM users WHERE role = 'directeur' AND active = 1 LIMIT 1");
    if (directors.empty()) return;
    constexpr const char* refusal = "La création d’un compte directeur doit être autorisée par un directeur existant.";
    if (!approval) throw AppError(refusal);
    const Json rows = c.select("SELECT * FROM users WHERE username = $1 AND active = 1 AND role = 'directeur' LIMIT 1",
                               Json::array({trimBlanks(approval->username)}));
    if (rows.empty() || !passwordFits(rows.front(), approval->password)) throw AppError(refusal);
}

}  // namespace

SessionUser sessionUserFromRow(const Json& row) {
    Json record = row;
    const bool hasAnswer = !column(row, "secret_answer_hash").empty();
    for (const char* secret : {"password_hash", "salt", "secret_answer_hash", "secret_salt"}) record.erase(secret);
    record["has_secret_answer"] = hasAnswer;
    const bool forced = row.value("profile_completed", Json(0)) != Json(1) || (row.contains("must_change_password") &&
                                                                            row["must_change_password"] == Json(1));
    return {row.at("id").get<std::int64_t>(), column(row, "role"), std::move(record), !forced};
}

std::optional<SessionUser> loginUser(storage::Database& db, std::string_view username, std::string_view password) {
    const Json row = db.selectOne(kRowByUsername, Json::array({trimBlanks(username)}));
    if (!passwordFits(row, password)) return std::nullopt;
    return sessionUserFromRow(row);
}

bool activeDirectorExists(storage::Database& db) {
    return !db.select("SELECT id FROM users WHERE role = 'directeur' AND active = 1 LIMIT 1").empty();
}

std::optional<SessionUser> registerUser(storage::Database& db, const RegisterForm& form,
                                        const std::optional<DirectorApproval>& approval) {
    const std::string username = trimBlanks(form.username);
    if (characterCount(username) < 3) throw AppError("Le nom d’utilisateur doit contenir au moins 3 caractères.");
    if (characterCount(form.password) < 8) throw AppError("Le mot de passe doit contenir au moins 8 caractères.");
    if (form.role != kDirectorRole && form.role != kSecretaryRole) throw AppError("Type de compte invalide.");
    if (!isSecretQuestion(form.secretQuestion)) throw AppError("Choisissez une question secrète dans la liste.");
    const std::string answer = normalizeAnswer(form.secretAnswer);
    if (answer.empty()) throw AppError("La réponse secrète est obligatoire.");

    const std::string salt = newSalt();
    const std::string secretSalt = newSalt();
    const Json params = Json::array({username, username, saltedHash(form.password, salt), salt, form.secretQuestion,
                                     saltedHash(answer, secretSalt), secretSalt, form.role});
    try {
        // The check and the insert form one job, so two first directors cannot slip in side by side.
        db.transaction([&](storage::Connection& c) {
            if (form.role == kDirectorRole) requireDirectorApproval(c, approval);
            c.execute(
                "INSERT INTO users (full_name, username, password_hash, salt, secret_question, secret_answer_hash, "
                "secret_salt, role, profile_completed) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,0)",
                params);
        });
    } catch (const std::exception& error) {
        if (hasUniqueFailure(error)) throw AppError("Ce nom d’utilisateur existe déjà.");
        throw;
    }
    return loginUser(db, username, form.password);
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

void resetPasswordBySecret(storage::Database& db, std::string_view username, std::string_view answer,
                           std::string_view newPassword) {
    if (characterCount(newPassword) < 8) throw AppError("Le nouveau mot de passe doit contenir au moins 8 caractères.");
    const Json row = db.selectOne(kRowByUsername, Json::array({trimBlanks(username)}));
    if (row.is_null()) throw AppError("Compte introuvable.");
    const std::string storedAnswer = column(row, "secret_answer_hash");
    if (storedAnswer.empty() ||
        !sameHash(saltedHash(normalizeAnswer(answer), column(row, "secret_salt")), storedAnswer)) {
        throw WrongSecretAnswer("La réponse secrète est incorrecte.");
    }
    const std::string salt = newSalt();
    db.execute("UPDATE users SET password_hash=$1,salt=$2,must_change_password=0 WHERE id=$3",
               Json::array({saltedHash(newPassword, salt), salt, row.at("id")}));
}

SessionUser updateProfile(storage::Database& db, std::int64_t userId, const ProfileForm& form) {
    const Json row = db.selectOne("SELECT * FROM users WHERE id = $1", Json::array({userId}));
    if (row.is_null()) throw AppError("Compte introuvable.");

    const std::string username = trimBlanks(form.username);
    const std::string lastName = trimBlanks(form.last_name);
    const std::string firstName = trimBlanks(form.first_name);
    const std::string birthPlace = trimBlanks(form.birth_place);
    const std::string newAnswer = normalizeAnswer(form.secret_answer);
    const std::string storedQuestion = column(row, "secret_question");

    if (characterCount(username) < 3) throw AppError("Le nom d’utilisateur doit contenir au moins 3 caractères.");
    if (lastName.empty() || firstName.empty() || form.birth_date.empty() || birthPlace.empty()) {
        throw AppError("Le nom, le prénom, la date et le lieu de naissance sont obligatoires.");
    }
    if (!isSecretQuestion(form.secret_question)) throw AppError("Choisissez une question secrète dans la liste.");
    if (!storedQuestion.empty() && form.secret_question != storedQuestion && newAnswer.empty()) {
        throw AppError("Saisissez une nouvelle réponse lorsque vous changez de question secrète.");
    }

    std::string passwordHash = column(row, "password_hash");
    std::string salt = column(row, "salt");
    if (!form.new_password.empty()) {
        if (characterCount(form.new_password) < 8) {
            throw AppError("Le nouveau mot de passe doit contenir au moins 8 caractères.");
        }
        if (form.new_password != form.confirm_password) {
            throw AppError("Les deux nouveaux mots de passe ne correspondent pas.");
        }
        salt = newSalt();
        passwordHash = saltedHash(form.new_password, salt);
    }

    std::string answerHash = column(row, "secret_answer_hash");
    std::string secretSalt = column(row, "secret_salt");
    if (!newAnswer.empty()) {
        secretSalt = newSalt();
        answerHash = saltedHash(newAnswer, secretSalt);
    }
    if (answerHash.empty()) throw AppError("Saisissez une réponse secrète pour protéger la récupération du compte.");

    const std::string fullName = trimBlanks(lastName + " " + firstName);
    try {
        db.execute(
            "UPDATE users SET full_name=$1,last_name=$2,first_name=$3,birth_date=$4,birth_place=$5,address=$6,"
            "phone=$7,email=$8,username=$9,password_hash=$10,salt=$11,secret_question=$12,secret_answer_hash=$13,"
            "secret_salt=$14,profile_completed=1,must_change_password=0 WHERE id=$15",
            Json::array({fullName, lastName, firstName, form.birth_date, birthPlace, trimBlanks(form.address),
                         trimBlanks(form.phone), trimBlanks(form.email), username, passwordHash, salt,
                         trimBlanks(form.secret_question), answerHash, secretSalt, userId}));
    } catch (const std::exception& error) {
        if (hasUniqueFailure(error)) throw AppError("Ce nom d’utilisateur est déjà utilisé.");
        throw;
    }
    const Json saved = db.selectOne("SELECT * FROM users WHERE id = $1", Json::array({userId}));
    if (saved.is_null()) throw AppError("Compte introuvable.");
    return sessionUserFromRow(saved);
}

}  // namespace tavelune::shell
