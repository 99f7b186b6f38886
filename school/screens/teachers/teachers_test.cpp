/*
 * Drives the teacher commands as the page would and then reads the database tables directly, so a
 * test checks both the answer and what was stored. The fixture seeds an active year, another open
 * year and a closed one with their classes, and signs a user in before the test body runs. From
 * there a test builds a form, changes the fields it is about, and sends it to the save command,
 * expecting an answer or an exact refusal text. The e-mail check and a few photo checks are called
 * as plain functions, without a command.
 */
#include "school/screens/teachers/teachers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/teachers/photo_data.hpp"
#include "school/screens/teachers/teacher_form.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// The refusal expected from the year guard in a save. It is compared whole, so rewording the
// guard's message breaks the tests that use it.
constexpr const char* kClosedYear = "Cette année est clôturée et ne peut plus être modifiée.";

// GoogleTest builds a new fixture object and runs SetUp for each TEST_F, so the ids held here
// belong to one test and are not carried to the next.
struct TeachersCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;       // open, active
    std::int64_t nextYear = 0;   // open
    std::int64_t pastYear = 0;   // closed
    // Class ids, the prefix telling the year: none for the active one, next and past for the
    // others. "6e A" exists in all three years, so a query that forgot its year filter would pick
    // up a namesake.
    std::int64_t sixA = 0, sixB = 0, cm2 = 0, nextSixA = 0, pastSixA = 0;

    void SetUp() override {
        registerTeachersCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        nextYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
        pastYear = school.year("2024–2025", "2024-09-01", "2025-07-15", YearState::Closed);
        // 6e B is created before 6e A on purpose: its id is the lower one while its name sorts
        // second. Results ordered by id and results ordered by name therefore differ, and a test
        // can tell which order it got.
        sixB = newClass(year, "6e B", "Collège", "S2");
        sixA = newClass(year, "6e A", "Collège", "");
        cm2 = newClass(year, "CM2", "", "");
        nextSixA = newClass(nextYear, "6e A", "", "");
        pastSixA = newClass(pastYear, "6e A", "", "");
    }
    // Inserts straight into the table, past the commands and their year guard, which is how the
    // closed year can be given a class.
    std::int64_t newClass(std::int64_t inYear, const std::string& name, const std::string& level, const std::string& room) {
        return insert("INSERT INTO classes (academic_year_id,name,level,room) VALUES ($1,$2,$3,$4)",
                      Json::array({inYear, name, level, room}));
    }
    // A complete form for the viewed year `year`, ticking `classes`.
    Json form(const std::string& number, const std::string& lastName, Json classes) {
        // There is no "id" key, so the save takes the form as a new teacher; tests of an edit add
        // the id themselves. The year is the active one unless a test overwrites it.
        return {{"yearId", year},          {"employee_number", number}, {"last_name", lastName},
                {"first_name", "Hery"},    {"phone", ""},               {"email", ""},
                {"specialty", ""},         {"hire_date", ""},           {"base_salary", 0},
                {"dependents", 0},         {"photo_data", ""},          {"class_ids", std::move(classes)}};
    }
    // Goes through the real save command, so the teacher gets its links the way the page would
    // make them, and the form must pass the checks.
    std::int64_t create(const std::string& number, const std::string& lastName, Json classes) {
        const Json answer = ok("teachers.save", form(number, lastName, std::move(classes)));
        EXPECT_EQ(answer["created"], true);
        return answer["id"].get<std::int64_t>();
    }
    // The ids come back in ascending order, not in the order ticked: expected arrays must be
    // written lowest id first, as in {sixB, sixA}.
    Json linksOf(std::int64_t teacher, std::int64_t inYear) {
        Json ids = Json::array();
        for (const Json& row : rows("SELECT class_id FROM teacher_classes WHERE teacher_id=$1 AND academic_year_id=$2 ORDER BY class_id",
                                    Json::array({teacher, inYear}))) {
            ids.push_back(row["class_id"]);
        }
        return ids;
    }
    // Written directly because the teachers commands delete assignments but never create them.
    void assign(std::int64_t inYear, std::int64_t teacher, std::int64_t classId, std::int64_t subjectId) {
        insert("INSERT INTO teacher_assignments (academic_year_id,teacher_id,class_id,subject_id) VALUES ($1,$2,$3,$4)",
               Json::array({inYear, teacher, classId, subjectId}));
    }
};

// The blanks around the number and the names must come back unchanged, which shows that the save
// does not trim. The hire date is a real leap day, 29 February 2020.
TEST_F(TeachersCommands, CreatesATeacherAsTypedWithTheTickedClasses) {
    Json full = form(" PROF-001 ", "Rakoto ", Json::array({sixB, sixA}));
    full.update({{"first_name", " Hery"}, {"phone", "034 00 000 00"}, {"email", "hery.rakoto@ecole.mg"},
                 {"specialty", "Mathématiques"}, {"hire_date", "2020-02-29"}, {"base_salary", 850000},
                 {"dependents", 2}, {"photo_data", pdf::testing::kRedJpeg}});
    const Json answer = ok("teachers.save", full);
    EXPECT_EQ(answer["created"], true);
    const Json row = rows("SELECT * FROM teachers WHERE id=$1", Json::array({answer["id"]}))[0];
    EXPECT_EQ(row["employee_number"], " PROF-001 ");
    EXPECT_EQ(row["last_name"], "Rakoto ");
    EXPECT_EQ(row["first_name"], " Hery");
    EXPECT_EQ(row["phone"], "034 00 000 00");
    EXPECT_EQ(row["email"], "hery.rakoto@ecole.mg");
    EXPECT_EQ(row["specialty"], "Mathématiques");
    EXPECT_EQ(row["hire_date"], "2020-02-29");
    EXPECT_EQ(row["base_salary"], 850000.0);
    EXPECT_EQ(row["dependents"], 2);
    EXPECT_EQ(row["photo_data"], pdf::testing::kRedJpeg);
    EXPECT_EQ(row["active"], 1);
    EXPECT_EQ(linksOf(answer["id"].get<std::int64_t>(), year), Json::array({sixB, sixA}));

    // Fields the page leaves out are empty, numbers 0.
    const Json bare = ok("teachers.save", {{"yearId", year}, {"employee_number", "P2"}, {"last_name", "Rabe"},
                                           {"base_salary", nullptr}, {"class_ids", {cm2}}});
    // A null counts like a field left out: base_salary was sent as null and dependents not sent at
    // all, and both are stored as 0.
    EXPECT_EQ(rows("SELECT first_name,phone,email,specialty,hire_date,base_salary,dependents,photo_data FROM teachers WHERE id=$1",
                   Json::array({bare["id"]}))[0],
              (Json{{"first_name", ""}, {"phone", ""}, {"email", ""}, {"specialty", ""}, {"hire_date", ""},
                    {"base_salary", 0.0}, {"dependents", 0}, {"photo_data", ""}}));
}

// Starts from a form with a fault in each checked field and mends it step by step. The message
// received shows which check runs first among the faults still present.
TEST_F(TeachersCommands, RefusesInTheFormsOrderAndWritesNothing) {
    // Each case fixes the fault of the one before it, so each message comes before the next ones.
    Json bad = form("  \t", "\u00A0", Json::array());
    // A tab, spaces or a no-break space (U+00A0) count as blank, so the number and name are
    // refused as missing although neither string is empty. 2025 is not a leap year, so its 29
    // February is refused, while 2024-02-29 passes further down.
    bad.update({{"yearId", pastYear}, {"email", "hery@"}, {"hire_date", "2025-02-29"}, {"base_salary", -1},
                {"dependents", 1.5}, {"photo_data", pdf::testing::kBluePng}});
    // Some fixes swap one fault for another in the same field: base_salary goes from -1 to 2.5,
    // then to 500000, so negative and fractional amounts are both tried. The closed year is
    // reported while class_ids is still empty, which shows that the year guard runs before the
    // class rule.
    const struct Step {
        Json fix;
        std::string error;
    } steps[] = {
        {Json::object(), "Le matricule du professeur est obligatoire."},
        {{{"employee_number", "PROF-001"}}, "Le nom du professeur est obligatoire."},
        {{{"last_name", "Rakoto"}}, "Saisissez une adresse e-mail valide."},
        {{{"email", "hery@ecole.mg"}}, "Saisissez une date d’embauche valide."},
        {{{"hire_date", "2024-02-29"}}, "Le salaire de base doit être un nombre entier positif ou nul."},
        {{{"base_salary", 2.5}}, "Le salaire de base doit être un nombre entier positif ou nul."},
        {{{"base_salary", 500000}}, "Le nombre de personnes à charge doit être un nombre entier positif ou nul."},
        {{{"dependents", -1}}, "Le nombre de personnes à charge doit être un nombre entier positif ou nul."},
        {{{"dependents", 3}}, "La photo doit être une image JPEG compressée."},
        {{{"photo_data", ""}}, kClosedYear},
        {{{"yearId", nullptr}}, "Année scolaire introuvable."},
        {{{"yearId", 999}}, "Année scolaire introuvable."},
        {{{"yearId", year}}, "Sélectionnez au moins une classe pour ce professeur."},
        {{{"class_ids", {sixA, nextSixA}}}, "Classe introuvable."},  // a class of another year
        {{{"class_ids", {sixA, 999}}}, "Classe introuvable."},
    };
    // update() merges the fix into the same object, so earlier fixes stay in place. Moving a step
    // changes the faults left for the steps after it.
    for (const Step& step : steps) {
        bad.update(step.fix);
        EXPECT_EQ(refusal("teachers.save", bad), step.error) << bad.dump();
    }
    // The year and class refusals come from inside the transaction but before the teacher's row is
    // written; the field refusals come before the transaction opens.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_classes"), 0);

    // Replacing the unknown class is the last mend needed. The braces build a one-element JSON
    // array, not a bare number.
    bad["class_ids"] = {sixA};
    EXPECT_EQ(ok("teachers.save", bad)["created"], true);
}

TEST_F(TeachersCommands, ChecksTheEmailTheWayTheBrowserDoes) {
    // A domain without a dot is accepted, as in "a@b", and so are the punctuation marks of the
    // third address before the @.
    for (const char* good : {"a@b", "hery.rakoto+ecole@ecole-privee.mg", "x_y!#$%&'*/=?^`{|}~-@mail.example.com"}) {
        EXPECT_TRUE(isEmailAddress(good)) << good;
    }
    // Refused here: an empty part on either side of the @, an empty domain label (two dots in a
    // row, or a final dot), a label starting or ending with a hyphen, a space, a letter outside
    // ASCII on either side, and a second @.
    for (const char* bad : {"hery", "@ecole.mg", "hery@", "hery@ecole..mg", "hery@-ecole.mg", "hery@ecole.mg-",
                            "he ry@ecole.mg", "hery@éco.mg", "héry@eco.mg", "hery@eco@le.mg", "hery@ecole.mg."}) {
        EXPECT_FALSE(isEmailAddress(bad)) << bad;
    }
    // A domain label may hold 63 characters at most; these two lines sit on either side of that
    // limit.
    EXPECT_TRUE(isEmailAddress("a@" + std::string(63, 'b')));
    EXPECT_FALSE(isEmailAddress("a@" + std::string(64, 'b')));
}

TEST_F(TeachersCommands, ChecksTheStoredPhoto) {
    // An empty text means no photo and passes, unlike a data URL whose content is empty, which is
    // refused below.
    EXPECT_NO_THROW(checkPhotoDataUrl(""));
    EXPECT_NO_THROW(checkPhotoDataUrl(pdf::testing::kRedJpeg));
    // The 'A's alone reach the limit, and the 27 characters before them put the whole URL over it.
    // The expected answer is the size message, not the one for an invalid image.
    const std::string bigJpeg = "data:image/jpeg;base64,/9j/" + std::string(kMaxPhotoDataUrlLength, 'A');
    // Two refusals are told apart: a value that is not a JPEG data URL at all, and one that
    // carries the JPEG prefix over content that is not a JPEG. The PNG bytes under a JPEG label
    // show that the label alone is not enough.
    const struct {
        std::string photo;
        std::string error;
    } cases[] = {
        {pdf::testing::kBluePng, "La photo doit être une image JPEG compressée."},
        {"https://exemple.mg/photo.jpg", "La photo doit être une image JPEG compressée."},
        {pdf::testing::kNotBase64, "La photo n’est pas une image JPEG valide."},
        {"data:image/jpeg;base64,iVBORw0KGgo=", "La photo n’est pas une image JPEG valide."},  // PNG bytes
        {"data:image/jpeg;base64,", "La photo n’est pas une image JPEG valide."},
        {bigJpeg, "La photo est trop volumineuse : choisissez une autre image."},
    };
    for (const auto& c : cases) {
        Json bad = form("P1", "Rakoto", {sixA});
        bad["photo_data"] = c.photo;
        // Only the first 40 characters are printed on failure, since the oversized photo would
        // flood the output.
        EXPECT_EQ(refusal("teachers.save", bad), c.error) << c.photo.substr(0, 40);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 0);
}

TEST_F(TeachersCommands, EmployeeNumbersAreUniqueAsStored) {
    const std::int64_t first = create("PROF-001", "Rakoto", {sixA});
    create("prof-001", "Rabe", {sixA});   // letter case counts
    create("PROF-001 ", "Rasoa", {sixA});  // so do blanks: stored as typed
    // The database's unique constraint refuses the insert, and saveTeacher turns that error into
    // this message.
    EXPECT_EQ(refusal("teachers.save", form("PROF-001", "Randria", {sixB})), "Ce numéro d’employé existe déjà.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 3);
    // The refused form was the only one so far to tick 6e B, so a link left behind by it would
    // show up here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_classes WHERE class_id=$1", Json::array({sixB})), 0);

    // An edit onto another teacher's number is refused and leaves both as they were.
    const std::int64_t second = create("PROF-002", "Randria", {sixB});
    // The edit also moves the ticks from 6e B to 6e A, so a partly kept save would be visible in
    // the links as well as in the number.
    Json edit = form("PROF-001", "Randria", {sixA});
    edit["id"] = second;
    EXPECT_EQ(refusal("teachers.save", edit), "Ce numéro d’employé existe déjà.");
    EXPECT_EQ(rows("SELECT employee_number FROM teachers WHERE id=$1", Json::array({second}))[0]["employee_number"], "PROF-002");
    EXPECT_EQ(linksOf(second, year), Json::array({sixB}));
    EXPECT_EQ(linksOf(first, year), Json::array({sixA}));
}

TEST_F(TeachersCommands, AnEditRewritesTheFieldsAndTheViewedYearsLinksOnly) {
    const std::int64_t id = create("PROF-001", "Rakoto", {sixA, sixB});
    // A link in another year, inserted directly, to show later that an edit made for the viewed
    // year leaves it alone.
    insert("INSERT INTO teacher_classes (academic_year_id,teacher_id,class_id) VALUES ($1,$2,$3)",
           Json::array({nextYear, id, nextSixA}));
    const std::int64_t maths = school.subject(year, "Mathématiques");
    const std::int64_t french = school.subject(year, "Français");
    // Two assignments in the class about to be unticked and one in the class that stays, so the
    // counts below separate what must go from what must remain.
    assign(year, id, sixA, maths);
    assign(year, id, sixA, french);
    assign(year, id, sixB, maths);
    const std::int64_t other = create("PROF-002", "Rabe", {sixA});
    // Same class and same subject as the first teacher: a delete that forgot to filter by teacher
    // would remove this row too.
    assign(year, other, sixA, maths);

    // The ticks go from {6e A, 6e B} to {6e B, CM2}, covering the three cases at once: 6e A is
    // removed, 6e B is already linked and its insert is ignored, CM2 is added.
    Json edit = form("PROF-001", "Rakotobe", {sixB, cm2});
    edit.update({{"id", id}, {"base_salary", 900000}, {"dependents", 1}});
    EXPECT_EQ(ok("teachers.save", edit), (Json{{"id", id}, {"created", false}}));
    EXPECT_EQ(rows("SELECT last_name,base_salary,dependents FROM teachers WHERE id=$1", Json::array({id}))[0],
              (Json{{"last_name", "Rakotobe"}, {"base_salary", 900000.0}, {"dependents", 1}}));
    EXPECT_EQ(linksOf(id, year), Json::array({sixB, cm2}));
    // The unticked class lost this teacher's assignments; the kept class and the other teacher kept theirs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE teacher_id=$1 AND class_id=$2", Json::array({id, sixA})), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE teacher_id=$1 AND class_id=$2", Json::array({id, sixB})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments WHERE teacher_id=$1", Json::array({other})), 1);
    EXPECT_EQ(linksOf(id, nextYear), Json::array({nextSixA}));  // another year's links are not touched

    // Nothing brings the removed link back at the next start.
    const auto reopened = tavelune::testing::openTestDatabase(dir / "tavelune.db");
    // Read through a second connection opened on the same database file, so it sees what is stored
    // after an opening and not something the first connection holds.
    EXPECT_TRUE(reopened->select("SELECT id FROM teacher_classes WHERE teacher_id=$1 AND class_id=$2", Json::array({id, sixA}))
                    .empty());
}

TEST_F(TeachersCommands, AnEditNeedsAClassAnOpenYearAndAnExistingTeacher) {
    const std::int64_t id = create("PROF-001", "Rakoto", {sixA});
    Json edit = form("PROF-001", "Rakotobe", Json::array());
    edit["id"] = id;
    // The year is open here, so the guard lets the save through to the class rule, which applies
    // to edits as much as to new teachers.
    EXPECT_EQ(refusal("teachers.save", edit), "Sélectionnez au moins une classe pour ce professeur.");
    // The class does belong to the closed year, which leaves the year itself as the only reason to
    // refuse.
    edit["class_ids"] = {pastSixA};
    edit["yearId"] = pastYear;
    EXPECT_EQ(refusal("teachers.save", edit), kClosedYear);
    EXPECT_EQ(rows("SELECT last_name FROM teachers WHERE id=$1", Json::array({id}))[0]["last_name"], "Rakoto");
    EXPECT_EQ(linksOf(id, year), Json::array({sixA}));

    // Year and class are valid, so the save gets as far as looking up the teacher. Without that
    // lookup the UPDATE would match no row and raise no error.
    edit = form("PROF-009", "Rabe", {sixA});
    edit["id"] = 999;
    EXPECT_EQ(refusal("teachers.save", edit), "Professeur introuvable.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 1);
}

TEST_F(TeachersCommands, AFailureHalfWayLeavesNothingOfTheSave) {
    // A link write that fails after the teacher's row was written.
    db->execute(
        "CREATE TRIGGER refuse_cm2 BEFORE INSERT ON teacher_classes WHEN NEW.class_id = " + std::to_string(cm2) +
        " BEGIN SELECT RAISE(ABORT, 'lien refusé'); END");
    // The teacher's row and the 6e A link are already written when the trigger aborts the CM2
    // insert, so the empty tables below come from the rollback. The text has no "UNIQUE" in it and
    // is therefore not mistaken for a duplicate number.
    EXPECT_THAT(refusal("teachers.save", form("PROF-001", "Rakoto", {sixA, cm2})), ::testing::HasSubstr("lien refusé"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_classes"), 0);

    const std::int64_t id = create("PROF-001", "Rakoto", {sixA, sixB});
    assign(year, id, sixB, school.subject(year, "Mathématiques"));
    // By the time CM2 fails, the UPDATE has already changed the number and name, and the rollback
    // must restore them. The 6e B link and its assignment are not yet deleted, since writeLinks
    // inserts before it deletes.
    Json edit = form("PROF-002", "Rakotobe", {sixA, cm2});
    edit["id"] = id;
    EXPECT_THAT(refusal("teachers.save", edit), ::testing::HasSubstr("lien refusé"));
    EXPECT_EQ(rows("SELECT employee_number, last_name FROM teachers")[0],
              (Json{{"employee_number", "PROF-001"}, {"last_name", "Rakoto"}}));
    EXPECT_EQ(linksOf(id, year), Json::array({sixB, sixA}));  // by class id
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments"), 1);
}

TEST_F(TeachersCommands, ListsEveryTeacherActiveFirstWithTheViewedYearsClasses) {
    const std::int64_t zo = create("P1", "Zo", {sixA, sixB});
    const std::int64_t rabe = create("P2", "Rabe", {cm2});
    const std::int64_t andry = create("P3", "Andry", {sixA});
    // The insert helper is used here just to run an UPDATE. The two teachers named Rabe get first
    // names that sort against their ids, Be before Aina in creation order.
    insert("UPDATE teachers SET first_name='Be' WHERE id=$1", Json::array({rabe}));
    const std::int64_t rabeAina = create("P4", "Rabe", {sixA});
    insert("UPDATE teachers SET first_name='Aina' WHERE id=$1", Json::array({rabeAina}));
    // Andry would come first by name; archived, he must come last.
    insert("UPDATE teachers SET active=0 WHERE id=$1", Json::array({andry}));
    insert("INSERT INTO teacher_classes (academic_year_id,teacher_id,class_id) VALUES ($1,$2,$3)",
           Json::array({nextYear, rabe, nextSixA}));

    const Json list = ok("teachers.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::int64_t> order;
    for (const Json& row : list) order.push_back(row["id"].get<std::int64_t>());
    // Active teachers first, by last name and then first name: Rabe Aina, Rabe Be, Zo, and then
    // Andry, who is archived.
    EXPECT_EQ(order, (std::vector<std::int64_t>{rabeAina, rabe, zo, andry}));
    // GROUP_CONCAT has no order set in the query, so "6e B,6e A" would be just as right. The test
    // compares the length, 9 characters, and looks for one name instead of matching the whole
    // text.
    EXPECT_EQ(list[2]["class_names"].get<std::string>().size(), std::string("6e A,6e B").size());
    EXPECT_NE(list[2]["class_names"].get<std::string>().find("6e B"), std::string::npos);
    EXPECT_EQ(list[1]["class_names"], "CM2");
    EXPECT_EQ(list[3]["employee_number"], "P3");
    EXPECT_EQ(list[3]["active"], 0);
    EXPECT_TRUE(list[0].contains("photo_data"));

    // Another year: every teacher, with only that year's classes; no year: every teacher, no class.
    const Json next = ok("teachers.list", {{"yearId", nextYear}});
    ASSERT_EQ(next.size(), 4u);
    // Teachers keep the same order whatever the year, so index 1 is still Rabe Be, the one teacher
    // linked in the next year.
    EXPECT_EQ(next[1]["class_names"], "6e A");
    EXPECT_TRUE(next[0]["class_names"].is_null());
    // Year 0 matches no link; the LEFT JOIN still keeps the teachers, with a null class_names.
    for (const Json& row : ok("teachers.list", {{"yearId", 0}})) EXPECT_TRUE(row["class_names"].is_null());

    const Json classes = ok("teachers.classes", {{"yearId", year}});
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0]["name"], "6e A");
    EXPECT_EQ(classes[1]["room"], "S2");
    EXPECT_EQ(classes[2]["name"], "CM2");
    EXPECT_TRUE(ok("teachers.classes", {{"yearId", 0}}).empty());

    const Json links = ok("teachers.links", {{"yearId", nextYear}});
    EXPECT_EQ(links, (Json::array({{{"teacher_id", rabe}, {"class_id", nextSixA}}})));
}

TEST_F(TeachersCommands, ArchivingStoresTheStateThePageAsksForWhateverTheYear) {
    const std::int64_t id = create("PROF-001", "Rakoto", {sixA});
    assign(year, id, sixA, school.subject(year, "Mathématiques"));
    // The year is closed once its data is in place, to show that archiving does not depend on an
    // open year.
    insert("UPDATE academic_years SET status='closed', is_active=0 WHERE id=$1", Json::array({year}));

    EXPECT_EQ(ok("teachers.toggleActive", {{"id", id}, {"active", 0}}), (Json{{"id", id}, {"active", 0}}));
    // The count helper just reads a single number; here that is the flag itself, not a number of
    // rows.
    EXPECT_EQ(count("SELECT active FROM teachers WHERE id=$1", Json::array({id})), 0);
    // Archiving changes nothing else.
    EXPECT_EQ(linksOf(id, year), Json::array({sixA}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM teacher_assignments"), 1);
    EXPECT_EQ(ok("teachers.toggleActive", {{"id", id}, {"active", 1}}), (Json{{"id", id}, {"active", 1}}));
    EXPECT_EQ(count("SELECT active FROM teachers WHERE id=$1", Json::array({id})), 1);

    EXPECT_EQ(refusal("teachers.toggleActive", {{"id", 999}, {"active", 0}}), "Professeur introuvable.");
    // Refused by the range rule declared with the argument, before the handler runs; the message
    // starts with the label given to that rule.
    EXPECT_EQ(refusal("teachers.toggleActive", {{"id", id}, {"active", 2}}),
              "Statut du professeur : saisissez un nombre entier de 0 à 1.");
    // The flag is a required argument: leaving it out is refused and does not fall back to
    // flipping the stored state.
    EXPECT_FALSE(call("teachers.toggleActive", {{"id", id}}).ok);
    EXPECT_EQ(count("SELECT active FROM teachers WHERE id=$1", Json::array({id})), 1);
}

// Two archive clicks on the same view both ask to archive: the teacher ends archived, not back to
// active as a flip of the stored flag would leave him.
TEST_F(TeachersCommands, TwoArchiveClicksOnTheSameViewLeaveTheTeacherArchived) {
    const std::int64_t id = create("PROF-001", "Rakoto", {sixA});
    ok("teachers.toggleActive", {{"id", id}, {"active", 0}});
    EXPECT_EQ(ok("teachers.toggleActive", {{"id", id}, {"active", 0}}), (Json{{"id", id}, {"active", 0}}));
    EXPECT_EQ(count("SELECT active FROM teachers WHERE id=$1", Json::array({id})), 0);
    // The same holds the other way round: asking twice to reactivate leaves the teacher active.
    ok("teachers.toggleActive", {{"id", id}, {"active", 1}});
    ok("teachers.toggleActive", {{"id", id}, {"active", 1}});
    EXPECT_EQ(count("SELECT active FROM teachers WHERE id=$1", Json::array({id})), 1);
}

TEST_F(TeachersCommands, EveryCommandNeedsASignedInUserOnly) {
    signInAs("secretaire");
    create("PROF-001", "Rakoto", {sixA});
    session.signOut();
    EXPECT_EQ(refusal("teachers.list", {{"yearId", year}}), shell::kSignInRequired);
    // The form is otherwise valid, so the missing sign-in is the only ground for refusal, and the
    // count below shows that nothing was written.
    EXPECT_EQ(refusal("teachers.save", form("PROF-002", "Rabe", {sixA})), shell::kSignInRequired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 1);
}

}  // namespace
}  // namespace tavelune::school
