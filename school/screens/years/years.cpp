/*
 * Lists, creates, activates, closes and deletes academic years, and registers these commands with
 * the access each one needs. Handlers that write read the current state and change it inside one
 * transaction, so a decision cannot rest on a state that has since moved. The active year is the
 * open one flagged is_active, the highest id winning if several are. A year goes from open to
 * closed and no command here takes it back. Refusals are thrown as AppError with the text for the
 * user.
 */
#include "school/screens/years/years.hpp"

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

constexpr const char* kYearNotFound = "Année scolaire introuvable.";

// The year's row read inside the running write, or the French refusal when it is gone.
Json requireYear(storage::Connection& c, const Json& id) {
    const Json rows = c.select("SELECT * FROM academic_years WHERE id = $1", Json::array({id}));
    if (rows.empty()) throw AppError(kYearNotFound);
    return rows.front();
}

Json listYears(const Json&, CommandEnv& env) {
    // Years that start on the same day fall back to the newest id first, which keeps the order
    // stable.
    return env.db.select("SELECT * FROM academic_years ORDER BY start_date DESC, id DESC");
}

Json createYear(const Json& args, CommandEnv& env) {
    // Trimmed before the empty check and the insert, so "  2025–2026 " collides with a stored
    // "2025–2026".
    const std::string label = trimBlanks(args["label"].get<std::string>());
    const std::string start = args["start_date"].get<std::string>();
    const std::string end = args["end_date"].get<std::string>();
    if (label.empty()) throw AppError("Le libellé de l’année scolaire est obligatoire.");
    if (!isIsoDate(start) || !isIsoDate(end)) {
        throw AppError("Saisissez une date de début et une date de fin valides.");
    }
    // Comparing text is enough once both are known to be ISO dates: "2030-08-31" sorts before
    // "2030-09-01". Equal dates are refused too.
    if (!(end > start)) throw AppError("La date de fin doit être après la date de début.");
    try {
        return env.db.transaction([&](storage::Connection& c) {
            // Whether the new year becomes active is read under the write lock, so two creations
            // can never both find "no active year".
            const Json active = c.select(
                "SELECT id FROM academic_years WHERE is_active = 1 AND status='open' ORDER BY id DESC LIMIT 1");
            const int isActive = active.empty() ? 1 : 0;
            c.execute("INSERT INTO academic_years (label,start_date,end_date,is_active) VALUES ($1,$2,$3,$4)",
                      Json::array({label, start, end, isActive}));
            // The label is enough to find the new row, since the insert fails on a duplicate.
            const Json id = c.select("SELECT id FROM academic_years WHERE label=$1 LIMIT 1", Json::array({label}));
            return requireYear(c, id.front()["id"]);
        });
    } catch (const std::exception& e) {
        // A duplicate label is left for the database to detect and is recognised by the word
        // UNIQUE in the error text. Other errors pass through unchanged.
        if (std::string(e.what()).find("UNIQUE") != std::string::npos) {
            throw AppError("Cette année scolaire existe déjà.");
        }
        throw;
    }
}

Json activateYear(const Json& args, CommandEnv& env) {
    return env.db.transaction([&](storage::Connection& c) -> Json {
        const Json year = requireYear(c, args["id"]);
        if (year["status"] != "open") throw AppError("Une année clôturée ne peut jamais être réactivée.");
        const Json active = c.select(
            "SELECT id FROM academic_years WHERE is_active = 1 AND status='open' ORDER BY id DESC LIMIT 1");
        // Nothing to write when the chosen year is already the active one. If years 1 and 2 are
        // both flagged, 2 counts as active, so choosing 1 goes on to the update and clears 2.
        if (!active.empty() && active.front()["id"] == year["id"]) return {{"year", year}, {"activated", false}};
        // One statement sets the chosen year and clears all others. Given a closed id it would
        // clear every flag, which is why the status is checked first.
        c.execute("UPDATE academic_years SET is_active = CASE WHEN id = $1 AND status='open' THEN 1 ELSE 0 END",
                  Json::array({year["id"]}));
        return {{"year", requireYear(c, year["id"])}, {"activated", true}};
    });
}

Json closeYear(const Json& args, CommandEnv& env) {
    return env.db.transaction([&](storage::Connection& c) {
        const Json year = requireYear(c, args["id"]);
        // Closing is final: a second closing would only move the closing time.
        if (year["status"] != "open") throw AppError("Cette année est déjà clôturée.");
        // The flag goes with the status, so closing the active year leaves none until another is
        // activated or created.
        c.execute("UPDATE academic_years SET status='closed',is_active=0,closed_at=CURRENT_TIMESTAMP WHERE id=$1",
                  Json::array({year["id"]}));
        return requireYear(c, year["id"]);
    });
}

Json deleteYear(const Json& args, CommandEnv& env) {
    return env.db.transaction([&](storage::Connection& c) {
        // Read before the deletion, because the answer is the row as it was.
        const Json year = requireYear(c, args["id"]);
        storage::deleteAcademicYear(env.db, year["id"]);  // joins this transaction
        return year;
    });
}

}  // namespace

// The handlers read their arguments without testing for presence, so they rely on the lists
// declared here.
void registerYearsCommands(shell::CommandTable& table) {
    table.add({"years.list", Access::SignedIn, Runs::Read, {}, listYears});
    table.add({"years.create", Access::SignedIn, Runs::Write,
               {arg::name("label", "Libellé de l’année"), arg::text("start_date"), arg::text("end_date")}, createYear});
    table.add({"years.activate", Access::SignedIn, Runs::Write, {arg::integer("id")}, activateYear});
    table.add({"years.close", Access::Director, Runs::Write, {arg::integer("id")}, closeYear});
    table.add({"years.delete", Access::Director, Runs::Write, {arg::integer("id")}, deleteYear});
}

}  // namespace tavelune::school
