/*
 * Serves a class's daily register: listing a year's classes, reading one day's sheet and saving
 * it. Reading and saving share one query, so a save covers the same kind of list the page shows.
 * The page's marks are turned into a map first; the save then walks the pupils found in the
 * database and looks each one up in that map.
 */
#include "school/screens/attendance/attendance.hpp"

#include <array>
#include <map>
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

constexpr std::array<std::string_view, 4> kStatuses = {"present", "absent", "late", "excused"};

// The date test belongs to the join: in the WHERE clause it would drop every pupil with no row for
// that day, whom COALESCE must show as present.
constexpr const char* kSheetQuery =
    "SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, "
    "COALESCE(sa.status,'present') AS attendance_status, COALESCE(sa.reason,'') AS attendance_reason "
    "FROM enrollments e JOIN students s ON s.id=e.student_id "
    "LEFT JOIN student_attendance sa ON sa.enrollment_id=e.id AND sa.attendance_date=$1 "
    "WHERE e.academic_year_id=$2 AND e.class_id=$3 ORDER BY s.last_name, s.first_name";

// The defaults are what a pupil missing from the page's marks is saved with.
struct Mark {
    std::string status = "present";
    std::string reason;
};

// The page's marks by enrolment id; the status must be one of the four, the reason is kept trimmed.
std::map<std::int64_t, Mark> marksOf(const Json& marks) {
    std::map<std::int64_t, Mark> byEnrollment;
    for (const Json& item : marks) {
        // The checks run in this order because a const item may be indexed only once it is known
        // to be an object holding the key. An id of 12 passes; "12" is refused.
        if (!item.is_object() || !item.contains("enrollment_id") || !item["enrollment_id"].is_number_integer()) {
            throw AppError("La feuille de présence envoyée est incomplète.");
        }
        Mark mark;
        if (item.contains("status") && !item["status"].is_null()) {
            if (!item["status"].is_string()) throw AppError("Statut de présence inconnu.");
            mark.status = item["status"].get<std::string>();
        }
        bool known = false;
        for (const auto status : kStatuses) known = known || mark.status == status;
        if (!known) throw AppError("Statut de présence inconnu.");
        // A reason that is missing or not a string is left empty without an error, unlike a bad
        // status.
        if (item.contains("reason") && item["reason"].is_string()) mark.reason = trimBlanks(item["reason"].get<std::string>());
        // When an enrolment is sent twice, the later mark wins.
        byEnrollment[item["enrollment_id"].get<std::int64_t>()] = mark;
    }
    return byEnrollment;
}

Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", Json::array({args["yearId"]}));
}

Json loadSheet(const Json& args, CommandEnv& env) {
    return env.db.select(kSheetQuery, Json::array({args["date"], args["yearId"], args["classId"]}));
}

// The year guard, the date check and every row run in one job on the writer: the pupils written are
// those the class holds at that moment, and a failure leaves the day's sheet as it was.
Json saveSheet(const Json& args, CommandEnv& env) {
    const shell::SessionUser recorder = env.session.require();
    const Json yearId = args["yearId"];
    const std::string date = args["date"].get<std::string>();
    // Read before the transaction opens, so a malformed mark is refused ahead of the year and date
    // checks.
    const auto marks = marksOf(args["marks"]);
    return env.db.transaction([&](storage::Connection& c) -> Json {
        // Comes first so that an unknown or closed year gets its own message, and so that the row
        // read next exists.
        storage::assertYearOpen(env.db, yearId);
        const Json year = c.select("SELECT start_date, end_date FROM academic_years WHERE id=$1", Json::array({yearId}))[0];
        const std::string start = year["start_date"].get<std::string>();
        const std::string end = year["end_date"].get<std::string>();
        // ISO dates sort as text in calendar order, so plain comparison works and both bounds are
        // allowed. 2026-02-30 falls between the bounds as text; only isIsoDate refuses it.
        if (date.empty() || !isIsoDate(date) || date < start || date > end) {
            throw AppError("La date doit être comprise entre " + start + " et " + end + ".");
        }
        const Json sheet = c.select(kSheetQuery, Json::array({date, yearId, args["classId"]}));
        for (const Json& pupil : sheet) {
            const auto found = marks.find(pupil["enrollment_id"].get<std::int64_t>());
            const Mark mark = found == marks.end() ? Mark{} : found->second;
            // The conflict clause needs a unique key on enrolment and date. A second save of the
            // day replaces status, reason and recorder instead of adding a row.
            c.execute(
                "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status,reason,recorded_by) "
                "VALUES ($1,$2,$3,$4,$5,$6) ON CONFLICT(enrollment_id,attendance_date) DO UPDATE SET "
                "status=excluded.status,reason=excluded.reason,recorded_by=excluded.recorded_by,updated_at=CURRENT_TIMESTAMP",
                Json::array({yearId, pupil["enrollment_id"], date, mark.status, mark.reason, recorder.id}));
        }
        return {{"saved", sheet.size()}};
    });
}

}  // namespace

// The handlers read their arguments by these names without testing for them, so names and types
// must stay in step.
void registerAttendanceCommands(shell::CommandTable& table) {
    table.add({"attendance.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"attendance.sheet", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::integer("classId"), arg::text("date")}, loadSheet});
    table.add({"attendance.save", Access::SignedIn, Runs::Write,
               {arg::integer("yearId"), arg::integer("classId"),
                arg::text("date"), arg::array("marks")},
               saveSheet});
}

}  // namespace tavelune::school
