#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/accounts/attempt_limits.hpp"
#include "shell/session.hpp"
#include "storage/database.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {

inline constexpr const char* kDirectorRole = "directeur";
inline constexpr const char* kSecretaryRole = "secretaire";

// The recovery questions, in the order the forms offer them; the first is every choice's default.
inline const std::array<std::string, 5> secretQuestions = {
    "Iza no anaran'ny sekoly nianaranao taloha ?",
    "Taiza ianao no teraka ?",
    "Inona no biby tianao indrindra ?",
    "Inona no laoka tianao indrindra ?",
    "Daty sy toerana nahaterahanao ?",
};

struct RegisterForm {
    std::string username;
    std::string password;
    std::string role;
    std::string secretQuestion;
    std::string secretAnswer;
};

// Who allows a new director account once one exists: an active director and that director's password.
struct DirectorApproval {
    std::string username;
    std::string password;
};

struct ProfileForm {
    std::string username, last_name, first_name, birth_date, birth_place, address, phone, email;
    std::string secret_question;
    std::string secret_answer;     // empty (or blanks only) keeps the stored answer
    std::string new_password;      // empty keeps the stored password
    std::string confirm_password;
};

// The refusal of a recovery whose secret answer differs: the attempt limits count it.
class WrongSecretAnswer : public AppError {
public:
    using AppError::AppError;
};

struct RecoveryAccount {
    std::int64_t id = 0;
    std::string username;
    std::string secret_question;
};

// The session form of an account row: without its password hash, salts and answer hash, plus
// whether an answer is stored.
SessionUser sessionUserFromRow(const storage::Json& row);

// Every secret below is checked under `limits`, one check at a time per account, and refused while the
// account is paused. Secrets are hashed with the slow scheme outside any write, so that no other
// user's save waits for them; a secret proven right whose stored hash is of an older form is hashed
// again in today's form.

// The matching active account when the password fits; nothing otherwise.
std::optional<SessionUser> loginUser(storage::Database& db, AttemptLimits& limits, std::string_view username,
                                     std::string_view password);

// Creates the account and answers its session form (the caller decides whether to sign it in).
// While an active director account exists, a new director account needs `approval` naming one, whose
// password counts as one of that director's attempts.
std::optional<SessionUser> registerUser(storage::Database& db, AttemptLimits& limits, const RegisterForm& form,
                                        const std::optional<DirectorApproval>& approval = std::nullopt);

bool activeDirectorExists(storage::Database& db);

RecoveryAccount findRecoveryAccount(storage::Database& db, std::string_view username);

void resetPasswordBySecret(storage::Database& db, AttemptLimits& limits, std::string_view username,
                           std::string_view answer, std::string_view newPassword);

// Saves the profile and the account of `userId` and gives its new session form.
SessionUser updateProfile(storage::Database& db, std::int64_t userId, const ProfileForm& form);

}  // namespace tavelune::shell
