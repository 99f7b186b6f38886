/*
 * Runs the pupil commands by name through the command table, as the page would, and checks both
 * their answers and the rows they leave in the database. The StudentsCommands fixture registers
 * the commands, signs a user in and sets up two open years with their classes; its helpers build
 * the forms that each test alters. StudentsListsAsRows adds a large mixed school and compares the
 * two packed lists with plain SQL queries. Refusals are compared word for word and are mostly
 * followed by counts or re-reads that show nothing was written.
 */
#include "school/screens/students/students.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/students/photo_check.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using pdf::testing::kBluePng;
using pdf::testing::kNotBase64;
using pdf::testing::kRedJpeg;

// The bare sentence of a closed year. The write commands put their own prefix before it, so the
// tests join the two before comparing.
constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
// Repeated here because the command's own constant sits in an unnamed namespace; the two must stay
// equal word for word. This refusal comes without a prefix, unlike the other failures met inside a
// write.
constexpr const char* kDuplicate = "Ce matricule existe déjà ou l’élève est déjà inscrit cette année.";

// GoogleTest builds a new fixture for each test and runs SetUp before it, so the ids below are set
// afresh every time and no test may count on the pupils of another.
struct StudentsCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;       // 2025–2026, open and active
    std::int64_t lastYear = 0;   // 2024–2025, open
    std::int64_t classA = 0;     // 6e A of `year`
    std::int64_t classB = 0;     // 5e A of `year`
    std::int64_t oldClass = 0;   // CM2 of `lastYear`

    // The order matters: classes are created inside a year, so both years must have their ids
    // first. Signing in comes before any test body because every pupil command asks for a
    // signed-in user.
    void SetUp() override {
        registerStudentsCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        lastYear = school.year("2024–2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "6e A");
        classB = school.classIn(year, "5e A");
        oldClass = school.classIn(lastYear, "CM2");
    }
    // The form of a new pupil, as the page sends it.
    Json newPupil(const std::string& number, const std::string& lastName, std::int64_t inYear, std::int64_t classId) {
        // Holds every field the enrol command declares, so a test can spoil one and leave the rest
        // valid. The enrolment date does not follow inYear: a pupil enrolled in lastYear also gets
        // 2025-09-02, which the edit test expects on its untouched row.
        return {{"yearId", inYear},
                {"mode", "new"},
                {"existing_id", nullptr},
                {"registration_number", number},
                {"last_name", lastName},
                {"first_name", "Hery"},
                {"gender", "Masculin"},
                {"birth_date", "2013-05-02"},
                {"birth_place", "Antsirabe"},
                {"address", "Lot II A 12"},
                {"guardian_name", "Rabe Paul"},
                {"guardian_phone", "034 11 222 33"},
                {"photo_data", ""},
                {"class_id", classId},
                {"enrollment_date", "2025-09-02"}};
    }
    // Leaves out the number, the names and the other pupil fields: the command asks for them in
    // "new" mode only. The date is one day after that of newPupil.
    Json reEnrolment(std::int64_t studentId, std::int64_t inYear, std::int64_t classId, const std::string& photo = "") {
        return {{"yearId", inYear},  {"mode", "existing"},     {"existing_id", studentId},
                {"photo_data", photo}, {"class_id", classId}, {"enrollment_date", "2025-09-03"}};
    }
    // Enrols a new pupil; answers {student_id, enrollment_id, created}.
    Json enrolNew(const std::string& number, const std::string& lastName, std::int64_t inYear, std::int64_t classId) {
        return ok("students.enrol", newPupil(number, lastName, inYear, classId));
    }
    // Starts from a new pupil's form and drops the three keys the update command does not declare.
    // No year is sent, since the command reads it from the enrolment's own row; the year passed to
    // newPupil is erased again.
    Json editForm(std::int64_t enrollmentId, const std::string& number, const std::string& lastName, std::int64_t classId) {
        Json form = newPupil(number, lastName, year, classId);
        form.erase("yearId");
        form.erase("mode");
        form.erase("existing_id");
        form["enrollmentId"] = enrollmentId;
        return form;
    }
    // Takes the first row without looking, so the id must name an existing record; where a pupil
    // may be gone, the tests count rows instead.
    Json student(std::int64_t id) { return rows("SELECT * FROM students WHERE id=$1", Json::array({id}))[0]; }
    static std::int64_t id(const Json& answer, const char* key) { return answer[key].get<std::int64_t>(); }
};

// Rasoa is enrolled before Andry so that the order by name differs from the order of creation, and
// Zafy goes into the other year so that a missing year filter would show as a third row.
TEST_F(StudentsCommands, ListsTheYearsPupilsByNameWithTheirClass) {
    const Json b = enrolNew("M-2", "Rasoa", year, classB);
    const Json a = enrolNew("M-1", "Andry", year, classA);
    enrolNew("M-3", "Zafy", lastYear, oldClass);
    insert("UPDATE students SET first_name='Aina' WHERE id=$1", Json::array({id(a, "student_id")}));

    const Json list = ok("students.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["last_name"], "Andry");
    EXPECT_EQ(list[0]["id"], a["student_id"]);  // the pupil's id
    EXPECT_EQ(list[0]["enrollment_id"], a["enrollment_id"]);
    EXPECT_EQ(list[0]["class_id"], classA);
    EXPECT_EQ(list[0]["class_name"], "6e A");
    EXPECT_EQ(list[0]["status"], "active");
    EXPECT_EQ(list[0]["enrollment_date"], "2025-09-02");
    EXPECT_EQ(list[0]["guardian_phone"], "034 11 222 33");
    EXPECT_EQ(list[1]["registration_number"], "M-2");
    EXPECT_EQ(list[1]["class_name"], "5e A");
    // A year that does not exist is no error for a list: the query only filters on the id, so 999
    // simply matches nothing.
    EXPECT_TRUE(ok("students.list", {{"yearId", 999}}).empty());

    const Json classes = ok("students.classes", {{"yearId", year}});
    // 6e A was created first, so finding 5e A at the head shows the order by name and not by id.
    // CM2 belongs to lastYear and must not be counted.
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]["name"], "5e A");
    EXPECT_EQ(classes[1]["name"], "6e A");
    EXPECT_EQ(classes[1]["academic_year_id"], year);
    (void)b;
}

TEST_F(StudentsCommands, ChoicesShowEveryRecordWithItsLatestEnrolment) {
    // Rakoto: CM2 last year, then 6e A this year; Be: only last year; a record left without enrolment.
    const Json rakoto = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    ok("students.enrol", reEnrolment(id(rakoto, "student_id"), year, classA));
    enrolNew("M-2", "Be", lastYear, oldClass);
    insert("INSERT INTO students (registration_number, last_name) VALUES ('M-9', 'Ny')");
    // An older year created later: "latest" goes by the year's start date, not by ids.
    const std::int64_t olderYear =
        school.year("2023–2024", "2023-09-01", "2024-07-15");
    // Rakoto's three enrolments were written in the order 2024, 2025, 2023. With start dates
    // ranked latest first, their ranks are 1, 0 and 2, so the 2025 one wins although the 2023 one
    // has the highest id; the id only decides between equal ranks.
    ok("students.enrol", reEnrolment(id(rakoto, "student_id"), olderYear, school.classIn(olderYear, "CM1")));

    const Json choices = ok("students.choices", {{"yearId", year}});
    ASSERT_EQ(choices.size(), 3u);
    // The choices come by last name (Be, Ny, Rakoto), and the indexes used below rest on that
    // order.
    EXPECT_EQ(choices[0]["last_name"], "Be");
    EXPECT_EQ(choices[0]["enrolled_current_year"], 0);
    EXPECT_EQ(choices[0]["last_year"], "2024–2025");
    EXPECT_EQ(choices[0]["last_class"], "CM2");
    EXPECT_EQ(choices[1]["last_name"], "Ny");
    // Ny has no enrolment and so no entry in the pass over the enrolments; the command falls back
    // on a pupil whose year and class are both -1, which it writes as null.
    EXPECT_TRUE(choices[1]["last_year"].is_null());
    EXPECT_TRUE(choices[1]["last_class"].is_null());
    EXPECT_EQ(choices[2]["last_name"], "Rakoto");
    EXPECT_EQ(choices[2]["enrolled_current_year"], 1);
    EXPECT_EQ(choices[2]["last_year"], "2025–2026");
    EXPECT_EQ(choices[2]["last_class"], "6e A");
    // Only what the re-enrolment choice shows travels.
    std::set<std::string> keys;
    // The keys are gathered in a set because only their presence matters here; their order is
    // checked by the tests on the larger school.
    for (const auto& [key, value] : choices[2].items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "registration_number", "last_name", "first_name", "has_photo",
                                           "enrolled_current_year", "last_year", "last_class"}));

    // Viewed from last year, Rakoto's latest enrolment is still this year's.
    const Json fromLastYear = ok("students.choices", {{"yearId", lastYear}});
    // The flag follows the viewed year: Rakoto and Be both have an enrolment in lastYear, Ny has
    // none in any year.
    EXPECT_EQ(fromLastYear[2]["enrolled_current_year"], 1);
    EXPECT_EQ(fromLastYear[0]["enrolled_current_year"], 1);
    EXPECT_EQ(fromLastYear[1]["enrolled_current_year"], 0);
}

// The lists are written as text straight from the rows: they must answer, once unpacked, exactly
// what the plain queries give as rows, keys in the same order, on a school long enough to be
// packed, with long names, missing values, pupils without photo, class or enrolment.
struct StudentsListsAsRows : StudentsCommands {
    // The reference for students.list. Its columns stand in another order than in the command's
    // own query, which does no harm: the comparison is between JSON objects, whose keys come in
    // the object's own order. A column added to the command's list must be added here too.
    static constexpr const char* kPlainList =
        "SELECT e.id AS enrollment_id, e.enrollment_date, e.status, e.class_id, c.name AS class_name, s.id, "
        "s.registration_number, s.last_name, s.first_name, s.gender, s.birth_date, s.birth_place, s.address, "
        "s.guardian_name, s.guardian_phone, s.notes, s.created_at, (COALESCE(s.photo_data,'')<>'') AS has_photo "
        "FROM enrollments e JOIN students s ON s.id = e.student_id JOIN classes c ON c.id = e.class_id "
        "WHERE e.academic_year_id = $1 ORDER BY s.last_name, s.first_name";
    // The reference for students.choices, with one look-up per pupil and value where the command
    // makes a single pass. The year and the class are looked up apart: last_class also joins
    // classes, so an enrolment whose class is gone is passed over for the class but still counts
    // for the year.
    static constexpr const char* kPlainChoices =
        "SELECT s.id, s.registration_number, s.last_name, s.first_name, (COALESCE(s.photo_data,'')<>'') AS has_photo, "
        "EXISTS (SELECT 1 FROM enrollments current_e WHERE current_e.student_id = s.id "
        "AND current_e.academic_year_id = $1) AS enrolled_current_year, "
        "(SELECT ay.label FROM enrollments previous_e JOIN academic_years ay ON ay.id = previous_e.academic_year_id "
        "WHERE previous_e.student_id = s.id ORDER BY ay.start_date DESC, previous_e.id DESC LIMIT 1) AS last_year, "
        "(SELECT c.name FROM enrollments previous_e JOIN academic_years ay ON ay.id = previous_e.academic_year_id "
        "JOIN classes c ON c.id = previous_e.class_id "
        "WHERE previous_e.student_id = s.id ORDER BY ay.start_date DESC, previous_e.id DESC LIMIT 1) AS last_class "
        "FROM students s ORDER BY s.last_name, s.first_name";

    // Fifty-five pupils of this year in two classes, most also enrolled last year, a few only
    // last year, and records without enrolment; pupils of the same last name, none of the same
    // whole name (the order of those is the database's).
    void enrolAMixedSchool() {
        // Nine characters repeated 120 times give a name of 1080, with accents, a quote and a
        // backslash in each round, so that the escaping of the JSON text written by hand from the
        // rows is put to the test.
        std::string longName;
        for (int i = 0; i < 120; ++i) longName += "Ràkötö’\"\\";
        const char* places[] = {"Antsirabe", "Toamasina", nullptr};
        const char* genders[] = {"Féminin", "Masculin", ""};
        for (int i = 0; i < 70; ++i) {
            // The remainders spread the gaps so that they overlap in different ways: i % 3 == 2
            // gives a null place and an empty gender, i % 4 == 0 a null birth date. The month is 1
            // + i % 9, always one digit, so the "2013-0" before it makes a valid date; i = 7 gives
            // 2013-08-15.
            Json more = {{"gender", genders[i % 3]},
                         {"birth_date", i % 4 == 0 ? Json(nullptr) : Json("2013-0" + std::to_string(1 + i % 9) + "-15")},
                         {"birth_place", places[i % 3] ? Json(places[i % 3]) : Json(nullptr)},
                         {"guardian_name", "Parent " + std::to_string(i)},
                         {"notes", i % 5 == 0 ? Json("À revoir") : Json(nullptr)}};
            // Ten of the seventy pupils (0, 7, up to 63) get a photo, so has_photo takes both
            // values in the lists.
            if (i % 7 == 0) more["photo_data"] = kRedJpeg;
            // Pupils i and i + 40 share a last name, and their first names must then differ or the
            // order of the two would be undefined. For 2 and 42 they are "Prénom 0" and an empty
            // text. Changing the 40 or the remainders of 6 can break this.
            const std::string last = i == 3 ? longName : "Élève " + std::to_string(i % 40);
            const std::int64_t pupil = school.pupil("M-" + std::to_string(i), last, i % 6 == 0 ? "" : "Prénom " + std::to_string(i / 40), more);
            // Set afterwards by SQL so that a null first name occurs beside the empty one given
            // when i % 6 == 0; the lists must keep the two apart.
            if (i % 6 == 1) insert("UPDATE students SET first_name=NULL WHERE id=$1", Json::array({pupil}));
            if (i >= 60) continue;  // records without enrolment
            // Of the first sixty pupils, the forty whose number is no multiple of 3 were enrolled
            // last year, exactly the least number of rows the list test asks for.
            if (i % 3 != 0) school.enrol(lastYear, oldClass, pupil, "2024-09-0" + std::to_string(1 + i % 3));
            // Pupils 55, 56, 58 and 59 stay with last year only, and 57 gets no enrolment at all,
            // being a multiple of 3. Odd numbers go to 6e A and even ones to 5e A, so neighbouring
            // rows rarely repeat the same class by accident of order.
            if (i < 55) school.enrol(year, i % 2 ? classA : classB, pupil, "2025-09-0" + std::to_string(1 + i % 4));
        }
    }
    // The answer as the page receives it, and its keys as it unpacks them.
    std::pair<Json, Json> answerAndKeys(const std::string& name, std::int64_t ofYear) {
        // The outcome carries the answer twice: its value holds the rows as the tests compare
        // them, its text what is actually sent, and the packed form can only be seen in the text.
        const shell::Outcome outcome = call(name, {{"yearId", ofYear}});
        EXPECT_TRUE(outcome.ok) << outcome.error;
        const Json text = Json::parse(outcome.text);
        // A packed answer is an object whose "$columns" starts with the list of keys. A list sent
        // as a plain array yields no keys here, so the comparison of keys also fails when the
        // answer was not packed at all.
        return {outcome.value, text.is_object() ? text["$columns"][0] : Json::array()};
    }
    static Json keysOf(const Json& row) {
        // Walks the object in its own key order; this is the order in which the command has to
        // write its keys by hand.
        Json keys = Json::array();
        for (auto item = row.begin(); item != row.end(); ++item) keys.push_back(item.key());
        return keys;
    }
};

TEST_F(StudentsListsAsRows, TheEnrolledPupilsAreThePlainQuerysRows) {
    enrolAMixedSchool();
    for (const std::int64_t ofYear : {year, lastYear}) {
        const Json plain = rows(kPlainList, Json::array({ofYear}));
        // The school gives 55 rows for this year and 40 for last year. The floor stops the test
        // early if a change to the school makes either list short.
        ASSERT_GE(plain.size(), 40u);
        const auto [answer, keys] = answerAndKeys("students.list", ofYear);
        // Compares whole arrays, so the order of the rows counts as much as their values, nulls
        // included.
        EXPECT_EQ(answer, plain);
        EXPECT_EQ(keys, keysOf(plain[0]));
    }
    // A year without enrolments must come out as an empty array, not as an object of empty
    // columns.
    EXPECT_EQ(ok("students.list", {{"yearId", school.year("2026–2027", "2026-09-01", "2027-07-15")}}), Json::array());
}

TEST_F(StudentsListsAsRows, TheChoicesAreThePlainQuerysRows) {
    enrolAMixedSchool();
    // Nobody is enrolled in this year, so every flag must be 0 while the latest year and class
    // remain. It also starts after the other two and takes the first rank, which must not disturb
    // the choice between those.
    const std::int64_t emptyYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
    for (const std::int64_t ofYear : {year, lastYear, emptyYear}) {
        const Json plain = rows(kPlainChoices, Json::array({ofYear}));
        // Every record is listed whichever year is viewed, the unenrolled ones included, hence the
        // same seventy each time.
        ASSERT_EQ(plain.size(), 70u);
        const auto [answer, keys] = answerAndKeys("students.choices", ofYear);
        EXPECT_EQ(answer, plain);
        EXPECT_EQ(keys, keysOf(plain[0]));
    }
}

// Lists carry whether a pupil has a photo; the photos come on their own, for the ids asked.
TEST_F(StudentsCommands, PhotosTravelApartFromTheLists) {
    const Json withPhoto = enrolNew("M-1", "Andry", year, classA);
    const Json without = enrolNew("M-2", "Rasoa", year, classA);
    // Both pupils were enrolled with an empty photo; writing one straight into the table leaves
    // Rasoa with an empty text, which must count as no photo.
    insert("UPDATE students SET photo_data=$1 WHERE id=$2", Json::array({kRedJpeg, id(withPhoto, "student_id")}));

    for (const char* list : {"students.list", "students.choices"}) {
        // Both lists sort by last name, so Andry, who has the photo, is first in each.
        const Json rows = ok(list, {{"yearId", year}});
        ASSERT_EQ(rows.size(), 2u) << list;
        EXPECT_FALSE(rows[0].contains("photo_data")) << list;
        EXPECT_EQ(rows[0]["has_photo"], 1) << list;
        EXPECT_EQ(rows[1]["has_photo"], 0) << list;
    }

    // The ids are asked for in the reverse of their order of creation, with an unknown one
    // between. The answer is sorted by id, so Andry comes back first, and 999 is left out without
    // an error.
    const Json photos =
        ok("students.photos", {{"ids", Json::array({id(without, "student_id"), 999, id(withPhoto, "student_id")})}});
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0]["id"], withPhoto["student_id"]);
    EXPECT_EQ(photos[0]["photo_data"], kRedJpeg);
    EXPECT_EQ(photos[1]["id"], without["student_id"]);
    EXPECT_EQ(photos[1]["photo_data"], "");
    EXPECT_TRUE(ok("students.photos", {{"ids", Json::array()}}).empty());

    // An id must be a JSON whole number; the text "1" is refused rather than converted.
    EXPECT_EQ(refusal("students.photos", {{"ids", Json::array({"1"})}}), "Identifiant d’élève invalide.");
    // One more than the 200 allowed. The limit applies to the ids asked for, not to the photos
    // found: the same id repeated 201 times is refused although it could match one pupil at most.
    EXPECT_EQ(refusal("students.photos", {{"ids", Json(std::vector<int>(201, 1))}}), "Trop de photos demandées à la fois.");
}

TEST_F(StudentsCommands, ANewPupilIsStoredWithItsFirstEnrolment) {
    // The last name starts with a non-breaking space, which the trimming must treat as a blank
    // like the ordinary ones.
    Json form = newPupil("  ELV-0001 ", "\u00a0Rakoto ", year, classA);
    form["first_name"] = " Hery ";
    form["address"] = " Lot II A 12 ";
    form["guardian_name"] = " Rabe ";
    form["guardian_phone"] = " 034 ";
    // Gender and birth date may be left empty: the save only insists on the class, the date, the
    // number and the last name. They are stored as empty text, not as null.
    form["gender"] = "";
    form["birth_date"] = "";
    form["photo_data"] = kRedJpeg;
    const Json answer = ok("students.enrol", form);
    EXPECT_EQ(answer["created"], true);

    const Json pupil = student(id(answer, "student_id"));
    EXPECT_EQ(pupil["registration_number"], "ELV-0001");
    EXPECT_EQ(pupil["last_name"], "Rakoto");
    EXPECT_EQ(pupil["first_name"], "Hery");
    // The other fields are stored as typed.
    EXPECT_EQ(pupil["address"], " Lot II A 12 ");
    EXPECT_EQ(pupil["guardian_name"], " Rabe ");
    EXPECT_EQ(pupil["guardian_phone"], " 034 ");
    EXPECT_EQ(pupil["gender"], "");
    EXPECT_EQ(pupil["birth_date"], "");
    EXPECT_EQ(pupil["birth_place"], "Antsirabe");
    EXPECT_EQ(pupil["photo_data"], kRedJpeg);
    const Json enrolment = rows("SELECT * FROM enrollments WHERE id=$1", Json::array({answer["enrollment_id"]}))[0];
    EXPECT_EQ(enrolment["academic_year_id"], year);
    EXPECT_EQ(enrolment["student_id"], answer["student_id"]);
    EXPECT_EQ(enrolment["class_id"], classA);
    EXPECT_EQ(enrolment["enrollment_date"], "2025-09-02");
    // The command's INSERT does not name the status, so this value comes from the table itself.
    EXPECT_EQ(enrolment["status"], "active");
}

// Gives several forms more than one fault, so that the message received tells which check ran
// first.
TEST_F(StudentsCommands, FormRefusalsComeInOrderAndWriteNothing) {
    // Enrolled in lastYear so that enrolling the pupil again in `year` would succeed but for the
    // fault each case adds.
    const Json known = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    const std::int64_t pupils = count("SELECT COUNT(*) FROM students");
    // Takes the form by value: each case alters its own copy, and `fresh` and `again` stay valid
    // for the next.
    auto with = [&](Json form, const Json& changes) {
        for (const auto& [key, value] : changes.items()) form[key] = value;
        return form;
    };
    const Json fresh = newPupil("M-2", "Be", year, classA);
    const Json again = reEnrolment(id(known, "student_id"), year, classA);
    const std::string classAndDate = "Choisissez la classe et la date d’inscription.";
    const std::string numberAndName = "Le matricule et le nom de l’élève sont obligatoires.";
    // The messages show where a case was stopped. Those without a prefix come from the checks made
    // before the transaction; those starting with "Inscription impossible : " were thrown inside
    // it and reworded on the way out, once the year, the class and the pupil were looked up in
    // that order.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        // The class and the date come first, whatever else is missing.
        {with(fresh, {{"yearId", nullptr}, {"registration_number", ""}}), classAndDate},
        {with(fresh, {{"class_id", nullptr}, {"last_name", " "}}), classAndDate},
        {with(fresh, {{"enrollment_date", " \t"}}), classAndDate},
        {with(again, {{"class_id", nullptr}, {"existing_id", nullptr}}), classAndDate},
        {with(fresh, {{"registration_number", " \u00a0 "}}), numberAndName},
        {with(fresh, {{"last_name", "\t"}, {"photo_data", kBluePng}}), numberAndName},
        {with(fresh, {{"registration_number", nullptr}}), numberAndName},
        {with(again, {{"existing_id", nullptr}, {"photo_data", kBluePng}}), "Choisissez l’élève à réinscrire."},
        {with(fresh, {{"mode", "edit"}}), "Mode d’inscription inconnu."},
        // Then the photo, then the year and the class, read from the database.
        {with(fresh, {{"photo_data", kBluePng}, {"yearId", 999}}), "La photo de l’élève n’est pas une image JPEG valide."},
        {with(fresh, {{"yearId", 999}}), "Inscription impossible : Année scolaire introuvable."},
        {with(fresh, {{"class_id", oldClass}}), "Inscription impossible : Classe introuvable."},
        {with(again, {{"class_id", 999}}), "Inscription impossible : Classe introuvable."},
        {with(again, {{"existing_id", 999}}), "Inscription impossible : Élève introuvable."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal("students.enrol", c.form), c.error) << c.form.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), pupils);
    // The known pupil's enrolment is in lastYear, so not a single row may exist for this year.
    EXPECT_EQ(count("SELECT COUNT(*) FROM enrollments WHERE academic_year_id=$1", Json::array({year})), 0);
}

TEST_F(StudentsCommands, MatriculesAreUniqueAsStoredAndAPupilEnrolsOncePerYear) {
    const Json first = enrolNew("ELV-1", "Rakoto", year, classA);
    // The blanks are trimmed before the insert, so the database's unique rule sees the same number
    // twice. The command recognises that failure by the word UNIQUE in its message and answers
    // with the fixed sentence.
    EXPECT_EQ(refusal("students.enrol", newPupil(" ELV-1 ", "Be", year, classB)), kDuplicate);  // trimmed first
    EXPECT_EQ(refusal("students.enrol", newPupil("ELV-1", "Be", lastYear, oldClass)), kDuplicate);  // any year
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 1);  // the refused pupils left nothing behind
    enrolNew("elv-1", "Be", year, classB);                 // letter case counts

    // Re-enrolling a pupil into a year it is already in is refused; into another year it is not.
    EXPECT_EQ(refusal("students.enrol", reEnrolment(id(first, "student_id"), year, classB)), kDuplicate);
    // The same pupil in a year it is not yet in: only an enrolment is added, so "created" is false
    // and the pupil's id is the one already known.
    const Json again = ok("students.enrol", reEnrolment(id(first, "student_id"), lastYear, oldClass));
    EXPECT_EQ(again["created"], false);
    EXPECT_EQ(again["student_id"], first["student_id"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM enrollments WHERE student_id=$1", Json::array({first["student_id"]})), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 2);
}

TEST_F(StudentsCommands, ANewPupilWhoseEnrolmentFailsLeavesNoRecord) {
    // The trigger lets the pupil's own insert through and fails the enrolment that follows, so the
    // record can only be missing afterwards if the transaction took it back.
    insert("CREATE TRIGGER refuse_enrolment BEFORE INSERT ON enrollments BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    const std::string error = refusal("students.enrol", newPupil("M-1", "Rakoto", year, classA));
    // Searching backwards from position 0 finds the prefix only at the very start. The trigger's
    // text is then looked for anywhere after it, so wording the database layer may add around it
    // does not matter.
    EXPECT_EQ(error.rfind("Inscription impossible : ", 0), 0u) << error;
    EXPECT_NE(error.find("disque plein"), std::string::npos) << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 0);
}

TEST_F(StudentsCommands, ReEnrolmentKeepsTheRecordAndReplacesOnlyAGivenPhoto) {
    const Json first = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    const std::int64_t pupil = id(first, "student_id");
    // Written by SQL because the form has no field for notes; a re-enrolment that rewrote the
    // whole record would lose them.
    insert("UPDATE students SET photo_data=$1, notes='Asthme' WHERE id=$2", Json::array({kRedJpeg, pupil}));
    const Json before = student(pupil);

    // An emptied photo keeps the stored one, and no other field moves.
    ok("students.enrol", reEnrolment(pupil, year, classA, ""));
    EXPECT_EQ(student(pupil), before);

    // A third year is needed: the pupil is by now enrolled in the other two, and a second
    // enrolment in either would be refused as a duplicate.
    const std::int64_t nextYear =
        school.year("2026–2027", "2026-09-01", "2027-07-15");
    // Replaces the last group of four base64 characters with another. The length and the start of
    // the image stay the same, so the photo is still accepted yet differs from the stored one.
    const std::string otherJpeg = std::string(kRedJpeg).substr(0, std::string(kRedJpeg).size() - 4) + "AAA=";
    ok("students.enrol", reEnrolment(pupil, nextYear, school.classIn(nextYear, "4e A"), otherJpeg));
    // The expected record is the old one with only the photo changed, so any other column that
    // moved would fail the comparison.
    Json expected = before;
    expected["photo_data"] = otherJpeg;
    EXPECT_EQ(student(pupil), expected);
}

TEST_F(StudentsCommands, AnEditChangesTheRecordAndThisYearsEnrolment) {
    const Json old = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    const Json current = ok("students.enrol", reEnrolment(id(old, "student_id"), year, classA));
    // Edits through this year's enrolment. The pupil's record is shared by both years, while the
    // class and the date belong to this enrolment alone.
    Json form = editForm(id(current, "enrollment_id"), " M-10 ", " Rakotobe ", classB);
    form["first_name"] = " Aina ";
    form["address"] = " Lot 7 ";
    form["guardian_name"] = " Rabe ";
    form["guardian_phone"] = " 033 ";
    form["gender"] = "Féminin";
    form["birth_place"] = " Toamasina ";
    // An edit writes the photo field as sent, empty included, where a re-enrolment would keep the
    // stored photo.
    form["photo_data"] = "";
    form["enrollment_date"] = "2025-10-01";
    const Json answer = ok("students.update", form);
    EXPECT_EQ(answer, (Json{{"student_id", old["student_id"]}, {"enrollment_id", current["enrollment_id"]}}));

    const Json pupil = student(id(old, "student_id"));
    EXPECT_EQ(pupil["registration_number"], "M-10");
    EXPECT_EQ(pupil["last_name"], "Rakotobe");
    EXPECT_EQ(pupil["first_name"], "Aina");
    EXPECT_EQ(pupil["address"], "Lot 7");  // trimmed in an edit
    EXPECT_EQ(pupil["guardian_name"], "Rabe");
    EXPECT_EQ(pupil["guardian_phone"], "033");
    EXPECT_EQ(pupil["gender"], "Féminin");
    EXPECT_EQ(pupil["birth_place"], " Toamasina ");  // as typed
    EXPECT_EQ(pupil["photo_data"], "");
    // In order of id, last year's enrolment comes first and must be as it was, with the date given
    // by newPupil; only the second row takes the new class and date.
    const Json enrolments = rows("SELECT id, class_id, enrollment_date FROM enrollments ORDER BY id");
    EXPECT_EQ(enrolments[0], (Json{{"id", old["enrollment_id"]}, {"class_id", oldClass}, {"enrollment_date", "2025-09-02"}}));
    EXPECT_EQ(enrolments[1], (Json{{"id", current["enrollment_id"]}, {"class_id", classB}, {"enrollment_date", "2025-10-01"}}));
}

TEST_F(StudentsCommands, EditRefusals) {
    const Json a = enrolNew("M-1", "Rakoto", year, classA);
    // Holds the number M-2 that one of the cases tries to take over.
    enrolNew("M-2", "Be", year, classA);
    const std::int64_t enrolment = id(a, "enrollment_id");
    auto with = [&](const Json& changes) {
        Json form = editForm(enrolment, "M-1", "Rakoto", classA);
        for (const auto& [key, value] : changes.items()) form[key] = value;
        return form;
    };
    // An unknown enrolment is only noticed inside the transaction, so its sentence carries the
    // same prefix as an enrolment that failed. The duplicate keeps its own sentence without one.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {with({{"class_id", nullptr}, {"registration_number", ""}}), "Choisissez la classe et la date d’inscription."},
        {with({{"enrollment_date", ""}}), "Choisissez la classe et la date d’inscription."},
        {with({{"registration_number", " "}}), "Le matricule et le nom de l’élève sont obligatoires."},
        {with({{"last_name", ""}, {"photo_data", kNotBase64}}), "Le matricule et le nom de l’élève sont obligatoires."},
        {with({{"photo_data", kNotBase64}}), "La photo de l’élève n’est pas une image JPEG valide."},
        {with({{"registration_number", "M-2"}}), kDuplicate},
        {with({{"class_id", oldClass}}), "Inscription impossible : Classe introuvable."},
        {with({{"enrollmentId", 999}}), "Inscription impossible : La fiche de l’élève n’a pas pu être mise à jour."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal("students.update", c.form), c.error) << c.form.dump();
    EXPECT_EQ(student(id(a, "student_id"))["registration_number"], "M-1");
    // Reads a single number through the counting helper: the value is the class id itself, not a
    // count of rows.
    EXPECT_EQ(count("SELECT class_id FROM enrollments WHERE id=$1", Json::array({enrolment})), classA);
}

TEST_F(StudentsCommands, AClosedYearRefusesEveryWriteOfItsEnrolments) {
    // Both enrolments are made while the years are open, since the closed year would refuse the
    // first.
    const Json old = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    const Json current = ok("students.enrol", reEnrolment(id(old, "student_id"), year, classA));
    const std::string before = rows("SELECT * FROM students")[0].dump();
    school.closeYear(lastYear);
    const std::string closed = std::string("Inscription impossible : ") + kClosed;

    EXPECT_EQ(refusal("students.enrol", newPupil("M-2", "Be", lastYear, oldClass)), closed);
    const std::int64_t nextYear =
        school.year("2026–2027", "2026-09-01", "2027-07-15");
    school.classIn(nextYear, "4e A");
    school.closeYear(nextYear);
    // The class given belongs to another year, yet the answer is about the closed year: whether
    // the year is open is checked before whether the class belongs to it.
    EXPECT_EQ(refusal("students.enrol", reEnrolment(id(old, "student_id"), nextYear, oldClass)), closed);
    // An edit or a removal checks the enrolment's own year.
    EXPECT_EQ(refusal("students.update", editForm(id(old, "enrollment_id"), "M-9", "Rakoto", oldClass)), closed);
    EXPECT_EQ(refusal("students.remove", {{"enrollmentId", old["enrollment_id"]}}),
              std::string("Suppression impossible : ") + kClosed);
    EXPECT_EQ(rows("SELECT * FROM students")[0].dump(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM enrollments"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 1);

    // The open year's enrolment of the same pupil stays writable.
    ok("students.update", editForm(id(current, "enrollment_id"), "M-9", "Rakoto", classB));
    // The record can still be changed through the open year's enrolment, although the same pupil
    // also has one in a closed year; only the year of the enrolment edited counts.
    EXPECT_EQ(student(id(old, "student_id"))["registration_number"], "M-9");
}

TEST_F(StudentsCommands, RemovalTakesTheEnrolmentsDataAndTheLastRecord) {
    // Two cases side by side: a pupil enrolled in two years, who must outlive the removal of one
    // enrolment, and a pupil enrolled only here, who must not.
    const Json old = enrolNew("M-1", "Rakoto", lastYear, oldClass);
    const Json current = ok("students.enrol", reEnrolment(id(old, "student_id"), year, classA));
    const Json onlyHere = enrolNew("M-2", "Be", year, classA);
    // What hangs on each enrolment: payments, an activity, grades, a report card, attendance.
    auto attach = [&](std::int64_t inYear, const Json& enrolment) {
        const Json e = enrolment["enrollment_id"];
        // The enrolment's id goes into the subject's name so that the two subjects made in the
        // same year have different names.
        const std::int64_t subject = insert("INSERT INTO subjects (academic_year_id, name) VALUES ($1,'Maths ' || $2)",
                                            Json::array({inYear, e}));
        const std::int64_t activity =
            insert("INSERT INTO activities (academic_year_id, name) VALUES ($1,'Football')", Json::array({inYear}));
        insert("INSERT INTO payments (academic_year_id, enrollment_id, payment_date, amount) VALUES ($1,$2,'2025-10-01',5000)",
               Json::array({inYear, e}));
        insert("INSERT INTO activity_enrollments (activity_id, enrollment_id) VALUES ($1,$2)", Json::array({activity, e}));
        insert("INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score) VALUES ($1,$2,$3,'1er trimestre',12)",
               Json::array({inYear, e, subject}));
        insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period) VALUES ($1,$2,'1er trimestre')",
               Json::array({inYear, e}));
        insert("INSERT INTO student_attendance (academic_year_id, enrollment_id, attendance_date, status) VALUES ($1,$2,'2025-10-02','absent')",
               Json::array({inYear, e}));
    };
    attach(lastYear, old);
    attach(year, current);
    attach(year, onlyHere);
    const char* tables[] = {"payments", "activity_enrollments", "grades", "report_card_details", "student_attendance"};
    auto rowsOf = [&](const Json& enrolment) {
        std::int64_t total = 0;
        for (const char* t : tables) {
            // A table name cannot be a bound parameter, so it is joined into the text from the
            // fixed list above; only the enrolment's id is bound.
            total += count(std::string("SELECT COUNT(*) FROM ") + t + " WHERE enrollment_id=$1",
                           Json::array({enrolment["enrollment_id"]}));
        }
        return total;
    };

    // Enrolled in another year too: the record and the other year's data stay.
    EXPECT_EQ(ok("students.remove", {{"enrollmentId", current["enrollment_id"]}}), (Json{{"student_deleted", false}}));
    // The command itself deletes the payments, activities and grades. It has no statement for the
    // report card details and the attendance, so reaching 0 also depends on the database removing
    // those with the enrolment.
    EXPECT_EQ(rowsOf(current), 0);
    EXPECT_EQ(rowsOf(old), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE id=$1", Json::array({old["student_id"]})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM enrollments WHERE student_id=$1", Json::array({old["student_id"]})), 1);

    // The only enrolment, payments included: the record goes with it.
    EXPECT_EQ(ok("students.remove", {{"enrollmentId", onlyHere["enrollment_id"]}}), (Json{{"student_deleted", true}}));
    EXPECT_EQ(rowsOf(onlyHere), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE id=$1", Json::array({onlyHere["student_id"]})), 0);
    // One activity was created by each call of attach; only the pupils' places in them may go.
    EXPECT_EQ(count("SELECT COUNT(*) FROM activities"), 3);  // the activities themselves stay

    EXPECT_EQ(refusal("students.remove", {{"enrollmentId", onlyHere["enrollment_id"]}}),
              "Suppression impossible : Cette inscription n’existe plus.");
}

TEST_F(StudentsCommands, OnlyAStorableJpegPhotoIsAccepted) {
    const std::string jpeg = kRedJpeg;
    // The numbers in the cases cut off the data URL prefixes: "data:image/png;base64," is 22
    // characters long and "data:image/jpeg;base64," is 23. What remains is the bare base64, put
    // behind another prefix to make a mismatch.
    struct Case {
        std::string photo;
        bool accepted;
    } cases[] = {
        {"", true},
        {jpeg, true},
        {kBluePng, false},                                                      // PNG, whatever its bytes
        {"data:image/jpeg;base64," + std::string(kBluePng).substr(22), false},  // PNG bytes called JPEG
        {kNotBase64, false},
        {"data:image/jpeg;base64,", false},
        {"data:image/jpeg," + jpeg.substr(23), false},  // not base64
        {"DATA:IMAGE/JPEG;base64," + jpeg.substr(23), false},
        {"https://exemple.mg/photo.jpg", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own number, so an accepted photo cannot make a later case fail as a
        // duplicate.
        Json form = newPupil("P-" + std::to_string(++n), "Rakoto", year, classA);
        form["photo_data"] = c.photo;
        const shell::Outcome outcome = call("students.enrol", form);
        EXPECT_EQ(outcome.ok, c.accepted) << c.photo << ": " << outcome.error;
        if (!c.accepted) {
            EXPECT_EQ(outcome.error, "La photo de l’élève n’est pas une image JPEG valide.");
        }
    }
    // Only the first two cases, the empty photo and the real JPEG, leave a pupil behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 2);

    // Size: a real JPEG grown just to the limit, and just beyond it.
    const std::string atLimit = pdf::testing::paddedJpeg(kMaxPhotoDataUrlLength);
    const std::string beyond = pdf::testing::paddedJpeg(kMaxPhotoDataUrlLength + 8);
    // Base64 grows by four characters at a time, so a sample may fall a little short of the limit.
    // It must lie within the last four characters, or its acceptance would say nothing about the
    // boundary.
    ASSERT_GT(atLimit.size(), kMaxPhotoDataUrlLength - 4);
    ASSERT_GT(beyond.size(), kMaxPhotoDataUrlLength);
    Json fits = newPupil("P-big", "Rakoto", year, classA);
    fits["photo_data"] = atLimit;
    EXPECT_TRUE(call("students.enrol", fits).ok);
    Json tooBig = newPupil("P-huge", "Rakoto", year, classA);
    tooBig["photo_data"] = beyond;
    EXPECT_EQ(refusal("students.enrol", tooBig),
              "La photo de l’élève est trop volumineuse : choisissez-la de nouveau pour qu’elle soit compressée.");
    // The two pupils from the cases above and the one whose photo just fits.
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 3);
}

TEST_F(StudentsCommands, EveryCommandNeedsASignedInUser) {
    // SetUp signed a user in, so the session has to be ended before the commands are called.
    session.signOut();
    for (const char* name : {"students.list", "students.classes", "students.choices"}) {
        EXPECT_FALSE(call(name, {{"yearId", year}}).ok) << name;
    }
    EXPECT_FALSE(call("students.enrol", newPupil("M-1", "Rakoto", year, classA)).ok);
    // Counts straight from the database rather than through a command, so it works without a
    // signed-in user.
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 0);
}

}  // namespace
}  // namespace tavelune::school
