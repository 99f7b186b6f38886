/*
 * Answers the timetable page: lists what its choices and grid show, deletes an entry, and gathers
 * what the printed document needs. Most lists are one query bound to the viewed year through a
 * shared helper; the teachers' list takes no year, since teacher records are not tied to one.
 * Saving and PDF generation are handed to functions declared in the included headers. The
 * registration at the end ties each command name to its access, its read or write mode, its
 * arguments and its handler.
 */
#include "school/screens/timetable/timetable.hpp"

#include <optional>

#include "school/screens/timetable/timetable_document.hpp"
#include "school/screens/timetable/timetable_save.hpp"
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

// The query must use $1 for the year and no other parameter, as a single value is bound.
Json yearRows(CommandEnv& env, const Json& args, const char* sql) {
    return env.db.select(sql, Json::array({args["yearId"]}));
}

Json listClasses(const Json& args, CommandEnv& env) {
    return yearRows(env, args, "SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name");
}

// One row per subject and class, not per subject: a subject taught in two classes comes back
// twice, with a different class_id each time.
Json listSubjects(const Json& args, CommandEnv& env) {
    return yearRows(env, args,
                    "SELECT s.*,sc.class_id FROM subject_classes sc JOIN subjects s ON s.id=sc.subject_id "
                    "WHERE sc.academic_year_id=$1 ORDER BY s.name");
}

// Only what the choices show: the records' other columns (pay, photo) are not the timetable's.
Json listTeachers(const Json&, CommandEnv& env) {
    return env.db.select("SELECT id,last_name,first_name FROM teachers WHERE active=1 ORDER BY last_name,first_name");
}

// An archived teacher's assignments stay stored but are left out here, in line with the list of
// teachers offered.
Json listAssignments(const Json& args, CommandEnv& env) {
    return yearRows(env, args,
                    "SELECT ta.teacher_id,ta.class_id,ta.subject_id,t.last_name,t.first_name "
                    "FROM teacher_assignments ta JOIN teachers t ON t.id=ta.teacher_id "
                    "WHERE ta.academic_year_id=$1 AND t.active=1 ORDER BY t.last_name,t.first_name");
}

Json listActivities(const Json& args, CommandEnv& env) {
    return yearRows(env, args, "SELECT * FROM activities WHERE academic_year_id=$1 ORDER BY name");
}

// The LEFT JOINs keep an entry that has no class, subject, teacher or activity; the matching name
// is then null. In SQL, || with a null gives null, so teacher_name is null without a teacher, and
// "Rakoto" with an empty first name gives "Rakoto " with a final space. Archived teachers are not
// filtered out, so entries that name them keep their name.
Json listEntries(const Json& args, CommandEnv& env) {
    return yearRows(env, args,
                    "SELECT te.*,c.name AS class_name,s.name AS subject_name,"
                    "t.last_name||' '||t.first_name AS teacher_name,a.name AS activity_name "
                    "FROM timetable_entries te LEFT JOIN classes c ON c.id=te.class_id "
                    "LEFT JOIN subjects s ON s.id=te.subject_id LEFT JOIN teachers t ON t.id=te.teacher_id "
                    "LEFT JOIN activities a ON a.id=te.activity_id "
                    "WHERE te.academic_year_id=$1 ORDER BY te.day_of_week,te.start_time,te.end_time");
}

Json deleteEntry(const Json& args, CommandEnv& env) {
    // The lookup, the year guard and the delete share one transaction, so the year that was
    // checked is still the state the delete applies to.
    env.db.transaction([&](storage::Connection& c) {
        const Json rows =
            c.select("SELECT id,academic_year_id FROM timetable_entries WHERE id=$1", Json::array({args["id"]}));
        if (rows.empty()) throw AppError(kEntryNotFound);
        // The year comes from the stored entry, not from the page, which sends just the entry's
        // id.
        storage::assertYearOpen(env.db, rows.front()["academic_year_id"]);
        c.execute("DELETE FROM timetable_entries WHERE id=$1", Json::array({rows.front()["id"]}));
    });
    return nullptr;
}

// The year is read here, so the document prints the year's own label whatever the page holds.
Json printTimetable(const Json& args, CommandEnv& env) {
    // A yearId that is absent and one sent as null both end as null here, and the year is then
    // passed on as null without a query.
    const Json yearId = args.value("yearId", Json(nullptr));
    const Json year =
        yearId.is_null() ? Json(nullptr) : env.db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({yearId}));
    std::optional<std::int64_t> classId;
    // The contains() test must come first: args is const, and reading a missing key with [] on a
    // const JSON object is undefined behaviour.
    if (args.contains("classId") && !args["classId"].is_null()) classId = args["classId"].get<std::int64_t>();
    return generateTimetablePdf(env.db, env.dialogs, year, classId);
}

}  // namespace

void registerTimetableCommands(shell::CommandTable& table) {
    // Shared by the commands that read one year; the handlers behind it rely on yearId being
    // present.
    const std::vector<shell::ArgSpec> ofYear{arg::integer("yearId")};
    table.add({"timetable.classes", Access::SignedIn, Runs::Read, ofYear, listClasses});
    table.add({"timetable.subjects", Access::SignedIn, Runs::Read, ofYear, listSubjects});
    table.add({"timetable.teachers", Access::SignedIn, Runs::Read, {}, listTeachers});
    table.add({"timetable.assignments", Access::SignedIn, Runs::Read, ofYear, listAssignments});
    table.add({"timetable.activities", Access::SignedIn, Runs::Read, ofYear, listActivities});
    table.add({"timetable.entries", Access::SignedIn, Runs::Read, ofYear, listEntries});
    table.add({"timetable.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::optional(arg::integer("yearId")), arg::integer("day_of_week"),
                arg::text("start_time"), arg::text("end_time"), arg::text("entry_type"),
                arg::optional(arg::integer("class_id")), arg::optional(arg::integer("subject_id")),
                arg::optional(arg::integer("teacher_id")), arg::optional(arg::integer("activity_id")),
                arg::optional(arg::name("title", "Intitulé")), arg::optional(arg::name("location", "Salle / lieu")),
                arg::optional(arg::text("notes"))},
               saveTimetableEntry});
    table.add({"timetable.delete", Access::SignedIn, Runs::Write, {arg::integer("id")}, deleteEntry});
    // Both arguments are optional, which is why printTimetable handles each of them being absent
    // or null.
    table.add({"timetable.print", Access::SignedIn, Runs::Read,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId"))}, printTimetable});
}

}  // namespace tavelune::school
