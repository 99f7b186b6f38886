/*
 * Drives the timetable commands by name against a real database and checks their answers, their
 * French refusal texts and the rows they leave behind. Each test starts from the school built by
 * the fixture's SetUp, with course() and activity() supplying valid forms in which a test changes
 * only the fields it cares about. ok() and save() expect success, refusal() expects failure and
 * returns its message, while rows() and count() look at the tables directly. Order matters inside
 * a test: a slot saved earlier takes part in the conflict check of the later saves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "school/screens/timetable/timetable_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using Timetable = testing::TimetableSchool;

// The expected texts are written out here, so rewording a refusal in the command makes these tests
// fail.
constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
constexpr const char* kEndBeforeStart = "L’heure de fin doit être après l’heure de début.";
constexpr const char* kCourseIncomplete = "Pour un cours, choisissez la classe, la matière et le professeur.";
constexpr const char* kNotAssigned = "Ce professeur n’est pas affecté à cette matière dans la classe choisie.";
constexpr const char* kNoActivity = "Choisissez une activité parascolaire.";

// Collects one field from each row in answer order, so a single comparison covers both contents
// and sorting. Strings come bare and other values through dump(): an id 7 becomes "7", a null
// becomes "null". The key must exist in each row, because operator[] on a const object cannot add
// it.
std::vector<std::string> column(const Json& rows, const char* key) {
    std::vector<std::string> values;
    for (const Json& row : rows) values.push_back(row[key].is_string() ? row[key].get<std::string>() : row[key].dump());
    return values;
}

TEST_F(Timetable, ListsTheYearsChoicesAndSlots) {
    // 6e A is created before 5e B, so this order cannot be the order of creation.
    EXPECT_EQ(column(ok("timetable.classes", {{"yearId", year}}), "name"), (std::vector<std::string>{"5e B", "6e A"}));
    const Json subjects = ok("timetable.subjects", {{"yearId", year}});
    // A subject is listed once for each class that has it: maths in 6e A and 5e B gives two rows,
    // French in 6e A gives one.
    EXPECT_EQ(column(subjects, "name"), (std::vector<std::string>{"Français", "Mathématiques", "Mathématiques"}));
    EXPECT_EQ(subjects[0]["class_id"], classA);
    EXPECT_TRUE(subjects[0].contains("default_coefficient"));

    // Active teachers only, and only what the choices show.
    const Json teachers = ok("timetable.teachers");
    EXPECT_EQ(column(teachers, "last_name"), (std::vector<std::string>{"Rabe", "Zafy"}));
    // Comparing the whole object makes an extra field fail the test, for instance the base_salary
    // that the fixture stores for each teacher.
    EXPECT_EQ(teachers[0], (Json{{"id", rabe}, {"last_name", "Rabe"}, {"first_name", "Hery"}}));

    const Json assignments = ok("timetable.assignments", {{"yearId", year}});
    // The fixture stores four assignments for this year. Andry's French one is missing here
    // because he is archived.
    EXPECT_EQ(column(assignments, "last_name"), (std::vector<std::string>{"Rabe", "Rabe", "Zafy"}));
    EXPECT_EQ(assignments[2],
              (Json{{"teacher_id", zafy}, {"class_id", classA}, {"subject_id", french}, {"last_name", "Zafy"},
                    {"first_name", "Mamy"}}));
    // Chorale belongs to the other year and must stay out.
    EXPECT_EQ(column(ok("timetable.activities", {{"yearId", year}}), "name"), (std::vector<std::string>{"Échecs"}));

    // The three saves run against the expected order: Tuesday 10:00, Tuesday 08:00, then Monday
    // 08:00. The list below therefore has to sort by day first and by start time second.
    save(course({{"day_of_week", 2}, {"start_time", "10:00"}, {"end_time", "11:00"}}));
    save(course({{"day_of_week", 2}, {"start_time", "08:00"}, {"end_time", "09:00"}, {"class_id", classB}}));
    save(activity({{"day_of_week", 1}, {"teacher_id", zafy}, {"location", "Cour"}}));
    // Inserted by SQL because this course has neither subject nor teacher, which timetable.save
    // refuses.
    insert("INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type,class_id) "
           "VALUES ($1,1,'07:00','08:00','course',$2)",
           Json::array({otherYear, oldClass}));  // another year's slot is not listed
    const Json entries = ok("timetable.entries", {{"yearId", year}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(column(entries, "start_time"), (std::vector<std::string>{"08:00", "08:00", "10:00"}));
    // The common activity has no class but must still be listed, with a null class name instead of
    // a dropped row.
    EXPECT_EQ(entries[0]["class_name"], nullptr);
    EXPECT_EQ(entries[0]["activity_name"], "Échecs");
    EXPECT_EQ(entries[0]["teacher_name"], "Zafy Mamy");
    EXPECT_EQ(entries[1]["class_name"], "5e B");
    EXPECT_EQ(entries[1]["subject_name"], "Mathématiques");
    EXPECT_EQ(entries[1]["teacher_name"], "Rabe Hery");
    EXPECT_TRUE(entries[1].contains("created_at"));
}

// Each form fails at the first rule it breaks, in the order the rules are checked.
TEST_F(Timetable, RefusesAFormAtTheFirstRuleItBreaks) {
    const std::int64_t closed = school.year("2023–2024", "2023-09-01", "2024-07-15", YearState::Closed);
    struct Case {
        const char* what;
        Json form;
        std::string message;
    };
    // Rows with two faults fix the order of the checks. An end of 07:59 with no class answers with
    // the time message, so times are checked before the choices of a course. A class of another
    // year also reads differently by type: a course is refused as not assigned, an activity as a
    // class not found.
    const std::vector<Case> cases = {
        {"closed year before bad times", course({{"yearId", closed}, {"end_time", "07:00"}}), kClosed},
        {"no year", course({{"yearId", nullptr}}), "Année scolaire introuvable."},
        {"unknown year", course({{"yearId", 999}}), "Année scolaire introuvable."},
        {"day outside the week", course({{"day_of_week", 8}}), "Choisissez un jour de la semaine."},
        {"empty start", course({{"start_time", ""}}), "Indiquez l’heure de début et l’heure de fin au format HH:MM."},
        {"unpadded time", course({{"start_time", "8:00"}}), "Indiquez l’heure de début et l’heure de fin au format HH:MM."},
        {"end equal to start", course({{"end_time", "08:00"}}), kEndBeforeStart},
        {"end before start, course incomplete too", course({{"end_time", "07:59"}, {"class_id", nullptr}}), kEndBeforeStart},
        {"course without class", course({{"class_id", nullptr}}), kCourseIncomplete},
        {"course without subject", course({{"subject_id", nullptr}}), kCourseIncomplete},
        {"course without teacher", course({{"teacher_id", nullptr}}), kCourseIncomplete},
        {"teacher of another subject", course({{"subject_id", french}}), kNotAssigned},
        {"subject not assigned in that class", course({{"class_id", classB}, {"subject_id", french}}), kNotAssigned},
        {"archived teacher", course({{"subject_id", french}, {"teacher_id", andry}}), kNotAssigned},
        {"class of another year", course({{"class_id", oldClass}, {"subject_id", oldMaths}}), kNotAssigned},
        {"activity without activity", activity({{"activity_id", nullptr}}), kNoActivity},
        {"activity of another year", activity({{"activity_id", oldChoir}}), kNoActivity},
        {"activity for a class of another year", activity({{"class_id", oldClass}}),
         "Classe introuvable pour l’année scolaire sélectionnée."},
        {"unknown type", course({{"entry_type", "exam"}}), "Type de créneau inconnu."},
    };
    // Without a year argument assign() files the row under `year`. The case with oldClass and
    // oldMaths must then be refused even though a matching assignment row exists, since that class
    // and subject belong to otherYear.
    assign(rabe, oldClass, oldMaths);  // in the other year: not an assignment of `year`
    for (const Case& c : cases) EXPECT_EQ(refusal("timetable.save", c.form), c.message) << c.what;
    // No refused form may leave a row behind. It also means that no case could have run into a
    // slot left by an earlier one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM timetable_entries"), 0);
}

TEST_F(Timetable, WritesTheSlotTrimmedWithEmptyChoicesAsNull) {
    // The texts carry spaces and a tab at their ends, and the form still names chess although it
    // is a course, as if the type had been switched after choosing an activity.
    const Json created = ok("timetable.save", course({{"title", "  Révision "}, {"location", " Salle 3 "},
                                                      {"notes", "\tapporter le compas "}, {"activity_id", chess}}));
    EXPECT_EQ(created["created"], true);
    const Json row = rows("SELECT * FROM timetable_entries WHERE id=$1", Json::array({created["id"]})).front();
    EXPECT_EQ(row["academic_year_id"], year);
    EXPECT_EQ(row["day_of_week"], 1);
    EXPECT_EQ(row["entry_type"], "course");
    EXPECT_EQ(row["title"], "Révision");
    EXPECT_EQ(row["location"], "Salle 3");
    EXPECT_EQ(row["notes"], "apporter le compas");
    EXPECT_EQ(row["activity_id"], nullptr);  // a course names no activity

    // Same Monday 08:00–09:00 as the course above, yet accepted: with neither class nor teacher,
    // the slot has nothing in common with it to conflict over.
    const std::int64_t common = save(activity({{"subject_id", maths}}));
    const Json commonRow = rows("SELECT * FROM timetable_entries WHERE id=$1", Json::array({common})).front();
    EXPECT_EQ(commonRow["class_id"], nullptr);
    EXPECT_EQ(commonRow["subject_id"], nullptr);  // an activity slot names no subject
    EXPECT_EQ(commonRow["teacher_id"], nullptr);
    EXPECT_EQ(commonRow["activity_id"], chess);

    // An edit keeps the slot's own year, whatever year the page names.
    const Json edited = ok("timetable.save", course({{"id", created["id"]}, {"yearId", otherYear}, {"day_of_week", 5},
                                                     {"start_time", "14:00"}, {"end_time", "15:30"}}));
    // The answer holds these two fields and no more; `created` is what tells an edit from an
    // insertion.
    EXPECT_EQ(edited, (Json{{"id", created["id"]}, {"created", false}}));
    const Json after = rows("SELECT * FROM timetable_entries WHERE id=$1", Json::array({created["id"]})).front();
    EXPECT_EQ(after["academic_year_id"], year);
    EXPECT_EQ(after["day_of_week"], 5);
    EXPECT_EQ(after["start_time"], "14:00");
    // An edit replaces the whole form. The empty title sent here overwrites Révision, and it is
    // stored as an empty string, unlike the empty choices, which become null.
    EXPECT_EQ(after["title"], "");
    EXPECT_EQ(refusal("timetable.save", course({{"id", 999}})), "Créneau introuvable.");
}

TEST_F(Timetable, RefusesOverlapsOfOneClassOrOneTeacherOnADay) {
    save(course());  // 6e A, Rabe, Monday 08:00–09:00
    struct Case {
        const char* what;
        Json form;
        bool accepted;
    };
    // The cases run in sequence and accepted slots stay in the table. The second form,
    // 08:30–09:30, thus overlaps both the first slot and the 09:00–10:00 one just accepted, and
    // the message must name the earlier. The end of a slot is exclusive: starting at 09:00 is
    // accepted, while 08:59–09:00 shares one minute and is refused.
    const std::vector<Case> cases = {
        {"touching, same class", course({{"start_time", "09:00"}, {"end_time", "10:00"}, {"subject_id", french},
                                         {"teacher_id", zafy}}),
         true},
        {"same class, other teacher, overlapping", course({{"start_time", "08:30"}, {"end_time", "09:30"},
                                                           {"subject_id", french}, {"teacher_id", zafy}}),
         false},
        {"same teacher in another class", course({{"class_id", classB}}), false},
        {"same times on another day", course({{"day_of_week", 2}}), true},
        {"common activity without supervisor", activity({{"start_time", "07:00"}, {"end_time", "12:00"}}), true},
        {"common activity supervised by the busy teacher", activity({{"teacher_id", rabe}}), false},
        {"activity of the busy class", activity({{"class_id", classA}, {"start_time", "08:59"}}), false},
    };
    for (const Case& c : cases) {
        // call() leaves the outcome unjudged, which this loop needs because ok() and refusal()
        // each record a failure for the opposite result.
        const shell::Outcome outcome = call("timetable.save", c.form);
        EXPECT_EQ(outcome.ok, c.accepted) << c.what << ": " << outcome.error;
        // The common activity accepted at 07:00–12:00 starts earlier than the slot named here, but
        // it has no class and no teacher, so it must not be the one reported.
        if (!c.accepted) {
            EXPECT_EQ(outcome.error, "Conflit d’horaire détecté avec le créneau 08:00–09:00.") << c.what;
        }
    }
}

TEST_F(Timetable, ConflictsNameTheFirstOverlappingSlotAndIgnoreOtherClassesAndYears) {
    // These three slots are saved from latest to earliest, so the slot named in the message cannot
    // simply be the first one inserted.
    save(course({{"class_id", classB}, {"start_time", "10:00"}, {"end_time", "11:00"}}));
    save(course({{"start_time", "09:30"}, {"end_time", "10:00"}, {"subject_id", french}, {"teacher_id", zafy}}));
    save(course({{"start_time", "08:00"}, {"end_time", "08:45"}, {"subject_id", french}, {"teacher_id", zafy}}));
    // The same teacher all morning in the other year:
    assign(rabe, oldClass, oldMaths, otherYear);
    // Starting at 07:00, this slot would be named first if conflicts were searched across years.
    // It also covers 08:45–09:30, so the last save of this test passes only if the other year is
    // ignored.
    save(withChanges(course(), {{"yearId", otherYear}, {"class_id", oldClass}, {"subject_id", oldMaths},
                                {"start_time", "07:00"}, {"end_time", "12:00"}}));

    // Rabe in 6e A from 08:15 to 10:30 meets 08:00–08:45 (class) first, in list order.
    EXPECT_EQ(refusal("timetable.save", course({{"start_time", "08:15"}, {"end_time", "10:30"}})),
              "Conflit d’horaire détecté avec le créneau 08:00–08:45.");
    // From 08:45 to 09:30 it touches both 6e A slots and 5e B stays later: accepted.
    save(course({{"start_time", "08:45"}, {"end_time", "09:30"}}));
}

TEST_F(Timetable, EditingASlotDoesNotConflictWithItselfAndRechecksItsTeacher) {
    const std::int64_t slot = save(course({{"subject_id", french}, {"teacher_id", zafy}}));
    // Day, times, class and teacher are those of the stored row, so this save would be refused if
    // the check did not leave out the slot being edited.
    save(course({{"id", slot}, {"subject_id", french}, {"teacher_id", zafy}, {"location", "Salle 2"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM timetable_entries WHERE location='Salle 2'"), 1);

    // Once the teacher is archived, or loses the assignment, the slot cannot be saved again as it is.
    insert("UPDATE teachers SET active=0 WHERE id=$1", Json::array({zafy}));
    EXPECT_EQ(refusal("timetable.save", course({{"id", slot}, {"subject_id", french}, {"teacher_id", zafy}})), kNotAssigned);
    // With Zafy active again, the next refusal can only come from the deleted assignment.
    insert("UPDATE teachers SET active=1 WHERE id=$1", Json::array({zafy}));
    insert("DELETE FROM teacher_assignments WHERE teacher_id=$1", Json::array({zafy}));
    EXPECT_EQ(refusal("timetable.save", course({{"id", slot}, {"subject_id", french}, {"teacher_id", zafy}})), kNotAssigned);
    // The slot is not locked for good: naming a teacher who now holds the assignment lets the same
    // edit through.
    assign(rabe, classA, french);
    save(course({{"id", slot}, {"subject_id", french}, {"teacher_id", rabe}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM timetable_entries WHERE teacher_id=$1", Json::array({rabe})), 1);
}

TEST_F(Timetable, AClosedYearRefusesEveryWriteToItsSlots) {
    // Saved before the closing, because afterwards no slot can be added to this year.
    const std::int64_t slot = save(course());
    school.closeYear(year);
    // 10:00–11:00 is free and the form is otherwise valid, so the closed year is the only ground
    // for refusal.
    EXPECT_EQ(refusal("timetable.save", course({{"start_time", "10:00"}, {"end_time", "11:00"}})), kClosed);
    // The slot's own year decides, not the year the page names.
    EXPECT_EQ(refusal("timetable.save", course({{"id", slot}, {"yearId", otherYear}})), kClosed);
    EXPECT_EQ(refusal("timetable.delete", {{"id", slot}}), kClosed);
    // One slot remains: the new one was not inserted and the old one was not deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM timetable_entries"), 1);
    EXPECT_EQ(rows("SELECT start_time FROM timetable_entries").front()["start_time"], "08:00");
    EXPECT_EQ(ok("timetable.entries", {{"yearId", year}}).size(), 1u);  // still readable
}

TEST_F(Timetable, DeletesASlotByItsId) {
    const std::int64_t first = save(course());
    const std::int64_t second = save(course({{"day_of_week", 3}}));
    EXPECT_EQ(ok("timetable.delete", {{"id", first}}), nullptr);
    // column() turns numeric ids into text, hence the to_string on the expected side.
    EXPECT_EQ(column(rows("SELECT id FROM timetable_entries"), "id"), (std::vector<std::string>{std::to_string(second)}));
    // Deleting the same slot twice is a refusal, not a silent success.
    EXPECT_EQ(refusal("timetable.delete", {{"id", first}}), "Créneau introuvable.");
}

TEST_F(Timetable, EveryCommandNeedsASignedInUser) {
    session.signOut();
    // The arguments have to be complete, because call() checks them before the dispatcher runs and
    // a missing one would answer with another message. No slot 1 exists either, so the sign-in
    // refusal for the deletion shows that access is decided before any lookup.
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"timetable.classes", {{"yearId", year}}},
             {"timetable.teachers", Json::object()},
             {"timetable.entries", {{"yearId", year}}},
             {"timetable.save", course()},
             {"timetable.delete", {{"id", 1}}},
             {"timetable.print", {{"yearId", year}, {"classId", classA}}}}) {
        EXPECT_EQ(refusal(name, args), shell::kSignInRequired) << name;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM timetable_entries"), 0);
}

}  // namespace
}  // namespace tavelune::school
