#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/accounts/attempt_limits.hpp"

namespace tavelune::shell {

inline constexpr const char* kDirectorOnly = "Action réservée au directeur.";
inline constexpr const char* kSignInRequired = "Veuillez vous connecter pour continuer.";
inline constexpr const char* kProfileRequired = "Complétez votre profil avant de continuer.";

struct SessionUser {
    std::int64_t id = 0;
    std::string role;     // "directeur" or "secretaire"
    nlohmann::json record;  // the answer shown to the page: never a hash or a salt
    // False while the account's profile is still to be completed (or its password to be changed):
    // until then only the profile, sign-out and start-up commands answer.
    bool profileComplete = true;

    bool isDirector() const { return role == "directeur"; }
};

// The signed-in user of this run, kept in C++ only. Set by sign-in, cleared by sign-out and at start.
class Session {
public:
    void signIn(SessionUser user);
    void signOut();
    std::optional<SessionUser> current() const;
    SessionUser requireAccount() const;   // throws kSignInRequired
    SessionUser require() const;          // throws kSignInRequired or kProfileRequired
    SessionUser requireDirector() const;  // throws kSignInRequired, kProfileRequired or kDirectorOnly

    // Failed sign-ins and recoveries of this run, per account.
    AttemptLimits& attempts() { return attempts_; }

private:
    mutable std::mutex mutex_;
    std::optional<SessionUser> user_;
    AttemptLimits attempts_;
};

}  // namespace tavelune::shell
