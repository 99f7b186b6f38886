/*
 * Lists, saves and deletes the classes of a school year, as three commands that
 * registerClassesCommands adds to the table. The argument rules declared there come with each
 * handler, which relies on them for required values. Both writes follow one path inside a
 * transaction: find the class, check that its year is open, then change the row. Refusals are
 * thrown as AppError with a French message.
 */
#include "school/screens/classes/classes.hpp"

#include <cmath>
#include <string>

#include "school/shared/blank_text.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

constexpr const char* kClassNotFound = "Classe introuvable.";

// An absent or non-string value gives an empty text. The contains test must come first, because []
// on a const JSON object needs the key to exist.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// The capacity as the form gives it: empty means 0; otherwise a whole number of places.
std::int64_t capacityOf(const Json& args) {
    if (!args.contains("capacity") || args["capacity"].is_null()) return 0;
    const double value = args["capacity"].get<double>();
    // The finite test rejects NaN and infinity, the floor comparison rejects 12.5, and the upper
    // bound keeps the cast below within range. 30.0 passes and becomes 30.
    if (!std::isfinite(value) || value < 0 || value != std::floor(value) || value > 1e9) {
        throw AppError("La capacité doit être un nombre entier positif ou nul.");
    }
    return static_cast<std::int64_t>(value);
}

// The class's own row, read inside the running write.
Json requireClass(storage::Connection& c, const Json& id) {
    const Json rows = c.select("SELECT id, academic_year_id FROM classes WHERE id = $1", Json::array({id}));
    if (rows.empty()) throw AppError(kClassNotFound);
    return rows.front();
}

Json listClasses(const Json& args, CommandEnv& env) {
    // Counting e.id rather than rows gives 0 for a class without enrolments: the left join still
    // yields one row for it, with a null e.id.
    return env.db.select(
        "SELECT c.*, COUNT(e.id) AS student_count FROM classes c LEFT JOIN enrollments e ON e.class_id = c.id "
        "WHERE c.academic_year_id = $1 GROUP BY c.id ORDER BY c.name",
        Json::array({args["yearId"]}));
}

// The year guard runs inside the write: the write lock is held, so the committed state the guard
// reads is the state the write changes.
Json saveClass(const Json& args, CommandEnv& env) {
    // Read without a contains test because the table declares name as required, unlike the other
    // arguments.
    const std::string name = args["name"].get<std::string>();
    const std::string level = optionalText(args, "level");
    const std::string room = optionalText(args, "room");
    if (isBlank(name)) throw AppError("Le nom de la classe est obligatoire.");
    const std::int64_t capacity = capacityOf(args);
    const bool isNew = !args.contains("id") || args["id"].is_null();
    try {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            if (isNew) {
                // yearId is optional in the table because an edit does without it, hence the null
                // default here.
                const Json yearId = args.value("yearId", Json(nullptr));
                storage::assertYearOpen(env.db, yearId);
                const auto inserted =
                    c.execute("INSERT INTO classes (academic_year_id,name,level,room,capacity) VALUES ($1,$2,$3,$4,$5)",
                              Json::array({yearId, name, level, room, capacity}));
                return {{"id", inserted.lastInsertId}, {"created", true}};
            }
            const Json existing = requireClass(c, args["id"]);
            // An edit is checked against the year stored with the class. A yearId sent along is
            // ignored, and the update below leaves the class in its year.
            storage::assertYearOpen(env.db, existing["academic_year_id"]);
            // Every editable column is rewritten: a level or room left out of the arguments is
            // stored as empty, and a missing capacity as 0.
            c.execute("UPDATE classes SET name=$1,level=$2,room=$3,capacity=$4 WHERE id=$5",
                      Json::array({name, level, room, capacity, existing["id"]}));
            return {{"id", existing["id"]}, {"created", false}};
        });
    } catch (const std::exception& e) {
        // A duplicate name is recognised by the word UNIQUE in the database's error text. Other
        // errors, such as kClassNotFound, go on unchanged through the bare throw, which keeps
        // their type.
        if (std::string(e.what()).find("UNIQUE") != std::string::npos) {
            throw AppError("Une classe porte déjà ce nom cette année.");
        }
        throw;
    }
}

Json deleteClass(const Json& args, CommandEnv& env) {
    env.db.transaction([&](storage::Connection& c) {
        const Json existing = requireClass(c, args["id"]);
        storage::assertYearOpen(env.db, existing["academic_year_id"]);
        // The count runs in the same transaction as the deletion, so the class is still empty when
        // its row goes. One enrolment is enough to refuse.
        const Json enrolled =
            c.select("SELECT COUNT(*) AS n FROM enrollments WHERE class_id = $1", Json::array({existing["id"]}));
        if (enrolled.front()["n"].get<std::int64_t>() > 0) {
            throw AppError("Cette classe contient des élèves. Déplacez-les avant de la supprimer.");
        }
        c.execute("DELETE FROM classes WHERE id=$1", Json::array({existing["id"]}));
    });
    return nullptr;
}

}  // namespace

// The Runs value must match what the handler does: the list only selects, while the other two open
// a transaction and change rows.
void registerClassesCommands(shell::CommandTable& table) {
    table.add({"classes.list", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"classes.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::optional(arg::integer("yearId")), arg::name("name", "Nom de la classe"),
                arg::optional(arg::name("level", "Niveau")), arg::optional(arg::name("room", "Salle")),
                arg::optional(arg::number("capacity"))},
               saveClass});
    table.add({"classes.delete", Access::SignedIn, Runs::Write, {arg::integer("id")}, deleteClass});
}

}  // namespace tavelune::school
