/*
 * Registers the report-card commands: three plain reads, and a generation split into a write half
 * and a document half. The write half validates the arguments and, for an open year, stores the
 * entries of the pupils to be printed. The document half then builds the PDF from the database, so
 * the page's entries reach the paper only through the stored rows. Both halves derive their
 * request through requestOf and therefore refuse the same arguments with the same messages.
 */
#include "school/screens/reports/reports.hpp"

#include <cmath>
#include <map>
#include <string>

#include "school/screens/grades/grade_entry.hpp"
#include "school/screens/reports/report_card_document.hpp"
#include "school/screens/reports/report_details.hpp"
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

constexpr const char* kChooseClass = "Sélectionnez une classe.";
constexpr const char* kChoosePupil = "Sélectionnez un élève.";
constexpr const char* kNoYear = "Activez d’abord une année scolaire.";
constexpr const char* kDetailsNotSaved = "Les renseignements de certains bulletins n’ont pas pu être enregistrés.";

// An explicit null counts as not given, since the page may send null for an unset choice.
bool given(const Json& args, const char* key) { return args.contains(key) && !args[key].is_null(); }

Json listClasses(const Json& args, CommandEnv& env) {
    // The LEFT JOIN keeps classes without enrolments, and COUNT(e.id) skips their NULL, so they
    // show 0; COUNT(*) would show 1.
    return env.db.select(
        "SELECT c.*,COUNT(e.id) AS count FROM classes c LEFT JOIN enrollments e ON e.class_id=c.id "
        "WHERE c.academic_year_id=$1 GROUP BY c.id ORDER BY c.name",
        Json::array({args["yearId"]}));
}

Json listPupils(const Json& args, CommandEnv& env) {
    // Covers the whole year, with `class_id` in each row to tell the classes apart.
    return env.db.select(
        "SELECT e.id AS enrollment_id,e.class_id,s.last_name,s.first_name,s.registration_number FROM enrollments e "
        "JOIN students s ON s.id=e.student_id WHERE e.academic_year_id=$1 ORDER BY s.last_name,s.first_name",
        Json::array({args["yearId"]}));
}

Json listDetails(const Json& args, CommandEnv& env) {
    return selectStoredDetails(env.db, args["yearId"], args["classId"], args["period"].get<std::string>());
}

// The page's entries by enrolment.
std::map<std::int64_t, Json> entriesByEnrollment(const Json& args) {
    std::map<std::int64_t, Json> entries;
    if (!given(args, "details") || !args["details"].is_array()) return entries;
    for (const Json& entry : args["details"]) {
        // Entries without an integer `enrollmentId` are dropped silently. If an enrolment appears
        // twice, the later entry wins.
        if (entry.is_object() && entry.contains("enrollmentId") && entry["enrollmentId"].is_number_integer())
            entries[entry["enrollmentId"].get<std::int64_t>()] = entry;
    }
    return entries;
}

// Stores the entries of the pupils to be printed: the class's pupils in the year (or the one
// chosen among them). A pupil the page sent nothing for keeps what is stored.
void saveDetails(CommandEnv& env, const Json& yearId, const Json& classId, const std::string& period,
                 const std::optional<std::int64_t>& enrollmentId, const std::map<std::int64_t, Json>& entries) {
    env.db.transaction([&](storage::Connection& c) {
        // The caller tested a status read before this transaction began; this call is made inside
        // it, ahead of the first write.
        storage::assertYearOpen(env.db, yearId);
        // The pupils come from the database, so an entry the page sends for another class or year
        // finds no match and is never stored.
        const Json pupils = c.select(
            "SELECT e.id AS enrollment_id FROM enrollments e JOIN students s ON s.id=e.student_id "
            "WHERE e.class_id=$1 AND e.academic_year_id=$2 ORDER BY s.last_name,s.first_name",
            Json::array({classId, yearId}));
        std::int64_t shown = 0;
        for (const Json& pupil : pupils) {
            const std::int64_t id = pupil["enrollment_id"].get<std::int64_t>();
            // A chosen enrolment outside the class skips every pupil: nothing is written, `shown`
            // stays 0, and the refusal is left to buildReportCards.
            if (enrollmentId && *enrollmentId != id) continue;
            ++shown;
            ReportDetails details;
            if (const auto entry = entries.find(id); entry != entries.end()) {
                details = detailsFromForm(entry->second);
            } else {
                // Looked up by enrolment and period, the same pair the upsert below conflicts on,
                // so writing back does not lose the stored values.
                const Json stored = c.select("SELECT * FROM report_card_details WHERE enrollment_id=$1 AND period=$2",
                                             Json::array({id, period}));
                details = detailsFromStored(stored.empty() ? Json() : stored.front());
            }
            // The conflict branch leaves `academic_year_id` as it was and refreshes `updated_at`,
            // even when the other values are unchanged.
            c.execute(
                "INSERT INTO report_card_details (academic_year_id,enrollment_id,period,conduct,absences,tardiness,"
                "decision,general_appreciation,updated_at) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,CURRENT_TIMESTAMP) "
                "ON CONFLICT(enrollment_id,period) DO UPDATE SET conduct=excluded.conduct,absences=excluded.absences,"
                "tardiness=excluded.tardiness,decision=excluded.decision,"
                "general_appreciation=excluded.general_appreciation,updated_at=CURRENT_TIMESTAMP",
                Json::array({yearId, id, period, details.conduct, details.absences, details.tardiness, details.decision,
                             details.generalAppreciation}));
        }
        // Counts the rows the class now has for this year and period. A row already held under
        // another year is updated above but not counted here.
        const Json total = c.select(
            "SELECT COUNT(*) AS total FROM report_card_details WHERE academic_year_id=$1 AND period=$2 AND "
            "enrollment_id IN (SELECT id FROM enrollments WHERE class_id=$3 AND academic_year_id=$1)",
            Json::array({yearId, period, classId}));
        // The test is "fewer than" because printing one pupil may find rows of classmates too: 2
        // stored against 1 shown is fine.
        if (total.front()["total"].get<std::int64_t>() < shown) throw AppError(kDetailsNotSaved);
    });
}

// The order of the checks decides which message appears when several choices are missing: class,
// then pupil, then year. An unknown year id gets the same message as no year.
ReportCardRequest requestOf(const Json& args, CommandEnv& env) {
    const bool individual = given(args, "individual") && args["individual"].get<bool>();
    if (!given(args, "classId")) throw AppError(kChooseClass);
    if (individual && !given(args, "enrollmentId")) throw AppError(kChoosePupil);
    if (!given(args, "yearId")) throw AppError(kNoYear);
    const Json year = env.db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({args["yearId"]}));
    if (year.is_null()) throw AppError(kNoYear);

    ReportCardRequest request{year, args["classId"], args["period"].get<std::string>(), std::nullopt};
    // `enrollmentId` is ignored unless `individual` is true, so a leftover choice does not narrow
    // a class print.
    if (individual) request.enrollmentId = args["enrollmentId"].get<std::int64_t>();
    return request;
}

// The write half, in its place on the write queue: the pupils' period details of an open year.
Json saveGenerationDetails(const Json& args, CommandEnv& env) {
    const ReportCardRequest request = requestOf(args, env);
    // A year that is not open skips the save without an error, and its report cards can still be
    // printed.
    if (request.year.value("status", std::string()) == "open") {
        saveDetails(env, request.year["id"], request.classId, request.period, request.enrollmentId,
                    entriesByEnrollment(args));
    }
    return nullptr;
}

// The document and its save dialog, once the details are written.
Json generate(const Json& args, const Json&, CommandEnv& env) {
    // The write half returns null, so the request is rebuilt from the arguments and the unnamed
    // parameter goes unused.
    return generateReportCardsPdf(env.db, env.dialogs, requestOf(args, env));
}

// Absences and late arrivals as typed: a whole number of days of a year at most. A negative value or
// a text that is no number is read as 0 by the save, as the form always did.
shell::ArgRule dayCount(std::string label) {
    // The refusal text is built once and captured; an empty string means the value is accepted.
    return [refusal = label + " : saisissez un nombre entier de 0 à 366."](const Json& value) {
        const auto number = shell::rule::numberOf(value);
        // Lets through what detailsFromForm will turn into 0, for example "-3"; refusing it here
        // would block the save instead.
        if (!number || *number < 0) return std::string();
        // 366 passes, while 367 and 2.5 are refused.
        return std::floor(*number) == *number && *number <= 366 ? std::string() : refusal;
    };
}

// The literals repeat kConductValues and kDecisionValues, so a change to one list must be made in
// the other. `enrollmentId` has no rule here; entriesByEnrollment filters it.
shell::ArgRule detailsRule() {
    namespace rule = shell::rule;
    return rule::each(rule::fields({
        {"conduct", rule::oneOf("Conduite", {"Mauvaise", "Moyenne", "Bonne"})},
        {"decision", rule::oneOf("Décision", {"Admis(e)", "Non admis(e)", "Doit faire un test"})},
        {"absences", dayCount("Absences")},
        {"tardiness", dayCount("Retards")},
        {"generalAppreciation", rule::text("Appréciation générale", rule::kNoteLength)},
    }));
}

// Built from the grade screen's periods, so report cards accept the same names as grade entry.
shell::ArgRule periodRule() {
    return shell::rule::oneOf("Période", std::vector<std::string>(kGradePeriods.begin(), kGradePeriods.end()));
}

}  // namespace

void registerReportsCommands(shell::CommandTable& table) {
    table.add({"reports.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"reports.pupils", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listPupils});
    table.add({"reports.details", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::integer("classId"), arg::text("period")}, listDetails});
    // Class, year and pupil are optional here so that a missing one reaches requestOf and gets its
    // own message. The save function comes before the document function, which relies on the rows
    // being written.
    table.add({"reports.generate", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")),
                arg::text("period").with(periodRule()), arg::optional(arg::boolean("individual")),
                arg::optional(arg::integer("enrollmentId")), arg::optional(arg::array("details")).with(detailsRule())},
               saveGenerationDetails, generate});
}

}  // namespace tavelune::school
