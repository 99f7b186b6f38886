/*
 * Answers the subjects screen: lists a year's class links, assignments and assignable teachers,
 * and adds, assigns and removes them. Each list is one SELECT bound to the year; each write runs
 * in a transaction that checks the year is open before it changes a row. The tables depend on each
 * other in one direction: a subject must be linked to a class before it can be assigned there, and
 * removing the link removes those assignments. Refusals leave the handlers as AppError with the
 * sentence to show.
 */
#include "school/screens/subjects/subjects.hpp"

#include <string>

#include "school/screens/subjects/subject_adding.hpp"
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

// A missing key becomes null, so later checks meet one form of "not given" whether the page left
// the field out or sent null.
Json optionalValue(const Json& args, const char* key) { return args.value(key, Json(nullptr)); }

// Missing, null and non-text values all give an empty string. The contains test has to come first,
// because operator[] on a const Json must not be used with an absent key.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

Json listLinks(const Json& args, CommandEnv& env) {
    // s.* already brings the subject's own id as "id", so the link's id needs the alias link_id.
    // That is the value subjects.removeLink takes.
    return env.db.select(
        "SELECT sc.id AS link_id, sc.class_id, s.*, c.name AS class_name FROM subject_classes sc "
        "JOIN subjects s ON s.id=sc.subject_id JOIN classes c ON c.id=sc.class_id "
        "WHERE sc.academic_year_id=$1 ORDER BY c.name, s.name",
        Json::array({args["yearId"]}));
}

// Archived teachers' assignments are listed too.
Json listAssignments(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT ta.id, ta.class_id, ta.subject_id, t.last_name||' '||t.first_name AS teacher, c.name AS class_name, "
        "s.name AS subject FROM teacher_assignments ta JOIN teachers t ON t.id=ta.teacher_id "
        "JOIN classes c ON c.id=ta.class_id JOIN subjects s ON s.id=ta.subject_id "
        "WHERE ta.academic_year_id=$1 ORDER BY c.name, s.name",
        Json::array({args["yearId"]}));
}

Json listAssignableTeachers(const Json& args, CommandEnv& env) {
    // DISTINCT compares the whole row, class_id included: a teacher of two classes stays as two
    // rows, while a repeated link to one class folds into one.
    return env.db.select(
        "SELECT DISTINCT t.* ,tc.class_id FROM teachers t JOIN teacher_classes tc ON tc.teacher_id=t.id "
        "WHERE t.active=1 AND tc.academic_year_id=$1 ORDER BY t.last_name, t.first_name",
        Json::array({args["yearId"]}));
}

// The year guard runs inside the write, so the state it reads is the state the write changes.
Json addSubject(const Json& args, CommandEnv& env) {
    // Only the name is read directly, since its argument rule is the one not wrapped in
    // arg::optional.
    const SubjectInput input{optionalValue(args, "yearId"), optionalValue(args, "classId"), args["name"].get<std::string>(),
                             optionalText(args, "code"), optionalValue(args, "defaultCoefficient")};
    try {
        const SubjectAdded added = env.db.transaction([&](storage::Connection& c) {
            storage::assertYearOpen(env.db, input.yearId);
            return addSubjectToClass(c, input);
        });
        return {{"subjectId", added.subjectId}, {"classId", added.classId}, {"linkCreated", added.linkCreated}};
    } catch (const std::exception&) {
        // Refusals from the checks and failures from the database take the same path. Texts
        // friendlySubjectError does not recognise come back unchanged, so "Saisissez le nom de la
        // matière." still reaches the page as written.
        throw AppError(friendlySubjectError(subjectErrorText(std::current_exception())));
    }
}

// Whom the class may be given to and what it teaches are read at the moment of the write.
Json assignTeacher(const Json& args, CommandEnv& env) {
    const Json yearId = optionalValue(args, "yearId");
    const Json classId = optionalValue(args, "classId");
    const Json subjectId = optionalValue(args, "subjectId");
    const Json teacherId = optionalValue(args, "teacherId");
    try {
        // The return type is spelled out because a braced list gives the lambda nothing to deduce
        // one from.
        return env.db.transaction([&](storage::Connection& c) -> Json {
            storage::assertYearOpen(env.db, yearId);
            // A null class or teacher id matches no row, since "= NULL" is never true in SQL. An
            // unfilled field is therefore refused here, with the same text as an unlinked teacher.
            if (c.select("SELECT t.id FROM teachers t JOIN teacher_classes tc ON tc.teacher_id=t.id "
                         "WHERE t.active=1 AND tc.academic_year_id=$1 AND tc.class_id=$2 AND t.id=$3 LIMIT 1",
                         Json::array({yearId, classId, teacherId}))
                    .empty()) {
                throw AppError("Ce professeur n’est pas rattaché à la classe choisie.");
            }
            if (c.select("SELECT id FROM subject_classes WHERE academic_year_id=$1 AND class_id=$2 AND subject_id=$3 LIMIT 1",
                         Json::array({yearId, classId, subjectId}))
                    .empty()) {
                throw AppError("Cette matière n’appartient pas à la classe choisie.");
            }
            // Duplicates are not looked up beforehand: the table's unique constraint refuses them
            // and the catch below rewords its message.
            const auto inserted = c.execute(
                "INSERT INTO teacher_assignments (academic_year_id,teacher_id,class_id,subject_id) VALUES ($1,$2,$3,$4)",
                Json::array({yearId, teacherId, classId, subjectId}));
            return {{"id", inserted.lastInsertId}};
        });
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (text.find("UNIQUE") != std::string::npos) throw AppError("Cette affectation existe déjà.");
        if (text.empty()) throw AppError("Enregistrement de l’affectation impossible.");
        // A bare throw keeps the exception's real type, so the AppErrors raised above leave as
        // they are; throwing e would cut them down to std::exception.
        throw;
    }
}

// Removing a subject from a class removes its assignments in that class first; the subject, its
// other classes, its grades and its timetable slots stay. A link already gone leaves nothing to do.
Json removeLink(const Json& args, CommandEnv& env) {
    env.db.transaction([&](storage::Connection& c) {
        // The command carries only the link's id, so the year to check and the keys of the
        // assignments come from the stored row.
        const Json rows = c.select("SELECT academic_year_id, subject_id, class_id FROM subject_classes WHERE id=$1",
                                   Json::array({args["id"]}));
        if (rows.empty()) return;
        const Json& link = rows.front();
        storage::assertYearOpen(env.db, link["academic_year_id"]);
        // Assignments hold no link id; they are matched by the year, subject and class they share
        // with the link.
        c.execute("DELETE FROM teacher_assignments WHERE academic_year_id=$1 AND subject_id=$2 AND class_id=$3",
                  Json::array({link["academic_year_id"], link["subject_id"], link["class_id"]}));
        c.execute("DELETE FROM subject_classes WHERE id=$1", Json::array({args["id"]}));
    });
    return nullptr;
}

// Same order as removeLink: read the row's own year, check that it is open, then delete. An
// unknown id ends quietly before the check.
Json removeAssignment(const Json& args, CommandEnv& env) {
    env.db.transaction([&](storage::Connection& c) {
        const Json rows =
            c.select("SELECT academic_year_id FROM teacher_assignments WHERE id=$1", Json::array({args["id"]}));
        if (rows.empty()) return;
        storage::assertYearOpen(env.db, rows.front()["academic_year_id"]);
        c.execute("DELETE FROM teacher_assignments WHERE id=$1", Json::array({args["id"]}));
    });
    return nullptr;
}

}  // namespace

void registerSubjectsCommands(shell::CommandTable& table) {
    const auto yearList = [&](const char* name, shell::Handler handler) {
        table.add({name, Access::SignedIn, Runs::Read, {arg::integer("yearId")}, std::move(handler)});
    };
    yearList("subjects.links", listLinks);
    yearList("subjects.assignments", listAssignments);
    yearList("subjects.assignableTeachers", listAssignableTeachers);
    // The optional rules let an empty field through to the handler, which answers with its own
    // sentence, such as "Choisissez la classe concernée." for a null class.
    table.add({"subjects.add", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")), arg::name("name", "Nom de la matière"),
                arg::optional(arg::name("code", "Code")), arg::optional(arg::number("defaultCoefficient"))},
               addSubject});
    table.add({"subjects.assign", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")),
                arg::optional(arg::integer("subjectId")), arg::optional(arg::integer("teacherId"))},
               assignTeacher});
    table.add({"subjects.removeLink", Access::SignedIn, Runs::Write, {arg::integer("id")}, removeLink});
    table.add({"subjects.removeAssignment", Access::SignedIn, Runs::Write, {arg::integer("id")}, removeAssignment});
}

}  // namespace tavelune::school
