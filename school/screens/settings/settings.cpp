/*
 * Serves the settings screen's commands from the database and lists them for the shell's command
 * table. The reads hand back rows as selected. The writes share one path: the `settings` object is
 * parsed into a SettingsForm, the logo is checked, then writeSettings runs inside a transaction,
 * followed by the section change if there is one. Checks that need no database come before the
 * transaction, so their refusals have nothing to undo, while a throw inside it takes the form's
 * write back too.
 */
#include "school/screens/settings/settings.hpp"

#include <string>

#include "school/screens/settings/settings_form.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// The answer is an array holding the row, not the bare row.
Json getSettings(const Json&, CommandEnv& env) { return env.db.select("SELECT * FROM school_settings WHERE id = 1"); }

Json listSections(const Json&, CommandEnv& env) {
    // Two sections can share a sort_order after a deletion, so id is needed to keep their order
    // stable.
    return env.db.select("SELECT * FROM school_discipline_sections ORDER BY sort_order,id");
}

Json saveSettings(const Json& args, CommandEnv& env) {
    const SettingsForm form = readSettingsForm(args["settings"], "settings.save");
    // Field checks run before the logo check, so a form that fails both reports the field.
    checkSettingsFields(form);
    checkLogo(form.logoData);
    env.db.transaction([&](storage::Connection& c) { writeSettings(c, form); });
    return nullptr;
}

// A section change first stores the whole form as the screen shows it, without the field checks
// of a submitted form, so edits made above the rules are never lost; both writes stand or fall together.
Json saveSection(const Json& args, CommandEnv& env) {
    const SettingsForm form = readSettingsForm(args["settings"], "settings.saveSection");
    // Trimming comes before the empty test, so a title made of blanks is refused and a stored
    // title has no blanks around it.
    const std::string title = trimBlanks(args["title"].get<std::string>());
    const std::string content = trimBlanks(args["content"].get<std::string>());
    if (title.empty()) throw AppError("Saisissez le nom de la section.");
    checkLogo(form.logoData);
    const bool created = args["id"].is_null();
    try {
        env.db.transaction([&](storage::Connection& c) {
            writeSettings(c, form);
            if (created) {
                // The new section goes after those that exist at the moment of the write.
                const Json listed = c.select("SELECT COUNT(*) AS n FROM school_discipline_sections");
                c.execute("INSERT INTO school_discipline_sections (title,content,sort_order) VALUES ($1,$2,$3)",
                          Json::array({title, content, listed.front()["n"]}));
            } else {
                // sort_order is left out, so an edited section keeps its place in the list.
                const auto changed = c.execute("UPDATE school_discipline_sections SET title=$1,content=$2 WHERE id=$3",
                                               Json::array({title, content, args["id"]}));
                // Thrown inside the transaction on purpose: the settings row was already written
                // above and must be rolled back.
                if (changed.rowsAffected == 0) throw AppError("Cette section de discipline n’existe plus.");
            }
        });
    } catch (const std::exception& e) {
        // A duplicate title is known only by the word UNIQUE in the database's error text, so a
        // storage layer that rewords its errors would break this message.
        if (std::string(e.what()).find("UNIQUE") != std::string::npos) {
            throw AppError("Une section de discipline porte déjà ce nom (« " + title + " »).");
        }
        // A bare throw keeps the exception's own type; `throw e` would cut it down to
        // std::exception.
        throw;
    }
    return {{"created", created}};
}

Json deleteSection(const Json& args, CommandEnv& env) {
    const SettingsForm form = readSettingsForm(args["settings"], "settings.deleteSection");
    checkLogo(form.logoData);
    env.db.transaction([&](storage::Connection& c) {
        writeSettings(c, form);
        // An id that matches no row deletes nothing and still answers null, with the form stored.
        c.execute("DELETE FROM school_discipline_sections WHERE id=$1", Json::array({args["id"]}));
    });
    return nullptr;
}

// The lengths of the form's texts; the logo, the e-mail, the date and the colour are the save's own
// checks, in the form's words.
shell::ArgRule settingsFormRule() {
    namespace rule = shell::rule;
    std::vector<std::pair<std::string, shell::ArgRule>> byField = {{"logo_data", rule::checkedByCommand()}};
    // Each key must be spelled as readSettingsForm reads it, and all ten texts share one length
    // limit.
    const std::pair<const char*, const char*> names[] = {
        {"name", "Nom officiel"}, {"short_name", "Nom court"}, {"slogan", "Slogan de l’école"},
        {"director_name", "Directeur / Directrice"}, {"phone", "Téléphone"}, {"address", "Adresse"},
        {"currency", "Devise de l’école"}, {"nif", "NIF"}, {"stat", "STAT"},
        {"authorization_number", "N° décision d’ouverture"}};
    for (const auto& [key, label] : names) byField.emplace_back(key, rule::text(label, rule::kNameLength));
    return rule::fields(std::move(byField));
}

}  // namespace

void registerSettingsCommands(shell::CommandTable& table) {
    table.add({"settings.get", Access::SignedIn, Runs::Read, {}, getSettings});
    table.add({"settings.sections", Access::SignedIn, Runs::Read, {}, listSections});
    const shell::ArgSpec form = arg::object("settings").with(settingsFormRule());
    table.add({"settings.save", Access::SignedIn, Runs::Write, {form}, saveSettings});
    // saveSection calls get<std::string>() on title and content without testing their type, so it
    // relies on the arguments declared here. Only this command accepts a null id, which means a
    // new section.
    table.add({"settings.saveSection", Access::SignedIn, Runs::Write,
               {form, arg::nullable(arg::integer("id")), arg::name("title", "Titre de la section"),
                arg::text("content")},
               saveSection});
    table.add({"settings.deleteSection", Access::SignedIn, Runs::Write, {form, arg::integer("id")}, deleteSection});
}

}  // namespace tavelune::school
