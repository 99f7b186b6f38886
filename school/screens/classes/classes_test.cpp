/*
 * Runs the class commands against a database and checks both their answers and the rows they leave
 * behind. Each test starts from the fixture, which registers the commands, signs a secretary in
 * and creates two years. Classes are made through classes.save itself, so the listing and deletion
 * tests also depend on saving, while pupils, links and payments are put in by the school helper or
 * by direct SQL. Refusals are compared by their full French message, so a change of wording breaks
 * these tests.
 */
#include "school/screens/classes/classes.hpp"

#include <gtest/gtest.h>

#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// googletest builds a new fixture object for each TEST_F and runs SetUp before its body, so the
// two ids are set afresh and one test's values do not reach the next.
struct ClassesCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;
    std::int64_t otherYear = 0;

    void SetUp() override {
        registerClassesCommands(table);
        signInAs("secretaire");
        // Only this year is passed as Active. The other keeps the helper's default state, which
        // still accepts new classes, as the tests that save into otherYear show.
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
    }
    Json save(Json form) { return ok("classes.save", form); }
    // Returns the whole answer of the save, so callers that need the class pick ["id"] out of it.
    Json newClass(std::int64_t inYear, const std::string& name) {
        return save({{"yearId", inYear}, {"name", name}, {"level", ""}, {"room", ""}, {"capacity", 0}});
    }
    // The enrolment goes into `year` whatever class is given, so pass a class of that year. The
    // result is the enrolment's id, which the tests use to withdraw or delete it.
    std::int64_t enrol(std::int64_t classId, const std::string& number) {
        return school.enrolNewPupil(year, classId, number, "Rasoa", "");
    }
};

// 6e B is saved before 6e A, so a list in order of creation would fail the checks on positions 0
// and 1.
TEST_F(ClassesCommands, ListsTheYearsClassesByNameWithTheirHeadcount) {
    const Json b = save({{"yearId", year}, {"name", "6e B"}, {"level", "Collège"}, {"room", "12"}, {"capacity", 40}});
    EXPECT_EQ(b["created"], true);
    const Json a = newClass(year, "6e A");
    // Belongs to the other year: without the year condition the list would have three entries
    // instead of two.
    newClass(otherYear, "CM2");
    enrol(b["id"].get<std::int64_t>(), "M-1");
    const std::int64_t withdrawn = enrol(b["id"].get<std::int64_t>(), "M-2");
    insert("UPDATE enrollments SET status='withdrawn' WHERE id=$1", Json::array({withdrawn}));  // counted all the same

    const Json list = ok("classes.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "6e A");
    EXPECT_EQ(list[0]["student_count"], 0);
    EXPECT_EQ(list[1]["name"], "6e B");
    EXPECT_EQ(list[1]["level"], "Collège");
    EXPECT_EQ(list[1]["room"], "12");
    EXPECT_EQ(list[1]["capacity"], 40);
    EXPECT_EQ(list[1]["student_count"], 2);
    EXPECT_EQ(list[1]["academic_year_id"], year);
    // A year that does not exist gives an empty list, not a refusal.
    EXPECT_TRUE(ok("classes.list", {{"yearId", 999}}).empty());
}

// Four saves pass and the fifth is refused, which leaves three rows in the first year: "6e A", "6e
// a" and " 6e A". The fourth row is in the other year and stays out of that count.
TEST_F(ClassesCommands, NamesAreUniquePerYearAsStored) {
    newClass(year, "6e A");
    newClass(year, "6e a");     // letter case counts
    newClass(year, " 6e A");    // so do surrounding blanks: stored as typed
    newClass(otherYear, "6e A");  // another year
    EXPECT_EQ(refusal("classes.save", {{"yearId", year}, {"name", "6e A"}}), "Une classe porte déjà ce nom cette année.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes WHERE academic_year_id=$1", Json::array({year})), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes WHERE name=' 6e A'"), 1);
}

TEST_F(ClassesCommands, FormRefusals) {
    // Each case spoils one thing in a form that would otherwise do, so the message tells which
    // check was hit: a blank name, a negative or fractional capacity, a year that is null, left
    // out or unknown, and an id without a class.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {{{"yearId", year}, {"name", "  \t"}}, "Le nom de la classe est obligatoire."},
        {{{"yearId", year}, {"name", ""}}, "Le nom de la classe est obligatoire."},
        {{{"yearId", year}, {"name", "6e A"}, {"capacity", -1}}, "La capacité doit être un nombre entier positif ou nul."},
        {{{"yearId", year}, {"name", "6e A"}, {"capacity", 2.5}}, "La capacité doit être un nombre entier positif ou nul."},
        {{{"yearId", nullptr}, {"name", "6e A"}}, "Année scolaire introuvable."},
        {{{"name", "6e A"}}, "Année scolaire introuvable."},
        {{{"yearId", 999}, {"name", "6e A"}}, "Année scolaire introuvable."},
        {{{"id", 999}, {"yearId", year}, {"name", "6e A"}}, "Classe introuvable."},
    };
    // The cases share one assertion line, so the form is printed on failure to show which of them
    // broke.
    for (const auto& c : cases) EXPECT_EQ(refusal("classes.save", c.form), c.error) << c.form.dump();
    // Zero is the right count because no class was created before the loop: a refused form that
    // still wrote its row would show here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 0);

    // An empty capacity is 0.
    save({{"yearId", year}, {"name", "6e A"}, {"capacity", nullptr}});
    // The whole row is compared, so a level and room left out of the form must be stored as empty
    // strings and not as NULL.
    EXPECT_EQ(rows("SELECT capacity, level, room FROM classes")[0], (Json{{"capacity", 0}, {"level", ""}, {"room", ""}}));
}

TEST_F(ClassesCommands, EditChangesTheFieldsAndKeepsTheYear) {
    const std::int64_t id = newClass(year, "6e A")["id"].get<std::int64_t>();
    // This second class is there for the last check, where the edited class tries to take its
    // name.
    newClass(year, "6e B");
    // Two values are chosen to differ from what a plain edit would send: the year is the other
    // one, which must be ignored, and the name ends in a blank, which must be kept.
    const Json answer =
        save({{"id", id}, {"yearId", otherYear}, {"name", "6e C "}, {"level", "Collège"}, {"room", "S1"}, {"capacity", 35}});
    EXPECT_EQ(answer, (Json{{"id", id}, {"created", false}}));
    const Json row = rows("SELECT * FROM classes WHERE id=$1", Json::array({id}))[0];
    EXPECT_EQ(row["name"], "6e C ");
    EXPECT_EQ(row["level"], "Collège");
    EXPECT_EQ(row["room"], "S1");
    EXPECT_EQ(row["capacity"], 35);
    EXPECT_EQ(row["academic_year_id"], year);  // the page's year does not move a class
    // The unique name holds for a rename as well as for a new class.
    EXPECT_EQ(refusal("classes.save", {{"id", id}, {"yearId", year}, {"name", "6e B"}}),
              "Une classe porte déjà ce nom cette année.");
}

TEST_F(ClassesCommands, AClosedYearRefusesEveryWriteWhateverThePageSays) {
    // The class has to exist before the year is closed, since a closed year would refuse to create
    // it.
    const std::int64_t id = newClass(year, "6e A")["id"].get<std::int64_t>();
    school.closeYear(year);
    const std::string closed = "Cette année est clôturée et ne peut plus être modifiée.";
    EXPECT_EQ(refusal("classes.save", {{"yearId", year}, {"name", "6e B"}}), closed);
    // An edit or a deletion checks the class's own year, not the one the page names.
    EXPECT_EQ(refusal("classes.save", {{"id", id}, {"yearId", otherYear}, {"name", "6e Z"}}), closed);
    EXPECT_EQ(refusal("classes.delete", {{"id", id}}), closed);
    // otherYear is still open, so a guard that believed the page would let the edit through and
    // the name read here would be "6e Z".
    EXPECT_EQ(rows("SELECT name FROM classes")[0]["name"], "6e A");
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 1);
}

TEST_F(ClassesCommands, DeletionIsRefusedWhilePupilsAreEnrolled) {
    const std::int64_t id = newClass(year, "6e A")["id"].get<std::int64_t>();
    const std::int64_t enrolment = enrol(id, "M-1");
    EXPECT_EQ(refusal("classes.delete", {{"id", id}}), "Cette classe contient des élèves. Déplacez-les avant de la supprimer.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 1);

    // Removes the enrolment row itself, leaving the class without pupils. The delete refused above
    // then goes through with the same arguments.
    insert("DELETE FROM enrollments WHERE id=$1", Json::array({enrolment}));
    EXPECT_TRUE(ok("classes.delete", {{"id", id}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 0);
    // Deleting the same class twice is a refusal the second time, not a silent success.
    EXPECT_EQ(refusal("classes.delete", {{"id", id}}), "Classe introuvable.");
}

TEST_F(ClassesCommands, DeletionTakesTheClassLinksAndKeepsPayments) {
    const std::int64_t gone = newClass(year, "6e A")["id"].get<std::int64_t>();
    // The paying pupil is enrolled here, so the class to delete has no enrolment and the refusal
    // on enrolled pupils does not get in the way.
    const std::int64_t stays = newClass(year, "5e A")["id"].get<std::int64_t>();
    const std::int64_t teacher = school.teacher("P-1", "Rakoto");
    const std::int64_t subject = school.subject(year, "Maths");
    insert("INSERT INTO teacher_classes (academic_year_id, teacher_id, class_id) VALUES ($1,$2,$3)", Json::array({year, teacher, gone}));
    insert("INSERT INTO subject_classes (academic_year_id, subject_id, class_id) VALUES ($1,$2,$3)", Json::array({year, subject, gone}));
    insert("INSERT INTO teacher_assignments (academic_year_id, teacher_id, class_id, subject_id) VALUES ($1,$2,$3,$4)",
           Json::array({year, teacher, gone, subject}));
    insert("INSERT INTO payment_fee_types (academic_year_id, class_id, name) VALUES ($1,$2,'Écolage')", Json::array({year, gone}));
    insert("INSERT INTO timetable_entries (academic_year_id, day_of_week, start_time, end_time, entry_type, class_id) "
           "VALUES ($1,1,'08:00','09:00','course',$2)",
           Json::array({year, gone}));
    // A pupil who paid while in the deleted class and has moved to another one since.
    const std::int64_t enrolment = enrol(stays, "M-1");
    // The payment points at the deleted class while its enrolment belongs to the other one: this
    // is the only link between the pupil and the class that goes.
    insert("INSERT INTO payments (academic_year_id, enrollment_id, class_id, payment_date, amount) VALUES ($1,$2,$3,'2025-10-01',5000)",
           Json::array({year, enrolment, gone}));

    ok("classes.delete", {{"id", gone}});
    // Each of these tables was given exactly one row, tied to the deleted class, so zero means the
    // link went with it. The name is joined into the text because SQL cannot bind a table name as
    // a parameter.
    for (const char* table : {"teacher_classes", "subject_classes", "teacher_assignments", "payment_fee_types", "timetable_entries"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    // The payment line survives and only its class is emptied.
    EXPECT_EQ(rows("SELECT class_id FROM payments")[0]["class_id"], nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM subjects"), 1);
}

TEST_F(ClassesCommands, EveryCommandNeedsASignedInUser) {
    session.signOut();
    EXPECT_EQ(refusal("classes.list", {{"yearId", year}}), shell::kSignInRequired);
    EXPECT_EQ(refusal("classes.save", {{"yearId", year}, {"name", "6e A"}}), shell::kSignInRequired);
    // No class has the id 1 here, so the sign-in message also shows that the session is checked
    // before the class is looked up.
    EXPECT_EQ(refusal("classes.delete", {{"id", 1}}), shell::kSignInRequired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes"), 0);
}

}  // namespace
}  // namespace tavelune::school
