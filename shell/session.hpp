#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavelune::shell {

inline constexpr const char* kDirectorOnly = "Action réservée au directeur.";
inline constexpr const char* kSignInRequired = "Veuillez vous connecter pour continuer.";

struct SessionUser {
    std::int64_t id = 0;
    std::string role;     // "directeur" or "secretaire"
    nlohmann::json record;  // the answer shown to the page: never a hash or a salt

    bool isDirector() const { return role == "directeur"; }
};

// The signed-in user of this run, kept in C++ only. Set by sign-in, cleared by sign-out and at start.
class Session {
public:
    void signIn(SessionUser user);
    void signOut();
    std::optional<SessionUser> current() const;
    SessionUser require() const;          // throws kSignInRequired
    SessionUser requireDirector() const;  // throws kSignInRequired or kDirectorOnly

private:
    mutable std::mutex mutex_;
    std::optional<SessionUser> user_;
};

}  // namespace tavelune::shell
