/*
 * Serves the activities screen: lists a year's activities and enrolments, creates an activity,
 * replaces its participants and prints the report. The command table receives one entry per
 * handler, with the argument rules applied before it runs; each handler takes the JSON arguments
 * and the shared environment, whose database and dialogs it uses. Writes run inside a transaction
 * and check that the school year is open before touching a row. Failures travel as exceptions with
 * French text, and the two commands on an activity's participants put a prefix before it.
 */
#include "school/screens/activities/activities.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "school/shared/iso_date.hpp"
#include "shell/arg_rules.hpp"
#include "school/screens/activities/activities_report.hpp"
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

// Ends in a separator because prefixedFailures joins it directly to the failure's own text.
constexpr const char* kOpenFailed = "Ouverture des participants impossible : ";
constexpr const char* kSaveFailed = "Enregistrement des participants impossible : ";
constexpr const char* kSomeNotSaved = "Certains participants n’ont pas pu être enregistrés.";

// A missing, null or non-string value becomes an empty string, so a field left out of the request
// is stored as empty text and not as NULL.
std::string text(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// A calendar day as the date inputs write it (four-digit year, month, day), or nothing.
bool isIsoDateOrEmpty(const std::string& value) { return value.empty() || isIsoDate(value); }

// The fee as the form's number input allows it: empty is 0, otherwise a whole number of ariary from 0 to
// what the documents print exactly.
double feeOf(const Json& args) {
    if (!args.contains("fee") || args["fee"].is_null()) return 0;
    const double fee = args["fee"].get<double>();
    // The comparison with floor refuses fractions: 2500.5 floors to 2500 and differs, while 15000
    // passes. The upper limit itself is accepted.
    if (!std::isfinite(fee) || fee < 0 || fee != std::floor(fee) || fee > static_cast<double>(shell::rule::kMaxAriary)) {
        throw AppError("Les frais doivent être un nombre entier d’ariary, positif ou nul.");
    }
    return fee;
}

// Runs the work and puts the screen's prefix before any failure's own text.
template <class Work>
Json prefixedFailures(const char* prefix, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        // Every standard exception comes out as an AppError, so the original type is lost and
        // callers can rely only on the text.
        throw AppError(prefix + std::string(e.what()));
    }
}

Json listActivities(const Json& args, CommandEnv& env) {
    // The LEFT JOIN keeps activities without participants, and COUNT(ae.id) skips the NULL of such
    // a row, giving 0 where COUNT(*) would give 1. Dates are ISO text, so text order is date order
    // and, descending, undated activities come last.
    return env.db.select(
        "SELECT a.*,COUNT(ae.id) AS participants FROM activities a LEFT JOIN activity_enrollments ae ON "
        "ae.activity_id=a.id WHERE a.academic_year_id=$1 GROUP BY a.id ORDER BY a.start_date DESC,a.name",
        Json::array({args["yearId"]}));
}

Json listEnrollments(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT e.id AS enrollment_id,e.class_id,s.registration_number,s.last_name,s.first_name,c.name AS class_name "
        "FROM enrollments e JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
        "WHERE e.academic_year_id=$1 ORDER BY c.name,s.last_name,s.first_name",
        Json::array({args["yearId"]}));
}

// Name, category and description are stored as typed; the checks are those of the form's inputs.
Json createActivity(const Json& args, CommandEnv& env) {
    const std::string name = text(args, "name");
    if (name.empty()) throw AppError("Le nom de l’activité est obligatoire.");
    const std::string start = text(args, "start_date");
    const std::string end = text(args, "end_date");
    if (!isIsoDateOrEmpty(start) || !isIsoDateOrEmpty(end)) {
        throw AppError("Les dates de début et de fin doivent être des dates valides, ou rester vides.");
    }
    const double fee = feeOf(args);
    const Json yearId = args.value("yearId", Json(nullptr));
    return env.db.transaction([&](storage::Connection& c) -> Json {
        // Throws for a closed or unknown year, a null one included, so it has to come before the
        // insert.
        storage::assertYearOpen(env.db, yearId);
        const auto inserted = c.execute(
            "INSERT INTO activities (academic_year_id,name,category,start_date,end_date,fee,description) "
            "VALUES ($1,$2,$3,$4,$5,$6,$7)",
            Json::array({yearId, name, text(args, "category"), start, end, fee, text(args, "description")}));
        return {{"id", inserted.lastInsertId}};
    });
}

Json readParticipants(const Json& args, CommandEnv& env) {
    return prefixedFailures(kOpenFailed, [&] {
        // Starts as an array so that an activity without participants gives [] and not null.
        Json ids = Json::array();
        for (const Json& row : env.db.select("SELECT enrollment_id FROM activity_enrollments WHERE activity_id=$1",
                                             Json::array({args["activityId"]}))) {
            ids.push_back(row["enrollment_id"]);
        }
        return ids;
    });
}

// The selection without repeats, in its order.
std::vector<Json> distinctIds(const Json& selection) {
    std::vector<Json> ids;
    for (const Json& id : selection) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

// Replaces the activity's participants by the selection, all at once or not at all. Only
// enrolments of the activity's own year can take part; any other id leaves the count short and
// the whole save is refused.
Json saveParticipants(const Json& args, CommandEnv& env) {
    // Repeats must go before the save because the size is later compared with the number of rows
    // stored: four ids with one repeat can give only three rows.
    const std::vector<Json> selected = distinctIds(args["enrollmentIds"]);
    return prefixedFailures(kSaveFailed, [&] {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            const Json found = c.select("SELECT id, academic_year_id FROM activities WHERE id=$1",
                                        Json::array({args["activityId"]}));
            if (found.empty()) throw AppError("Activité introuvable.");
            const Json activityId = found.front()["id"];
            // The year comes from the activity and not from the request, so the page cannot choose
            // which year is checked.
            const Json yearId = found.front()["academic_year_id"];
            storage::assertYearOpen(env.db, yearId);
            // Deleting first works only inside the transaction: a later throw brings the old rows
            // back.
            c.execute("DELETE FROM activity_enrollments WHERE activity_id=$1", Json::array({activityId}));
            for (const Json& enrollmentId : selected) {
                // Skipped ids raise nothing here; they leave the total below the selection's size,
                // which refuses the save at the end.
                if (!enrollmentId.is_number_integer()) continue;
                const Json ofYear = c.select("SELECT id FROM enrollments WHERE id=$1 AND academic_year_id=$2",
                                             Json::array({enrollmentId, yearId}));
                if (ofYear.empty()) continue;
                c.execute("INSERT OR IGNORE INTO activity_enrollments (activity_id,enrollment_id) VALUES ($1,$2)",
                          Json::array({activityId, enrollmentId}));
            }
            const Json total = c.select("SELECT COUNT(*) AS total FROM activity_enrollments WHERE activity_id=$1",
                                        Json::array({activityId}))
                                   .front()["total"];
            // With one valid id and one from another year, 1 row stands against 2 selected, and
            // the throw undoes the delete and the insert together.
            if (total.get<std::int64_t>() != static_cast<std::int64_t>(selected.size())) throw AppError(kSomeNotSaved);
            return Json{{"total", total}};
        });
    });
}

Json printReport(const Json& args, CommandEnv& env) {
    const Json year = env.db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({args["yearId"]}));
    if (year.is_null()) throw AppError("Année scolaire introuvable.");
    return generateActivitiesReportPdf(env.db, env.dialogs, year);
}

}  // namespace

void registerActivitiesCommands(shell::CommandTable& table) {
    table.add({"activities.list", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listActivities});
    table.add({"activities.enrollments", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listEnrollments});
    // yearId is optional here, so a null one gets past the argument rules and is refused by the
    // year check in createActivity.
    table.add({"activities.create", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::name("name", "Nom de l’activité"),
                arg::optional(arg::name("category", "Catégorie")),
                arg::optional(arg::text("start_date")), arg::optional(arg::text("end_date")),
                arg::optional(arg::number("fee")), arg::optional(arg::text("description"))},
               createActivity});
    table.add({"activities.participants", Access::SignedIn, Runs::Read, {arg::integer("activityId")},
               readParticipants});
    // The rule asks only for an array; what its elements are is settled in saveParticipants.
    table.add({"activities.saveParticipants", Access::SignedIn, Runs::Write,
               {arg::integer("activityId"), arg::array("enrollmentIds")}, saveParticipants});
    table.add({"activities.report", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, printReport});
}

}  // namespace tavelune::school
