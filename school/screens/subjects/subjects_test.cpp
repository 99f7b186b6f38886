/*
 * Runs the subjects commands against a database on file and checks both their answers and the rows
 * they leave. Every test starts from the same fixture: a signed-in user, two years, three classes
 * and no subject yet. Answers come through ok and refusal texts through refusal, while count, rows
 * and dump look at the tables behind the commands' backs. Refusals are shown to write nothing by
 * comparing dumps taken before and after. The adding function and the error texts are also tested
 * directly, for inputs a command would not let through.
 */
#include "school/screens/subjects/subjects.hpp"

#include <gtest/gtest.h>

#include "school/screens/subjects/subject_adding.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// The refusal expected from any write into a closed year, whichever command attempts it.
constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";

// Holds the ids the tests build on. Both years have a class named "6e A", so a mix-up between
// years shows as a wrong id even though the names agree.
struct SubjectsCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;
    std::int64_t otherYear = 0;
    std::int64_t sixA = 0;
    std::int64_t sixB = 0;
    std::int64_t otherYearClass = 0;

    void SetUp() override {
        registerSubjectsCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
        // 6e B is created before 6e A on purpose of the listing tests: an order by class id would
        // put 6e B first, an order by name puts 6e A first.
        sixB = school.classIn(year, "6e B");
        sixA = school.classIn(year, "6e A");
        otherYearClass = school.classIn(otherYear, "6e A");
    }
    // Passing 0 for active gives an archived teacher, who can still be linked to classes.
    std::int64_t newTeacher(const std::string& number, const std::string& last, const std::string& first, int active = 1) {
        return school.teacher(number, last, first, {{"active", active}});
    }
    // Writes the teacher's class link straight into the table. Without it subjects.assign refuses
    // the teacher for that class.
    void linkTeacher(std::int64_t inYear, std::int64_t teacher, std::int64_t classId) {
        insert("INSERT INTO teacher_classes (academic_year_id, teacher_id, class_id) VALUES ($1,$2,$3)",
               Json::array({inYear, teacher, classId}));
    }
    // A year of 0 stands for the fixture's open year, because a default argument cannot name a
    // data member. The coefficient is Json so that a whole number and a fractional one can both be
    // sent as they are.
    Json add(std::int64_t classId, const std::string& name, const std::string& code = "", Json coefficient = 1,
             std::int64_t inYear = 0) {
        return ok("subjects.add", {{"yearId", inYear ? inYear : year}, {"classId", classId}, {"name", name},
                                   {"code", code}, {"defaultCoefficient", coefficient}});
    }
    // Only builds the form for the open year; the test decides whether to send it through ok or
    // refusal.
    Json assign(std::int64_t classId, std::int64_t subjectId, std::int64_t teacherId) {
        return {{"yearId", year}, {"classId", classId}, {"subjectId", subjectId}, {"teacherId", teacherId}};
    }
    // subjects.add answers with subjectId, the default key; pass "id" for the answer of
    // subjects.assign.
    std::int64_t id(const Json& answer, const char* key = "subjectId") { return answer[key].get<std::int64_t>(); }
    // Reads through a connection of its own, so the text reflects what has been committed to the
    // file and not what a writer still holds open.
    std::string dump() {
        storage::Connection reader(db->file());
        return tavelune::testing::dumpDatabase(reader);
    }
};

TEST_F(SubjectsCommands, AddingCreatesTheSubjectOnceAndLinksItToTheClass) {
    // The blanks and the tab around name and code must be gone from the stored row, as the checks
    // on the subject show.
    const Json maths = add(sixA, "  Mathématiques ", " MATH\t", 3);
    EXPECT_EQ(maths["linkCreated"], true);
    EXPECT_EQ(maths["classId"], sixA);
    const Json subject = db->selectOne("SELECT * FROM subjects WHERE id=$1", Json::array({id(maths)}));
    EXPECT_EQ(subject["name"], "Mathématiques");
    EXPECT_EQ(subject["code"], "MATH");
    EXPECT_EQ(subject["academic_year_id"], year);
    // The form sent the integer 3, and the column must hold it as a real. The expression gives 1
    // only if both the type and the value are right.
    EXPECT_EQ(count("SELECT typeof(default_coefficient)='real' AND default_coefficient=3 FROM subjects"), 1);

    // Another class, another letter case: the stored subject is linked, its name, code and coefficient win.
    const Json again = add(sixB, "MATHéMATIQUES", "XX", 5);
    // The é is lower case in both spellings and has to match as it is; only the plain letters
    // around it fold.
    EXPECT_EQ(id(again), id(maths));
    EXPECT_EQ(again["linkCreated"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM subjects"), 1);

    // The same class again: reported, no row written (SQLite still counts the ignored link's id).
    const auto subjectRows = [&] { return rows("SELECT * FROM subjects").dump() + rows("SELECT * FROM subject_classes").dump(); };
    // Compares the rows of the two tables rather than the whole database, since the id counter may
    // move even when no link is written.
    const std::string before = subjectRows();
    const Json twice = add(sixA, "mathématiques");
    EXPECT_EQ(twice["linkCreated"], false);
    EXPECT_EQ(id(twice), id(maths));
    EXPECT_EQ(subjectRows(), before);

    // Only A–Z fold: an accented capital makes another subject; so does another year.
    const Json upper = add(sixA, "Éveil");
    const Json lower = add(sixA, "éveil");
    EXPECT_NE(id(upper), id(lower));
    const Json nextYear = add(otherYearClass, "Mathématiques", "", 1, otherYear);
    EXPECT_NE(id(nextYear), id(maths));
    // The three are Mathématiques, Éveil and éveil; the Mathématiques of the other year is a
    // separate subject and falls outside the filter.
    EXPECT_EQ(count("SELECT COUNT(*) FROM subjects WHERE academic_year_id=$1", Json::array({year})), 3);

    const Json links = ok("subjects.links", {{"yearId", year}});
    // Three links in 6e A and one in 6e B. The link made in the other year must not appear.
    ASSERT_EQ(links.size(), 4u);
    // In UTF-8 É is C3 89 and é is C3 A9, both above the 4D of M. Mathématiques therefore comes
    // before Éveil, and Éveil before éveil.
    const std::pair<const char*, const char*> order[] = {
        {"6e A", "Mathématiques"}, {"6e A", "Éveil"}, {"6e A", "éveil"}, {"6e B", "Mathématiques"}};  // byte order
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i]["class_name"], order[i].first) << i;
        EXPECT_EQ(links[i]["name"], order[i].second) << i;
    }
    EXPECT_EQ(links[0]["code"], "MATH");
    EXPECT_EQ(links[0]["default_coefficient"], 3);
    EXPECT_EQ(links[0]["class_id"], sixA);
    // In a listed link "id" is the subject's and "link_id" the link's. Both are checked, because
    // swapping them would make a removal hit another row.
    EXPECT_EQ(links[0]["id"], id(maths));
    EXPECT_EQ(links[0]["link_id"],
              count("SELECT id FROM subject_classes WHERE subject_id=$1 AND class_id=$2", Json::array({id(maths), sixA})));
    // The lists do not check the year: an unknown one gives an empty answer, not a refusal.
    EXPECT_TRUE(ok("subjects.links", {{"yearId", 999}}).empty());
}

TEST_F(SubjectsCommands, AdditionRefusalsComeInOrderAndWriteNothing) {
    school.closeYear(otherYear);
    // Inserted by the fixture and not by a command, so the closed year does not stop it. The class
    // really belongs to that year, which leaves the closure as the only thing wrong in its case.
    const std::int64_t stranger = school.classIn(otherYear, "CM2");
    // The checks run in the order year, class chosen, name, coefficient, class belongs to the
    // year. Several forms break more than one rule to prove it: a null class with a blank name and
    // a coefficient of 0 must be refused for the class. A missing coefficient, null, 0, 2.5 and -2
    // all get the same sentence.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {{{"yearId", nullptr}, {"classId", nullptr}, {"name", ""}}, "Année scolaire introuvable."},
        {{{"yearId", 999}, {"classId", sixA}, {"name", "Histoire"}, {"defaultCoefficient", 1}}, "Année scolaire introuvable."},
        {{{"yearId", otherYear}, {"classId", stranger}, {"name", "Histoire"}, {"defaultCoefficient", 1}}, kClosed},
        {{{"yearId", year}, {"classId", nullptr}, {"name", " "}, {"defaultCoefficient", 0}}, "Choisissez la classe concernée."},
        {{{"yearId", year}, {"classId", 0}, {"name", "Histoire"}, {"defaultCoefficient", 1}}, "Choisissez la classe concernée."},
        {{{"yearId", year}, {"classId", sixA}, {"name", " \t\u00a0"}, {"defaultCoefficient", 0}}, "Saisissez le nom de la matière."},
        {{{"yearId", year}, {"classId", sixA}, {"name", ""}}, "Saisissez le nom de la matière."},
        {{{"yearId", year}, {"classId", sixA}, {"name", "Histoire"}}, "Le coefficient doit être un nombre entier positif."},
        {{{"yearId", year}, {"classId", sixA}, {"name", "Histoire"}, {"defaultCoefficient", nullptr}}, "Le coefficient doit être un nombre entier positif."},
        {{{"yearId", year}, {"classId", sixA}, {"name", "Histoire"}, {"defaultCoefficient", 0}}, "Le coefficient doit être un nombre entier positif."},
        {{{"yearId", year}, {"classId", sixA}, {"name", "Histoire"}, {"defaultCoefficient", 2.5}}, "Le coefficient doit être un nombre entier positif."},
        {{{"yearId", year}, {"classId", sixA}, {"name", "Histoire"}, {"defaultCoefficient", -2}}, "Le coefficient doit être un nombre entier positif."},
        {{{"yearId", year}, {"classId", otherYearClass}, {"name", "Histoire"}, {"defaultCoefficient", 1}},
         "La classe choisie n’appartient pas à l’année scolaire active."},
        {{{"yearId", year}, {"classId", 999}, {"name", "Histoire"}, {"defaultCoefficient", 1}},
         "La classe choisie n’appartient pas à l’année scolaire active."},
    };
    // Taken once the closed year and its class are in place, so the single comparison after the
    // loop covers the refused forms and nothing else.
    const std::string before = dump();
    for (const Case& test : cases) EXPECT_EQ(refusal("subjects.add", test.form), test.error) << test.form.dump();
    EXPECT_EQ(dump(), before);
}

TEST_F(SubjectsCommands, TheAddingFunctionChecksItsYearFirst) {
    // Called without the command, whose open-year check would answer first with "Année scolaire
    // introuvable." and hide the function's own test of the year.
    storage::Connection direct(db->file());
    storage::Connection* writer = &direct;
    // Null, zero, a negative, a fraction and a number sent as text all count as no year. The other
    // fields are invalid too, so the expected sentence also proves that the year is tested first.
    for (const Json& yearId : {Json(nullptr), Json(0), Json(-1), Json(1.5), Json("1")}) {
        try {
            addSubjectToClass(*writer, {yearId, Json(nullptr), "", "", Json(nullptr)});
            // Reached only when nothing was thrown; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << yearId.dump();
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), "Aucune année scolaire active.") << yearId.dump();
        }
    }
    // 2.0 is a floating-point number to JSON but has no fractional part, so it is accepted as a
    // coefficient where 2.5 is refused.
    const SubjectAdded added = addSubjectToClass(*writer, {Json(year), Json(sixA), "Anglais", "", Json(2.0)});
    EXPECT_TRUE(added.linkCreated);
    EXPECT_EQ(count("SELECT default_coefficient FROM subjects WHERE id=$1", Json::array({added.subjectId})), 2);
}

TEST_F(SubjectsCommands, ErrorTextsOfTheSubjectForm) {
    // A duplicate link is recognised by its columns in the order year, subject, class, whatever
    // the table is called and whatever the case of the words; another order, or the unique name of
    // a subject, passes through unchanged. The busy codes are matched as whole numbers: 5 and 6
    // are reworded, while 517 is not, although it starts with 5.
    const std::pair<std::string, std::string> cases[] = {
        {"error returned from database: (code: 2067) UNIQUE constraint failed: subject_classes.academic_year_id, "
         "subject_classes.subject_id, subject_classes.class_id",
         "Cette matière existe déjà dans cette classe."},
        {"unique constraint failed: x.academic_year_id, x.subject_id, x.class_id", "Cette matière existe déjà dans cette classe."},
        {"UNIQUE constraint failed: x.class_id, x.subject_id, x.academic_year_id",
         "UNIQUE constraint failed: x.class_id, x.subject_id, x.academic_year_id"},
        {"UNIQUE constraint failed: subjects.academic_year_id, subjects.name",
         "UNIQUE constraint failed: subjects.academic_year_id, subjects.name"},
        {"error returned from database: (code: 787) FOREIGN KEY constraint failed",
         "La classe choisie n’est plus disponible. Fermez la fenêtre puis réessayez."},
        {"error returned from database: (code: 5) database is locked",
         "La base de données est temporairement occupée. Patientez un instant puis réessayez."},
        {"(CODE:6)", "La base de données est temporairement occupée. Patientez un instant puis réessayez."},
        {"(code: 517) something", "(code: 517) something"},
        {"Saisissez le nom de la matière.", "Saisissez le nom de la matière."},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(friendlySubjectError(text), shown) << text;

    // Three sources of text: an error with an empty message takes the default fallback, a thrown
    // int has no message at all and takes the fallback given, and an ordinary error keeps its own
    // words.
    EXPECT_EQ(subjectErrorText(std::make_exception_ptr(AppError(""))), "Enregistrement de la matière impossible.");
    EXPECT_EQ(subjectErrorText(std::make_exception_ptr(42), "repli"), "repli");
    EXPECT_EQ(subjectErrorText(std::make_exception_ptr(AppError("texte"))), "texte");
}

TEST_F(SubjectsCommands, AssignmentsNeedAnActiveTeacherOfTheClassAndASubjectOfTheClass) {
    // Only Rabe can teach in 6e A: Andry is linked to it but archived, and Zafy is linked to 6e B
    // and to a class of the other year.
    const std::int64_t rabe = newTeacher("P-1", "Rabe", "Hery");
    const std::int64_t archived = newTeacher("P-2", "Andry", "Lova", 0);
    const std::int64_t elsewhere = newTeacher("P-3", "Zafy", "Mamy");
    linkTeacher(year, rabe, sixA);
    linkTeacher(year, archived, sixA);
    linkTeacher(year, elsewhere, sixB);
    linkTeacher(otherYear, elsewhere, otherYearClass);
    // Each subject is taught in one class only, so each can serve as the wrong subject for the
    // other class.
    const std::int64_t maths = id(add(sixA, "Mathématiques"));
    const std::int64_t french = id(add(sixB, "Français"));

    // One row per active teacher and class of the year, by name.
    const Json assignable = ok("subjects.assignableTeachers", {{"yearId", year}});
    // Andry is left out as archived, and Zafy appears once because the link in the other year is
    // filtered out.
    ASSERT_EQ(assignable.size(), 2u);
    EXPECT_EQ(assignable[0]["last_name"], "Rabe");
    EXPECT_EQ(assignable[0]["class_id"], sixA);
    EXPECT_EQ(assignable[1]["last_name"], "Zafy");
    EXPECT_EQ(assignable[1]["class_id"], sixB);

    const std::string notOfClass = "Ce professeur n’est pas rattaché à la classe choisie.";
    const std::string notTaught = "Cette matière n’appartient pas à la classe choisie.";
    // In the case of the other year Zafy does belong to the class, so the teacher check passes and
    // the subject, which is linked only in the open year, is what fails. The last form has no year
    // and is refused before either lookup.
    const std::pair<Json, std::string> refusals[] = {
        {assign(sixA, maths, archived), notOfClass},
        {assign(sixA, maths, elsewhere), notOfClass},
        {assign(sixA, french, elsewhere), notOfClass},  // the teacher is checked before the subject
        {assign(sixA, french, rabe), notTaught},
        {assign(sixA, 999, rabe), notTaught},
        {{{"yearId", year}, {"classId", sixA}, {"subjectId", nullptr}, {"teacherId", nullptr}}, notOfClass},
        {{{"yearId", otherYear}, {"classId", otherYearClass}, {"subjectId", maths}, {"teacherId", elsewhere}}, notTaught},
        {{{"classId", sixA}, {"subjectId", maths}, {"teacherId", rabe}}, "Année scolaire introuvable."},
    };
    for (const auto& [form, error] : refusals) EXPECT_EQ(refusal("subjects.assign", form), error) << form.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments"), 0);

    const Json first = ok("subjects.assign", assign(sixA, maths, rabe));
    // count returns the first column of the row, here the id, so this compares the stored row's id
    // with the one in the answer.
    EXPECT_EQ(count("SELECT id FROM teacher_assignments WHERE teacher_id=$1 AND class_id=$2 AND subject_id=$3 AND academic_year_id=$4",
                    Json::array({rabe, sixA, maths, year})),
              id(first, "id"));
    // The same teacher, class, subject and year again: both lookups pass and the insert itself
    // runs into the unique constraint.
    EXPECT_EQ(refusal("subjects.assign", assign(sixA, maths, rabe)), "Cette affectation existe déjà.");
    ok("subjects.assign", assign(sixB, french, elsewhere));

    // An archived teacher's assignment stays listed.
    insert("UPDATE teachers SET active=0 WHERE id=$1", Json::array({rabe}));
    const Json listed = ok("subjects.assignments", {{"yearId", year}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["teacher"], "Rabe Hery");
    EXPECT_EQ(listed[0]["class_name"], "6e A");
    EXPECT_EQ(listed[0]["subject"], "Mathématiques");
    EXPECT_EQ(listed[0]["class_id"], sixA);
    EXPECT_EQ(listed[0]["subject_id"], maths);
    EXPECT_EQ(listed[1]["teacher"], "Zafy Mamy");
    // Archiving Rabe takes that teacher out of the choices for new assignments, leaving Zafy
    // alone, while the listing above still has two rows.
    EXPECT_EQ(ok("subjects.assignableTeachers", {{"yearId", year}}).size(), 1u);
    // Zafy's class link in the other year is not an assignment, so that year's list stays empty.
    EXPECT_TRUE(ok("subjects.assignments", {{"yearId", otherYear}}).empty());
}

TEST_F(SubjectsCommands, RemovingALinkTakesOnlyItsOwnAssignments) {
    const std::int64_t rabe = newTeacher("P-1", "Rabe", "Hery");
    linkTeacher(year, rabe, sixA);
    linkTeacher(year, rabe, sixB);
    const std::int64_t maths = id(add(sixA, "Mathématiques"));
    // Reuses the subject created for 6e A, so the one id in maths now stands for both classes.
    add(sixB, "Mathématiques");
    const std::int64_t french = id(add(sixA, "Français"));
    // Of these three assignments, one shares only the subject with the link removed below and one
    // only the class. A DELETE missing either condition would take one of them too.
    ok("subjects.assign", assign(sixA, maths, rabe));
    ok("subjects.assign", assign(sixB, maths, rabe));
    const std::int64_t frenchInA = id(ok("subjects.assign", assign(sixA, french, rabe)), "id");
    const std::int64_t enrolment = school.enrolNewPupil(year, sixA, "M-1", "Rasoa", "");
    // A grade in the very class and subject that lose their link, to show that removal leaves
    // grades alone.
    insert("INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score) VALUES ($1,$2,$3,'T1',12)",
           Json::array({year, enrolment, maths}));

    // count serves here to fetch the link's id, which subjects.add does not return.
    const std::int64_t link = count("SELECT id FROM subject_classes WHERE subject_id=$1 AND class_id=$2", Json::array({maths, sixA}));
    EXPECT_TRUE(ok("subjects.removeLink", {{"id", link}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM subject_classes WHERE id=$1", Json::array({link})), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE subject_id=$1 AND class_id=$2", Json::array({maths, sixA})), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE subject_id=$1 AND class_id=$2", Json::array({maths, sixB})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE subject_id=$1", Json::array({french})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM subjects WHERE id=$1", Json::array({maths})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE subject_id=$1", Json::array({maths})), 1);
    // The teacher stays linked to both classes; only the assignment goes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_classes"), 2);

    EXPECT_TRUE(ok("subjects.removeAssignment", {{"id", frenchInA}}).is_null());
    // What remains is Mathématiques in 6e B. Français stays linked to 6e A even though nobody
    // teaches it there any more.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM subject_classes WHERE subject_id=$1", Json::array({french})), 1);

    // Rows already gone leave nothing to do.
    const std::string before = dump();
    // Both ids were valid a moment ago. Sending them again must succeed and change nothing, as
    // when two users remove the same row.
    ok("subjects.removeLink", {{"id", link}});
    ok("subjects.removeAssignment", {{"id", frenchInA}});
    EXPECT_EQ(dump(), before);
}

TEST_F(SubjectsCommands, ASubjectWithoutClassIsTaughtInEveryClassAfterTheNextStart) {
    const std::int64_t music = id(add(sixA, "Musique"));
    // Removes the only link, leaving a subject that belongs to the year but to no class.
    ok("subjects.removeLink", {{"id", count("SELECT id FROM subject_classes WHERE subject_id=$1", Json::array({music}))}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM subject_classes WHERE subject_id=$1", Json::array({music})), 0);
    // Closed first so that opening the same database again goes through the work done at a start.
    db->close();
    const auto reopened = tavelune::testing::openTestDatabase(dir / "tavelune.db");
    // The 2 are 6e A and 6e B: opening links the subject to every class of its year, including the
    // one it was just removed from.
    EXPECT_EQ(reopened->selectOne("SELECT COUNT(*) AS n FROM subject_classes WHERE subject_id=$1 AND academic_year_id=$2",
                                  Json::array({music, year}))["n"],
              2);
}

TEST_F(SubjectsCommands, AClosedYearRefusesEveryWriteByTheRowsOwnYear) {
    const std::int64_t rabe = newTeacher("P-1", "Rabe", "Hery");
    linkTeacher(otherYear, rabe, otherYearClass);
    // The subject, link and assignment are made through the commands while the year is still open;
    // once it is closed they could not be.
    const std::int64_t maths = id(add(otherYearClass, "Mathématiques", "", 1, otherYear));
    const std::int64_t assignment = id(
        ok("subjects.assign", {{"yearId", otherYear}, {"classId", otherYearClass}, {"subjectId", maths}, {"teacherId", rabe}}), "id");
    const std::int64_t link = count("SELECT id FROM subject_classes WHERE subject_id=$1", Json::array({maths}));
    school.closeYear(otherYear);

    // Taken after the closing, so the change of the year's state is not counted as a difference.
    const std::string before = dump();
    EXPECT_EQ(refusal("subjects.add", {{"yearId", otherYear}, {"classId", otherYearClass}, {"name", "Dessin"}, {"defaultCoefficient", 1}}), kClosed);
    // This assignment already exists. Getting the closed-year sentence and not the duplicate one
    // shows that the year is checked before the insert.
    EXPECT_EQ(refusal("subjects.assign", {{"yearId", otherYear}, {"classId", otherYearClass}, {"subjectId", maths}, {"teacherId", rabe}}), kClosed);
    // The two removals send nothing but an id, so this refusal can only come from the year stored
    // in the row.
    EXPECT_EQ(refusal("subjects.removeLink", {{"id", link}}), kClosed);
    EXPECT_EQ(refusal("subjects.removeAssignment", {{"id", assignment}}), kClosed);
    EXPECT_EQ(dump(), before);
    // Still listed for reading.
    EXPECT_EQ(ok("subjects.links", {{"yearId", otherYear}}).size(), 1u);
    EXPECT_EQ(ok("subjects.assignments", {{"yearId", otherYear}}).size(), 1u);
}

TEST_F(SubjectsCommands, EveryCommandNeedsASignedInUser) {
    session.signOut();
    for (const char* name : {"subjects.links", "subjects.assignments", "subjects.assignableTeachers"}) {
        EXPECT_EQ(refusal(name, {{"yearId", year}}), shell::kSignInRequired) << name;
    }
    // The form would be accepted from a signed-in user, so the missing session is the only reason
    // to refuse it.
    EXPECT_EQ(refusal("subjects.add", {{"yearId", year}, {"classId", sixA}, {"name", "Dessin"}, {"defaultCoefficient", 1}}),
              shell::kSignInRequired);
    // No subject or teacher with id 1 has been created. The sign-in text must still win, which
    // shows that the session is checked before any lookup.
    EXPECT_EQ(refusal("subjects.assign", assign(sixA, 1, 1)), shell::kSignInRequired);
    EXPECT_EQ(refusal("subjects.removeLink", {{"id", 1}}), shell::kSignInRequired);
    EXPECT_EQ(refusal("subjects.removeAssignment", {{"id", 1}}), shell::kSignInRequired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM subjects"), 0);
}

}  // namespace
}  // namespace tavelune::school
