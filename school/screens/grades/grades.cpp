/*
 * Serves the grade screens: the class and subject choices, the entry table, the history and the
 * save. The read commands query the database directly, except the history, which gradeHistory
 * builds as text. A save goes through readTarget, checkRows and writeRow in that order, inside one
 * transaction, then counts the grades now stored. The target and checked rows passed between these
 * steps hold ids confirmed against the database, so the writing step does no checking of its own.
 * The rules for a single line are those of grade_entry.
 */
#include "school/screens/grades/grades.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "school/screens/grades/grade_entry.hpp"
#include "school/screens/grades/grade_history.hpp"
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

constexpr const char* kSaveFailed = "Enregistrement des notes impossible : ";

// Gives null for a missing key and for a value that is not an object, so callers have a single
// case to test.
Json valueOrNull(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json(nullptr);
}

Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", Json::array({args["yearId"]}));
}

// A subject is offered only if subject_classes links it to this class for this year; readTarget
// demands the same link when saving.
Json listSubjects(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT s.* FROM subjects s JOIN subject_classes sc ON sc.subject_id=s.id "
        "WHERE sc.academic_year_id=$1 AND sc.class_id=$2 ORDER BY s.name",
        Json::array({args["yearId"], args["classId"]}));
}

Json subjectDefaultCoefficient(const Json& rowOrNull) { return valueOrNull(rowOrNull, "default_coefficient"); }

Json listEntryRows(const Json& args, CommandEnv& env) {
    // The conditions on the grade stand in the LEFT JOIN, not in the WHERE, so a pupil without a
    // grade for this subject and period still gets a row, with null grade columns.
    Json rows = env.db.select(
        "SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, g.id AS grade_id, g.score, "
        "g.coefficient, g.appreciation FROM enrollments e JOIN students s ON s.id=e.student_id "
        "LEFT JOIN grades g ON g.enrollment_id=e.id AND g.subject_id=$3 AND g.period=$4 AND g.academic_year_id=$1 "
        "WHERE e.class_id=$2 AND e.academic_year_id=$1 ORDER BY s.last_name, s.first_name",
        Json::array({args["yearId"], args["classId"], args["subjectId"], args["period"]}));
    const Json defaultCoefficient = subjectDefaultCoefficient(
        env.db.selectOne("SELECT default_coefficient FROM subjects WHERE id=$1", Json::array({args["subjectId"]})));
    for (Json& row : rows) {
        // The row itself carries the score, coefficient and appreciation columns that
        // entryFromStored reads. A pupil without a grade in a subject whose default is 3 starts
        // with an empty score, coefficient 3 and no appreciation.
        const GradeEntry entry = entryFromStored(row, defaultCoefficient);
        row["entry"] = {{"score", entry.score}, {"coefficient", entry.coefficient}, {"appreciation", entry.appreciation}};
    }
    return rows;
}

std::string listHistory(const Json& args, CommandEnv& env) {
    // No search and a blank search differ: without one the whole year is listed, while a blank
    // text is passed on and names no pupil.
    const bool searched = args.contains("search") && args["search"].is_string();
    const std::int64_t from = args.contains("from") && args["from"].is_number_integer() ? args["from"].get<std::int64_t>() : 0;
    // A negative start is raised to 0 before the cast, since -1 as a size_t would be a huge number
    // and lie past every pupil.
    return gradeHistory(env.db, args["yearId"],
                        searched ? std::optional<std::string>(args["search"].get<std::string>()) : std::nullopt,
                        static_cast<std::size_t>(std::max<std::int64_t>(from, 0)));
}

// What one save is about, as read from the database inside its transaction.
struct GradeTarget {
    Json yearId;
    Json classId;
    Json subjectId;
    std::string period;
};

// A row that passed its checks; the last name is kept only for the messages writeRow may throw.
struct CheckedRow {
    Json enrollmentId;
    std::string lastName;
    CheckedGrade grade;
};

// The class must be of the viewed year, whose state the write then checks itself.
GradeTarget readTarget(storage::Connection& c, CommandEnv& env, const Json& args) {
    // The three ids may be missing from the request; they then read as null and are refused below
    // with a message for the user.
    const Json viewedYear = valueOrNull(args, "yearId");
    const Json classId = valueOrNull(args, "classId");
    const Json subjectId = valueOrNull(args, "subjectId");
    const std::string period = args["period"].get<std::string>();

    // The year is checked first, so a closed year is reported before any missing choice on the
    // form.
    storage::assertYearOpen(env.db, viewedYear);
    if (classId.is_null() || subjectId.is_null()) throw AppError("Sélectionnez une classe et une matière.");
    if (args["rows"].empty()) throw AppError("Sélectionnez au moins un élève.");
    if (!isGradePeriod(period)) throw AppError("Choisissez une période de la liste.");

    const Json classes = c.select("SELECT academic_year_id FROM classes WHERE id=$1", Json::array({classId}));
    // An unknown class and a class of another year get the same refusal. Past this line the
    // class's year and the viewed year are equal.
    if (classes.empty() || classes.front()["academic_year_id"] != viewedYear) {
        throw AppError("La classe choisie n’appartient pas à l’année scolaire affichée.");
    }
    const Json yearId = classes.front()["academic_year_id"];
    storage::assertYearOpen(env.db, yearId);
    if (c.select("SELECT id FROM subject_classes WHERE academic_year_id=$1 AND class_id=$2 AND subject_id=$3 LIMIT 1",
                 Json::array({yearId, classId, subjectId}))
            .empty()) {
        throw AppError("Cette matière n’est pas enseignée dans la classe choisie.");
    }
    return {yearId, classId, subjectId, period};
}

// Every row, in the order shown, before anything is written: the first refusal stops the save.
std::vector<CheckedRow> checkRows(storage::Connection& c, const GradeTarget& target, const Json& rows) {
    // Read once for all rows; it serves only those sent without an edited entry.
    const Json subjects = c.select("SELECT default_coefficient FROM subjects WHERE id=$1", Json::array({target.subjectId}));
    const Json defaultCoefficient = subjectDefaultCoefficient(subjects.empty() ? Json(nullptr) : subjects.front());
    std::vector<CheckedRow> checked;
    for (const Json& row : rows) {
        const Json enrollmentId = valueOrNull(row, "enrollmentId");
        // An id that is not an integer skips the query and meets the same refusal as an unknown
        // one. The class and year in the WHERE also refuse a pupil enrolled elsewhere.
        const Json pupils = enrollmentId.is_number_integer()
                                ? c.select("SELECT s.last_name FROM enrollments e JOIN students s ON s.id=e.student_id "
                                           "WHERE e.id=$1 AND e.class_id=$2 AND e.academic_year_id=$3",
                                           Json::array({enrollmentId, target.classId, target.yearId}))
                                : Json::array();
        if (pupils.empty()) throw AppError("Un des élèves n’est pas inscrit dans cette classe pour l’année affichée.");
        // Taken from the database rather than from the request, so that messages name the pupil
        // really enrolled.
        const std::string lastName = pupils.front().value("last_name", "");

        GradeEntry entry;
        // An edited entry is taken as it stands: if it lacks a score, the score reads as null and
        // the pupil's grade will be removed.
        if (const Json edit = valueOrNull(row, "entry"); edit.is_object()) {
            entry = {valueOrNull(edit, "score"), valueOrNull(edit, "coefficient"), valueOrNull(edit, "appreciation")};
        } else {
            // A row sent without an entry falls back on its stored grade, which is checked and
            // written again unchanged in score. If there is none, the line is blank and nothing
            // ends up stored.
            const Json stored = c.select(
                "SELECT score, coefficient, appreciation FROM grades WHERE academic_year_id=$1 AND enrollment_id=$2 "
                "AND subject_id=$3 AND period=$4 LIMIT 1",
                Json::array({target.yearId, enrollmentId, target.subjectId, target.period}));
            entry = entryFromStored(stored.empty() ? Json(nullptr) : stored.front(), defaultCoefficient);
        }
        // The same enrolment sent twice gives two checked rows; they are written in order, so the
        // last one wins, and both count as processed.
        checked.push_back({enrollmentId, lastName, checkGradeEntry(entry, lastName)});
    }
    return checked;
}

void writeRow(storage::Connection& c, const GradeTarget& target, const CheckedRow& row) {
    // The order of these values matches $1 to $4 in both the DELETE and the SELECT below; change
    // them together.
    const Json key = Json::array({target.yearId, row.enrollmentId, target.subjectId, target.period});
    if (!row.grade.score) {
        // The number of rows deleted is not tested, because a pupil left blank who never had a
        // grade is a normal case.
        c.execute("DELETE FROM grades WHERE academic_year_id=$1 AND enrollment_id=$2 AND subject_id=$3 AND period=$4", key);
        return;
    }
    // Looking for the grade first lets a correction update it in place and keep its id; only a
    // pupil without one gets an INSERT.
    const Json existing = c.select(
        "SELECT id FROM grades WHERE academic_year_id=$1 AND enrollment_id=$2 AND subject_id=$3 AND period=$4 LIMIT 1", key);
    if (!existing.empty()) {
        const auto updated = c.execute(
            "UPDATE grades SET score=$1,coefficient=$2,appreciation=$3,updated_at=CURRENT_TIMESTAMP WHERE id=$4",
            Json::array({*row.grade.score, row.grade.coefficient, row.grade.appreciation, existing.front()["id"]}));
        // Throwing here also undoes the rows already written, since the whole save shares one
        // transaction.
        if (updated.rowsAffected == 0) throw AppError("La note de " + row.lastName + " n’a pas été modifiée.");
        return;
    }
    const auto inserted = c.execute(
        "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score,coefficient,appreciation) "
        "VALUES ($1,$2,$3,$4,$5,$6,$7)",
        Json::array({target.yearId, row.enrollmentId, target.subjectId, target.period, *row.grade.score,
                     row.grade.coefficient, row.grade.appreciation}));
    if (inserted.rowsAffected == 0) throw AppError("La note de " + row.lastName + " n’a pas été enregistrée.");
}

// Counts the grades of the whole class for this subject and period, including those of pupils who
// were not part of the save.
std::int64_t countClassGrades(storage::Connection& c, const GradeTarget& target) {
    const Json rows = c.select(
        "SELECT COUNT(*) AS total FROM grades WHERE academic_year_id=$1 AND subject_id=$2 AND period=$3 "
        "AND enrollment_id IN (SELECT id FROM enrollments WHERE class_id=$4 AND academic_year_id=$1)",
        Json::array({target.yearId, target.subjectId, target.period, target.classId}));
    // COUNT(*) without GROUP BY gives one row even when nothing matches, so front() always has a
    // row to read.
    return rows.front()["total"].get<std::int64_t>();
}

// One transaction: a refusal or a failure anywhere leaves every grade as it was.
Json saveGrades(const Json& args, CommandEnv& env) {
    // The try surrounds the whole transaction, so the error is reworded only once it has left the
    // transaction.
    try {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            const GradeTarget target = readTarget(c, env, args);
            const std::vector<CheckedRow> rows = checkRows(c, target, args["rows"]);
            for (const CheckedRow& row : rows) writeRow(c, target, row);
            // Must follow the writes, in the same transaction, to include them. With 20 grades
            // stored, a save that adds one and blanks another gives processed 2 and total 20.
            const std::int64_t total = countClassGrades(c, target);
            const std::size_t processed = rows.size();
            return {{"processed", processed},
                    {"total", total},
                    {"message", std::to_string(processed) + " élève(s) traité(s) · " + std::to_string(total) +
                                    " note(s) enregistrée(s) pour cette matière."}};
        });
    } catch (...) {
        // Refusals thrown by readTarget, checkRows and writeRow pass through here like database
        // failures, so they too carry the kSaveFailed prefix.
        throw AppError(kSaveFailed + storage::databaseErrorText(std::current_exception()));
    }
}

}  // namespace

void registerGradesCommands(shell::CommandTable& table) {
    table.add({"grades.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"grades.subjects", Access::SignedIn, Runs::Read, {arg::integer("yearId"), arg::integer("classId")},
               listSubjects});
    table.add({"grades.entryRows", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::integer("classId"), arg::integer("subjectId"), arg::text("period")},
               listEntryRows});
    // listHistory returns JSON already written as text, not a Json value, so it goes in the last
    // place, after two empty ones.
    table.add({"grades.history", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::optional(arg::text("search")), arg::optional(arg::integer("from"))}, nullptr, nullptr,
               listHistory});
    // The ids are optional so that readTarget can refuse a missing one in its own words. The
    // period and the rows are not, and readTarget reads both without testing for their presence.
    table.add({"grades.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")),
                arg::optional(arg::integer("subjectId")), arg::text("period"), arg::array("rows")},
               saveGrades});
}

}  // namespace tavelune::school
