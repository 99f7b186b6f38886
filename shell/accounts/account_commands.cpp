#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/accounts/accounts.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

Json answerOf(const std::optional<SessionUser>& user) { return user ? user->record : Json(nullptr); }

// A text of the profile form; a missing or null value reads as empty.
std::string formText(const Json& form, const char* key) {
    auto it = form.find(key);
    if (it == form.end() || it->is_null()) return {};
    if (!it->is_string()) {
        throw AppError(std::string("invalid args `form` for command `accounts.updateProfile`: `") + key +
                       "` must be a string");
    }
    return it->get<std::string>();
}

ProfileForm profileForm(const Json& form) {
    return {formText(form, "username"),        formText(form, "last_name"),     formText(form, "first_name"),
            formText(form, "birth_date"),      formText(form, "birth_place"),   formText(form, "address"),
            formText(form, "phone"),           formText(form, "email"),         formText(form, "secret_question"),
            formText(form, "secret_answer"),   formText(form, "new_password"),  formText(form, "confirm_password")};
}

// The profile form's dates, address and lengths; what is required is updateProfile's own check.
ArgRule profileFormRule() {
    std::vector<std::pair<std::string, ArgRule>> byField = {{"birth_date", rule::date("Date de naissance")},
                                                            {"email", rule::email("Adresse e-mail")}};
    const std::pair<const char*, const char*> names[] = {
        {"username", "Nom d’utilisateur"}, {"last_name", "Nom"}, {"first_name", "Prénom"},
        {"birth_place", "Lieu de naissance"}, {"address", "Adresse"}, {"phone", "Téléphone"}};
    for (const auto& [key, label] : names) byField.emplace_back(key, rule::text(label, rule::kNameLength));
    return rule::fields(std::move(byField));
}

std::optional<DirectorApproval> approvalOf(const Json& args) {
    if (!args.contains("directorUsername") || args["directorUsername"].is_null()) return std::nullopt;
    const Json& password = args.contains("directorPassword") ? args["directorPassword"] : Json(nullptr);
    return DirectorApproval{args["directorUsername"].get<std::string>(),
                            password.is_string() ? password.get<std::string>() : std::string()};
}

}  // namespace

// Sign-in, account creation and recovery are open to anyone at the sign-in screen; the profile
// form edits the signed-in account only, whatever the page names.
void registerAccountCommands(CommandTable& table) {
    // Secrets are hashed among the readers, so that neither the window nor the write queue waits for
    // them; their attempts are counted per account (see AttemptLimits).
    table.add({"accounts.login", Access::Public, Runs::Read,
               {arg::name("username", "Nom d’utilisateur"), arg::text("password")},
               [](const Json& args, CommandEnv& env) -> Json {
                   env.session.signOut();
                   auto user = loginUser(env.db, env.session.attempts(), args["username"].get<std::string>(),
                                         args["password"].get<std::string>());
                   if (!user) return nullptr;
                   env.session.signIn(*user);
                   return answerOf(user);
               }});

    // On the main thread, so that it is done before any sign-in the page sends after it.
    table.add({"accounts.logout", Access::Account, Runs::Main, {},
               [](const Json&, CommandEnv& env) -> Json {
                   env.session.signOut();
                   return nullptr;
               }});

    table.add({"accounts.directorExists", Access::Public, Runs::Read, {},
               [](const Json&, CommandEnv& env) -> Json { return activeDirectorExists(env.db); }});

    // The new account signs in afterwards, through the sign-in form: nothing of it is answered.
    // Account creation, recovery and the profile run among the readers too: their slow hashes come
    // first, then their write takes its place on the write queue.
    table.add({"accounts.register", Access::Public, Runs::Read,
               {arg::name("username", "Nom d’utilisateur"), arg::text("password"), arg::text("role"), arg::text("secretQuestion"),
                arg::text("secretAnswer"), arg::optional(arg::text("directorUsername")),
                arg::optional(arg::text("directorPassword"))},
               [](const Json& args, CommandEnv& env) -> Json {
                   registerUser(env.db, env.session.attempts(),
                                {args["username"].get<std::string>(), args["password"].get<std::string>(),
                                 args["role"].get<std::string>(), args["secretQuestion"].get<std::string>(),
                                 args["secretAnswer"].get<std::string>()},
                                approvalOf(args));
                   return nullptr;
               }});

    table.add({"accounts.findRecovery", Access::Public, Runs::Read, {arg::name("username", "Nom d’utilisateur")},
               [](const Json& args, CommandEnv& env) -> Json {
                   env.session.attempts().requireAllowed(env.db, args["username"].get<std::string>());
                   const RecoveryAccount account = findRecoveryAccount(env.db, args["username"].get<std::string>());
                   return {{"id", account.id}, {"username", account.username}, {"secret_question", account.secret_question}};
               }});

    table.add({"accounts.resetPassword", Access::Public, Runs::Read,
               {arg::name("username", "Nom d’utilisateur"), arg::text("answer"), arg::text("newPassword")},
               [](const Json& args, CommandEnv& env) -> Json {
                   resetPasswordBySecret(env.db, env.session.attempts(), args["username"].get<std::string>(),
                                         args["answer"].get<std::string>(), args["newPassword"].get<std::string>());
                   return nullptr;
               }});

    table.add({"accounts.updateProfile", Access::Account, Runs::Read, {arg::object("form").with(profileFormRule())},
               [](const Json& args, CommandEnv& env) -> Json {
                   const SessionUser current = env.session.requireAccount();
                   SessionUser updated = updateProfile(env.db, current.id, profileForm(args["form"]));
                   env.session.signIn(updated);
                   return updated.record;
               }});
}

}  // namespace tavelune::shell
