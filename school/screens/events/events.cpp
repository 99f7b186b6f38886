/*
 * Serves the school's calendar: lists a year's events and creates, edits or deletes single ones. A
 * save first turns its arguments into an EventForm, then opens a transaction in which it settles
 * the year, checks that it is open, judges the form and writes, in that order. The year comes from
 * the arguments for a new event and from the stored row for an edit or a deletion. Refusals are
 * thrown from inside the transaction, ahead of the statement that would write.
 */
#include "school/screens/events/events.hpp"

#include <string>

#include "school/shared/iso_date.hpp"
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

constexpr const char* kEventNotFound = "Événement introuvable.";

// A key that is missing, null or not a string gives an empty string. On an edit this means that a
// field left out is emptied, since the update writes every form field.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// An empty endDate means that no end was given. formOf fills the fields by position and all are
// strings, so reordering them here without changing formOf would compile and mix up the columns.
struct EventForm {
    std::string title;  // trimmed
    std::string category;
    std::string eventDate;
    std::string endDate;
    std::string location;
    std::string description;
};

// The title and the start date are read without a presence test, because the command's declaration
// requires them as text.
EventForm formOf(const Json& args) {
    return {trimBlanks(args["title"].get<std::string>()), optionalText(args, "category"),
            args["event_date"].get<std::string>(),         optionalText(args, "end_date"),
            optionalText(args, "location"),                optionalText(args, "description")};
}

// The select's categories, each stored as shown; an empty category shows as "Événement".
const std::vector<std::string> kCategories = {"Vie scolaire", "Réunion", "Examen", "Cérémonie",
                                              "Sport",        "Sortie",  "Jour férié", "Autre"};

// The form's own checks, made once the year is known to be open.
void checkForm(const EventForm& form) {
    // The first failing check decides the message. A title of blanks only counts as empty because
    // it was trimmed beforehand.
    if (form.title.empty()) throw AppError("Le titre de l’événement est obligatoire.");
    if (!isIsoDate(form.eventDate)) throw AppError("Saisissez une date de début valide.");
    if (!form.endDate.empty() && !isIsoDate(form.endDate)) throw AppError("Saisissez une date de fin valide.");
    // Comparing the texts is enough once both are known to be ISO dates: "2026-03-09" sorts before
    // "2026-03-10". An end on the first day itself is accepted.
    if (!form.endDate.empty() && form.endDate < form.eventDate) {
        throw AppError("La date de fin doit être égale ou postérieure à la date de début.");
    }
}

// The event's own row, read inside the running write.
Json requireEvent(storage::Connection& c, const Json& id) {
    const Json rows = c.select("SELECT id, academic_year_id FROM school_events WHERE id = $1", Json::array({id}));
    if (rows.empty()) throw AppError(kEventNotFound);
    return rows.front();
}

Json listEvents(const Json& args, CommandEnv& env) {
    // The left join keeps an event whose author's account no longer exists, with a null author.
    return env.db.select(
        "SELECT e.*, u.full_name AS author FROM school_events e LEFT JOIN users u ON u.id = e.created_by "
        "WHERE e.academic_year_id = $1 ORDER BY e.event_date ASC, e.id DESC",
        Json::array({args["yearId"]}));
}

// The year guard runs inside the write, under the write lock, so the year it finds open is the
// year the write changes.
Json saveEvent(const Json& args, CommandEnv& env) {
    const shell::SessionUser author = env.session.require();
    const EventForm form = formOf(args);
    // A null id means a new event, just like a missing one.
    const bool isNew = !args.contains("id") || args["id"].is_null();
    // The return type is spelled out because it cannot be deduced from the brace lists that both
    // branches return.
    return env.db.transaction([&](storage::Connection& c) -> Json {
        if (isNew) {
            // A missing year becomes null and is left to the year guard, which refuses it as not
            // found.
            const Json yearId = args.value("yearId", Json(nullptr));
            storage::assertYearOpen(env.db, yearId);
            checkForm(form);
            const auto inserted = c.execute(
                "INSERT INTO school_events (academic_year_id,title,category,event_date,end_date,location,description,"
                "created_by) VALUES ($1,$2,$3,$4,$5,$6,$7,$8)",
                Json::array({yearId, form.title, form.category, form.eventDate, form.endDate, form.location,
                             form.description, author.id}));
            return {{"id", inserted.lastInsertId}, {"created", true}};
        }
        const Json existing = requireEvent(c, args["id"]);
        // Checks the year of the stored row. A yearId sent along with an edit is not read.
        storage::assertYearOpen(env.db, existing["academic_year_id"]);
        checkForm(form);
        // The author and the year are absent from the SET list, which is what keeps them
        // unchanged.
        c.execute(
            "UPDATE school_events SET title=$1,category=$2,event_date=$3,end_date=$4,"
            "location=$5,description=$6 WHERE id=$7",
            Json::array({form.title, form.category, form.eventDate, form.endDate, form.location, form.description,
                         existing["id"]}));
        return {{"id", existing["id"]}, {"created", false}};
    });
}

Json deleteEvent(const Json& args, CommandEnv& env) {
    env.db.transaction([&](storage::Connection& c) {
        // Finding the row first gives an unknown id its own refusal and supplies the year to
        // check.
        const Json existing = requireEvent(c, args["id"]);
        storage::assertYearOpen(env.db, existing["academic_year_id"]);
        c.execute("DELETE FROM school_events WHERE id=$1", Json::array({existing["id"]}));
    });
    return nullptr;
}

}  // namespace

void registerEventsCommands(shell::CommandTable& table) {
    table.add({"events.list", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listEvents});
    // One command both creates and edits, so id and yearId are each optional here and the handler
    // sorts out which one it needs. The dates are declared as plain text; their format is left to
    // checkForm.
    table.add({"events.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::optional(arg::integer("yearId")), arg::name("title", "Titre"),
                arg::optional(arg::text("category").with(shell::rule::oneOf("Catégorie", kCategories))),
                arg::text("event_date"), arg::optional(arg::text("end_date")),
                arg::optional(arg::name("location", "Lieu")), arg::optional(arg::text("description"))},
               saveEvent});
    table.add({"events.delete", Access::SignedIn, Runs::Write, {arg::integer("id")}, deleteEvent});
}

}  // namespace tavelune::school
