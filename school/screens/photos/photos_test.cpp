/*
 * Runs the gallery commands against a test database and checks both their answers and the rows
 * they leave behind. The fixture registers the commands, signs a user in and creates an active
 * year before each test. Tests then call commands by name, either expecting success or comparing
 * the refusal's text, and read the tables directly to confirm what was or was not written. The
 * refusal tests matter as much for the unchanged rows as for the messages.
 */
#include "school/screens/photos/photos.hpp"

#include <gtest/gtest.h>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "school/shared/stored_image.hpp"
#include "shell/session.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// Two different images, so that a photo written to the wrong record shows up as a mismatch.
const std::string kJpeg = pdf::testing::kRedJpeg;
const std::string kOtherJpeg = pdf::testing::paddedJpeg(4000);

// GoogleTest builds a new fixture for each test, so the rows and the session of one test do not
// come from another's fixture object.
struct PhotosCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;

    // The sign-in has to come before any command, since each of them refuses a signed-out user.
    void SetUp() override {
        registerPhotosCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
    }
    // A complete form that passes the checks when the name and the position do. The empty email
    // and photo are valid values, and in an edit they overwrite what was stored.
    static Json staff(const std::string& name, const std::string& position, const std::string& email = "") {
        return {{"full_name", name}, {"position", position}, {"phone", "034 00 000 00"}, {"email", email}, {"photo_data", ""}};
    }
    // Goes through the command and not through SQL, so it needs a signed-in user and a position
    // from the list.
    std::int64_t addStaff(const std::string& name, const std::string& position) {
        return ok("photos.saveStaff", staff(name, position))["id"].get<std::int64_t>();
    }
    // Reads the stored row with all its columns; the id must exist, because the first row is taken
    // without a check.
    Json staffRow(std::int64_t id) { return rows("SELECT * FROM staff_members WHERE id=$1", Json::array({id}))[0]; }
    // Gives the teacher a base salary on purpose, so that the listing test can prove that it is
    // left out.
    std::int64_t addTeacher(const std::string& number, const std::string& last, const std::string& first, int active = 1) {
        return school.teacher(number, last, first, {{"specialty", "Maths"}, {"base_salary", 450000}, {"active", active}});
    }
};

TEST_F(PhotosCommands, ListsActiveStaffByPositionThenNameAndActiveTeachersWithoutTheirPay) {
    // Added out of order: sorting by position puts Zo, a "Comptable", before both "Gardien"
    // entries, and the name then puts Andry before Rabe.
    addStaff("Rabe", "Gardien");
    addStaff("Andry", "Gardien");
    addStaff("Zo", "Comptable");
    // Inserted by SQL because the save command has no argument for active.
    insert("INSERT INTO staff_members (full_name,position,active) VALUES ('Ancien','Autre',0)");
    const Json list = ok("photos.staff");
    // ASSERT stops the test here on a wrong count, before the indexes below could go past the end
    // of the list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["full_name"], "Zo");
    EXPECT_EQ(list[1]["full_name"], "Andry");
    EXPECT_EQ(list[2]["full_name"], "Rabe");
    EXPECT_EQ(list[0]["phone"], "034 00 000 00");

    // The same last name twice, with Zoé added first, so that only the ordering by first name can
    // put Aina ahead. The third teacher is inactive and must not appear.
    addTeacher("P-2", "Rakoto", "Zoé");
    addTeacher("P-1", "Rakoto", "Aina");
    addTeacher("P-3", "Andria", "Hery", 0);
    const Json teachers = ok("photos.teachers");
    ASSERT_EQ(teachers.size(), 2u);
    EXPECT_EQ(teachers[0]["first_name"], "Aina");
    EXPECT_EQ(teachers[1]["first_name"], "Zoé");
    EXPECT_EQ(teachers[0]["specialty"], "Maths");
    EXPECT_TRUE(teachers[0].contains("photo_data"));
    EXPECT_FALSE(teachers[0].contains("base_salary"));
}

TEST_F(PhotosCommands, ListsTheViewedYearsPupilsByClassThenNamesAndItsClasses) {
    // A second year with its own class and pupil, so that a query that forgot the year would
    // return too many rows.
    const std::int64_t other = school.year("2026–2027", "2026-09-01", "2027-07-15");
    const std::int64_t cp = school.classIn(year, "CP");
    const std::int64_t cm2 = school.classIn(year, "CM2");
    const std::int64_t later = school.classIn(other, "CE1");
    // Creates the pupil and the enrollment together and returns the pupil's id, not the
    // enrollment's. The class passed in must belong to the year passed in.
    auto enrol = [&](const std::string& number, const std::string& last, const std::string& first, std::int64_t inClass,
                     std::int64_t inYear) {
        const std::int64_t student = school.pupil(number, last, first, {{"gender", "Féminin"}, {"birth_date", "2016-02-29"}});
        school.enrol(inYear, inClass, student, "2025-09-01");
        return student;
    };
    const std::int64_t zoe = enrol("E1", "Rakoto", "Zoé", cp, year);
    enrol("E2", "Rakoto", "Aina", cp, year);
    // Enrolled last but listed first, because "CM2" sorts before "CP" and the class outranks the
    // names.
    enrol("E3", "rabe", "Ando", cm2, year);
    enrol("E4", "Bema", "Lova", later, other);

    const Json pupils = ok("photos.pupils", {{"yearId", year}});
    ASSERT_EQ(pupils.size(), 3u);
    EXPECT_EQ(pupils[0]["class_name"], "CM2");
    EXPECT_EQ(pupils[1]["first_name"], "Aina");
    EXPECT_EQ(pupils[2]["first_name"], "Zoé");
    EXPECT_EQ(pupils[2]["id"], zoe);
    EXPECT_EQ(pupils[2]["class_id"], cp);
    for (const char* column : {"enrollment_id", "last_name", "gender", "birth_date", "has_photo"}) {
        EXPECT_TRUE(pupils[0].contains(column)) << column;
    }
    // The pictures travel apart, for the cards in view.
    EXPECT_FALSE(pupils[0].contains("photo_data"));
    // An unknown year gives an empty list, not an error.
    EXPECT_TRUE(ok("photos.pupils", {{"yearId", 0}}).empty());

    const Json classes = ok("photos.classes", {{"yearId", year}});
    // The other year's "CE1" would make this three.
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]["name"], "CM2");
    EXPECT_EQ(classes[1]["name"], "CP");
}

TEST_F(PhotosCommands, SavesStaffAsTypedAndEditsTheSameRow) {
    Json typed = staff("   ", "Surveillant(e)", "surveillant@ecole.mg");  // a name of blanks is accepted
    // A new entry can carry its photo at once, without a separate call to set it.
    typed["photo_data"] = kJpeg;
    const Json answer = ok("photos.saveStaff", typed);
    EXPECT_EQ(answer["created"], true);
    const std::int64_t id = answer["id"].get<std::int64_t>();
    Json stored = staffRow(id);
    EXPECT_EQ(stored["full_name"], "   ");
    EXPECT_EQ(stored["position"], "Surveillant(e)");
    EXPECT_EQ(stored["email"], "surveillant@ecole.mg");
    EXPECT_EQ(stored["photo_data"], kJpeg);
    // The insert does not name this column, so the 1 comes from the table's default, and the new
    // entry shows in the active list.
    EXPECT_EQ(stored["active"], 1);

    // The spaces around the name must survive the save, since nothing is trimmed.
    Json edited = staff(" Rasoa Lalao ", "Bibliothécaire");
    edited["id"] = id;
    // Compares the whole answer: the same id comes back and created is false.
    EXPECT_EQ(ok("photos.saveStaff", edited), (Json{{"id", id}, {"created", false}}));
    stored = staffRow(id);
    EXPECT_EQ(stored["full_name"], " Rasoa Lalao ");
    EXPECT_EQ(stored["position"], "Bibliothécaire");
    // The first save stored an address and a photo; the empty values of the second form have
    // replaced them.
    EXPECT_EQ(stored["email"], "");
    EXPECT_EQ(stored["photo_data"], "");
    // Still one row, so the edit did not insert a copy.
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members"), 1);

    // Only the name and the function are needed.
    ok("photos.saveStaff", {{"full_name", "Planton"}, {"position", "Planton"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members"), 2);
}

TEST_F(PhotosCommands, FormRefusalsWriteNothing) {
    // The one valid row, which must be the only one left after all the refusals.
    const std::int64_t id = addStaff("Rabe", "Gardien");
    Json badPhoto = staff("Rabe", "Gardien");
    badPhoto["photo_data"] = "data:image/png;base64,iVBORw0KGgo=";
    // The same payload as above under a JPEG label, which gets past the check of the label and
    // must fail on the content.
    Json fakeJpeg = staff("Rabe", "Gardien");
    fakeJpeg["photo_data"] = "data:image/jpeg;base64,iVBORw0KGgo=";
    Json huge = staff("Rabe", "Gardien");
    // The repeated characters alone reach the limit, so the 27 characters in front push the whole
    // text over it.
    huge["photo_data"] = "data:image/jpeg;base64,/9j/" + std::string(kMaxPhotoDataUrlLength, 'A');
    Json missing = staff("Rabe", "Gardien");
    // A valid form with an id that no row has: it passes the form checks and fails only when the
    // update touches nothing.
    missing["id"] = 999;
    // Each case breaks one rule, so the expected message can come from that rule alone.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {staff("", "Gardien"), "Le nom complet est obligatoire."},
        {staff("Rabe", "Jardinier"), "Choisissez une fonction dans la liste."},
        {staff("Rabe", ""), "Choisissez une fonction dans la liste."},
        {staff("Rabe", "Gardien", "rabe@"), "Saisissez une adresse e-mail valide."},
        {staff("Rabe", "Gardien", "rabe ecole.mg"), "Saisissez une adresse e-mail valide."},
        {badPhoto, "La photo doit être une image JPEG compressée."},
        {fakeJpeg, "La photo n’est pas une image JPEG valide."},
        {huge, "La photo est trop volumineuse : choisissez une autre image."},
        {missing, "Fiche du personnel introuvable."},
    };
    // The dump is cut to 200 characters because the oversized photo would otherwise flood a
    // failure message.
    for (const auto& c : cases) EXPECT_EQ(refusal("photos.saveStaff", c.form), c.error) << c.form.dump().substr(0, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members"), 1);
    EXPECT_EQ(staffRow(id)["full_name"], "Rabe");
}

TEST_F(PhotosCommands, DeletesOneStaffEntry) {
    const std::int64_t gone = addStaff("Rabe", "Gardien");
    const std::int64_t kept = addStaff("Zo", "Comptable");
    // The command answers null on success.
    EXPECT_TRUE(ok("photos.deleteStaff", {{"id", gone}}).is_null());
    // The total of one row below would also hold if the wrong entry had been deleted, so the kept
    // id is checked first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members WHERE id=$1", Json::array({kept})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members"), 1);
    EXPECT_EQ(refusal("photos.deleteStaff", {{"id", gone}}), "Fiche du personnel introuvable.");
}

TEST_F(PhotosCommands, ACardsPhotoGoesToItsOwnRecordAndAnEmptyOneClearsIt) {
    const std::int64_t guard = addStaff("Rabe", "Gardien");
    const std::int64_t teacher = addTeacher("P-1", "Rakoto", "Aina");
    // Inserted by SQL with two columns only, as the test needs no more than a row to update.
    const std::int64_t pupil = insert("INSERT INTO students (registration_number,last_name) VALUES ('E1','Rakoto')");
    ok("photos.setPhoto", {{"kind", "staff"}, {"id", guard}, {"photo_data", kJpeg}});
    // The teacher gets the other image, so a mix-up between the tables would be seen.
    ok("photos.setPhoto", {{"kind", "teacher"}, {"id", teacher}, {"photo_data", kOtherJpeg}});
    ok("photos.setPhoto", {{"kind", "student"}, {"id", pupil}, {"photo_data", kJpeg}});
    EXPECT_EQ(staffRow(guard)["photo_data"], kJpeg);
    // The table holds a single teacher here, so the first row is the one just updated.
    EXPECT_EQ(rows("SELECT photo_data FROM teachers")[0]["photo_data"], kOtherJpeg);
    EXPECT_EQ(rows("SELECT photo_data FROM students")[0]["photo_data"], kJpeg);

    // Empty text is accepted as a photo and overwrites the stored one.
    ok("photos.setPhoto", {{"kind", "student"}, {"id", pupil}, {"photo_data", ""}});
    EXPECT_EQ(rows("SELECT photo_data FROM students")[0]["photo_data"], "");

    // The cases cover an unknown kind, a missing record for each known kind, and a bad photo for a
    // record that does exist.
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {{{"kind", "users"}, {"id", 1}, {"photo_data", kJpeg}}, "Fiche inconnue : la photo n’a pas été enregistrée."},
        {{{"kind", "staff"}, {"id", 999}, {"photo_data", kJpeg}}, "Fiche du personnel introuvable."},
        {{{"kind", "teacher"}, {"id", 999}, {"photo_data", kJpeg}}, "Professeur introuvable."},
        {{{"kind", "student"}, {"id", 999}, {"photo_data", kJpeg}}, "Élève introuvable."},
        {{{"kind", "teacher"}, {"id", teacher}, {"photo_data", "data:image/png;base64,iVBORw0KGgo="}},
         "La photo doit être une image JPEG compressée."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal("photos.setPhoto", c.args), c.error) << c.args.dump();
    // The refused PNG did not replace the teacher's earlier picture.
    EXPECT_EQ(rows("SELECT photo_data FROM teachers")[0]["photo_data"], kOtherJpeg);
}

TEST_F(PhotosCommands, EveryCommandNeedsASignedInUser) {
    // Must run before the sign-out, because it uses a command itself.
    const std::int64_t id = addStaff("Rabe", "Gardien");
    session.signOut();
    // The arguments are otherwise valid, so the sign-in rule is the only reason left for a
    // refusal.
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"photos.staff", Json::object()},
             {"photos.teachers", Json::object()},
             {"photos.pupils", {{"yearId", year}}},
             {"photos.classes", {{"yearId", year}}},
             {"photos.saveStaff", staff("Zo", "Comptable")},
             {"photos.deleteStaff", {{"id", id}}},
             {"photos.setPhoto", {{"kind", "staff"}, {"id", id}, {"photo_data", kJpeg}}},
         }) {
        EXPECT_EQ(refusal(name, args), shell::kSignInRequired) << name;
    }
    // One row with an empty photo shows that the save, the deletion and the photo change all had
    // no effect.
    EXPECT_EQ(count("SELECT COUNT(*) FROM staff_members"), 1);
    EXPECT_EQ(staffRow(id)["photo_data"], "");
}

}  // namespace
}  // namespace tavelune::school
