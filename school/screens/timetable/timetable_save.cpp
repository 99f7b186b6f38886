/*
 * Creates or edits one timetable slot inside a single database transaction. The arguments become
 * an EntryForm, the year of the write is settled and must be open, and then times, references and
 * conflicts are checked before the row is written. The checks for a course or an activity also
 * clear the field that the other type uses, so they have to run before the write. A failed check
 * throws an AppError with the message for the user, and nothing is written.
 */
#include "school/screens/timetable/timetable_save.hpp"

#include <string>

#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// The slot as the form sends it; an identifier left empty is null.
struct EntryForm {
    // Identifiers stay JSON so that an empty one can be bound as SQL NULL. A null id means a new
    // slot.
    Json id, yearId;
    Json day;
    std::string start, end, type;
    Json classId, subjectId, teacherId, activityId;
    std::string title, location, notes;
};

// An absent key and an explicit null give the same result, so callers test for null alone.
Json idOf(const Json& args, const char* key) {
    return args.contains(key) && !args[key].is_null() ? args[key] : Json(nullptr);
}

// Anything but a string reads as "", which the later checks then refuse for the times and the
// type.
std::string textOf(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// The day is read directly, so the arguments must contain day_of_week. Title, location and notes
// lose their outer blanks; the times do not, so a time with a stray space fails isClockTime.
EntryForm readForm(const Json& args) {
    return {idOf(args, "id"),
            idOf(args, "yearId"),
            args["day_of_week"],
            textOf(args, "start_time"),
            textOf(args, "end_time"),
            textOf(args, "entry_type"),
            idOf(args, "class_id"),
            idOf(args, "subject_id"),
            idOf(args, "teacher_id"),
            idOf(args, "activity_id"),
            trimBlanks(textOf(args, "title")),
            trimBlanks(textOf(args, "location")),
            trimBlanks(textOf(args, "notes"))};
}

// "HH:MM" on 24 hours, zero-padded: the form in which text order is time order.
bool isClockTime(const std::string& value) {
    auto digit = [&](std::size_t i) { return value[i] >= '0' && value[i] <= '9'; };
    // The length is tested first because digit reads by index; a shorter text stops here before
    // any character is read.
    if (value.size() != 5 || value[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
    // "24:00" fails since "24" sorts after "23", and "08:60" fails on its '6'. Digits are already
    // certain, so comparing text is the same as comparing numbers.
    return value.substr(0, 2) <= "23" && value[3] <= '5';
}

bool found(storage::Connection& c, const std::string& sql, const Json& params) {
    return !c.select(sql, params).empty();
}

// The year the write belongs to: the slot's own for an edit, the one given for a new slot.
Json yearOfWrite(storage::Connection& c, const EntryForm& form) {
    // For an edit the year sent by the form is ignored, so an edit cannot move a slot to another
    // year or pass the open-year check with a different one.
    if (form.id.is_null()) return form.yearId;
    const Json rows = c.select("SELECT academic_year_id FROM timetable_entries WHERE id=$1", Json::array({form.id}));
    if (rows.empty()) throw AppError(kEntryNotFound);
    return rows.front()["academic_year_id"];
}

void checkTimes(const EntryForm& form) {
    const std::int64_t day = form.day.get<std::int64_t>();
    if (day < 1 || day > 7) throw AppError("Choisissez un jour de la semaine.");
    if (!isClockTime(form.start) || !isClockTime(form.end)) {
        throw AppError("Indiquez l’heure de début et l’heure de fin au format HH:MM.");
    }
    // Text comparison works because both times have passed isClockTime. Equal times are refused,
    // and so is a slot past midnight such as 23:00–01:00.
    if (form.end <= form.start) throw AppError(kEndBeforeStart);
}

// A course needs a class, a subject and a teacher who holds that assignment in the year and is active.
void checkCourse(storage::Connection& c, const Json& yearId, EntryForm& form) {
    if (form.classId.is_null() || form.subjectId.is_null() || form.teacherId.is_null()) {
        throw AppError(kCourseIncomplete);
    }
    // The assignment, its class and its subject must each belong to the year of the write, so a
    // link that mixes years does not count.
    const bool assigned = found(c,
                                "SELECT ta.id FROM teacher_assignments ta JOIN teachers t ON t.id=ta.teacher_id "
                                "JOIN classes c ON c.id=ta.class_id JOIN subjects s ON s.id=ta.subject_id "
                                "WHERE ta.academic_year_id=$1 AND c.academic_year_id=$1 AND s.academic_year_id=$1 "
                                "AND ta.class_id=$2 AND ta.subject_id=$3 AND ta.teacher_id=$4 AND t.active=1 LIMIT 1",
                                Json::array({yearId, form.classId, form.subjectId, form.teacherId}));
    if (!assigned) throw AppError(kTeacherNotAssigned);
    // Clears what the form may still hold from the other type, so that a slot changed from
    // activity to course does not keep its activity.
    form.activityId = nullptr;
}

// An activity slot needs an activity of the year; its class, when it has one, is a class of the year.
void checkActivity(storage::Connection& c, const Json& yearId, EntryForm& form) {
    if (form.activityId.is_null() ||
        !found(c, "SELECT id FROM activities WHERE id=$1 AND academic_year_id=$2",
               Json::array({form.activityId, yearId}))) {
        throw AppError(kActivityMissing);
    }
    // A null class is allowed and makes the slot common to several classes; a given one must exist
    // in this year.
    if (!form.classId.is_null() &&
        !found(c, "SELECT id FROM classes WHERE id=$1 AND academic_year_id=$2", Json::array({form.classId, yearId}))) {
        throw AppError(kClassNotInYear);
    }
    // Class and teacher stay, since an activity may have both and checkConflicts compares them.
    form.subjectId = nullptr;
}

// The first slot of the year, in list order, that overlaps the form's times on its day and shares
// its class or its teacher. Slots that only touch do not overlap.
void checkConflicts(storage::Connection& c, const Json& yearId, const EntryForm& form) {
    // Against a stored 08:00–09:00, a form of 08:30–09:30 conflicts, while 09:00–10:00 passes
    // because 09:00 > 09:00 is false. A null id is replaced by 0, which matches no stored row:
    // te.id<>0 then excludes nothing, whereas te.id<>NULL would reject each row and hide the
    // conflicts. For an edit, that condition keeps the slot from conflicting with itself.
    const Json rows = c.select(
        "SELECT te.id,te.start_time,te.end_time FROM timetable_entries te "
        "WHERE te.academic_year_id=$1 AND te.day_of_week=$2 AND te.id<>$3 "
        "AND te.start_time<$4 AND te.end_time>$5 "
        "AND ((te.class_id IS NOT NULL AND te.class_id=$6) OR (te.teacher_id IS NOT NULL AND te.teacher_id=$7)) "
        "ORDER BY te.day_of_week,te.start_time,te.end_time,te.id LIMIT 1",
        Json::array({yearId, form.day, form.id.is_null() ? Json(0) : form.id, form.end, form.start,
                     form.classId.is_null() ? Json(0) : form.classId,
                     form.teacherId.is_null() ? Json(0) : form.teacherId}));
    if (rows.empty()) return;
    const Json& other = rows.front();
    throw AppError("Conflit d’horaire détecté avec le créneau " + other["start_time"].get<std::string>() + "–" +
                   other["end_time"].get<std::string>() + ".");
}

Json writeEntry(storage::Connection& c, const Json& yearId, const EntryForm& form) {
    // Both statements use this order: the INSERT takes $1 to $12 as they stand, and the UPDATE
    // adds the slot's id as $13. A new column has to be placed here and in both texts.
    Json values = Json::array({yearId, form.day, form.start, form.end, form.type, form.classId, form.subjectId,
                               form.teacherId, form.activityId, form.title, form.location, form.notes});
    if (form.id.is_null()) {
        const auto inserted = c.execute(
            "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type,class_id,"
            "subject_id,teacher_id,activity_id,title,location,notes) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)",
            values);
        return {{"id", inserted.lastInsertId}, {"created", true}};
    }
    values.push_back(form.id);
    const auto updated = c.execute(
        "UPDATE timetable_entries SET day_of_week=$2,start_time=$3,end_time=$4,entry_type=$5,class_id=$6,"
        "subject_id=$7,teacher_id=$8,activity_id=$9,title=$10,location=$11,notes=$12 "
        "WHERE id=$13 AND academic_year_id=$1",
        values);
    // Exactly one row must match the id and the year; otherwise the edit is reported as a missing
    // slot instead of a success.
    if (updated.rowsAffected != 1) throw AppError(kEntryNotFound);
    return {{"id", form.id}, {"created", false}};
}

}  // namespace

Json saveTimetableEntry(const Json& args, shell::CommandEnv& env) {
    EntryForm form = readForm(args);
    return env.db.transaction([&](storage::Connection& c) -> Json {
        const Json yearId = yearOfWrite(c, form);
        // Comes before the other checks, so a closed year is reported whatever else is wrong with
        // the form.
        storage::assertYearOpen(env.db, yearId);
        checkTimes(form);
        // The type decides which references are required. Either branch may change the form, and
        // the two calls below work on the result.
        if (form.type == "course") {
            checkCourse(c, yearId, form);
        } else if (form.type == "activity") {
            checkActivity(c, yearId, form);
        } else {
            throw AppError("Type de créneau inconnu.");
        }
        // Runs in the same transaction as the write, so the slots it compares with are those the
        // new row joins.
        checkConflicts(c, yearId, form);
        return writeEntry(c, yearId, form);
    });
}

}  // namespace tavelune::school
