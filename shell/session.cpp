/*
 * Holds the signed-in user behind one mutex; each stricter check builds on the looser one, so a
 * missing account is reported before an incomplete profile, and that before a wrong role.
 */
#include "shell/session.hpp"

#include "storage/errors.hpp"

namespace tavelune::shell {

void Session::signIn(SessionUser user) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
}

void Session::signOut() {
    std::lock_guard lock(mutex_);
    user_.reset();
}

std::optional<SessionUser> Session::current() const {
    std::lock_guard lock(mutex_);
    return user_;
}

SessionUser Session::requireAccount() const {
    // current() locks mutex_ itself, and std::mutex is not recursive, so the lock must not be held
    // here.
    auto user = current();
    if (!user) throw AppError(kSignInRequired);
    return *user;
}

SessionUser Session::require() const {
    auto user = requireAccount();
    if (!user.profileComplete) throw AppError(kProfileRequired);
    return user;
}

SessionUser Session::requireDirector() const {
    auto user = require();
    if (!user.isDirector()) throw AppError(kDirectorOnly);
    return user;
}

}  // namespace tavelune::shell
