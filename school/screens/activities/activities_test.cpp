/*
 * Drives the activities commands through the command table, as the page would, and checks results,
 * error texts and the rows left in the database. The fixture prepares an open active year, a
 * second open year and three classes; each test adds what it needs, then runs commands with ok or
 * refusal, the helpers for expected success and expected failure. Because creation and saving go
 * through the commands too, a failure there can also break tests about listing or printing. The
 * report tests print to a file and read its text, page count and word positions back.
 */
#include "school/screens/activities/activities.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/save_dialog_test_support.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;
using pdf::testing::PdfFile;

constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
// The original sits in an unnamed namespace and cannot be reached from here, so a change of
// wording has to be made in both places.
constexpr const char* kSaveFailed = "Enregistrement des participants impossible : ";
constexpr const char* kSomeNotSaved = "Certains participants n’ont pas pu être enregistrés.";


// GoogleTest builds a new fixture for every test, so the ids below start at 0 and are filled again
// by SetUp. The table, the session, the save dialog and the school builder come through the
// document base.
struct ActivitiesCommands : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;       // 2025–2026, open and active
    std::int64_t otherYear = 0;  // 2024–2025, open
    std::int64_t classA = 0;     // 6e A of `year`
    std::int64_t classB = 0;     // 5e A of `year`
    std::int64_t oldClass = 0;   // CM2 of `otherYear`


    // The classes need the year ids, so the years come first. The session starts signed in,
    // because the commands refuse anyone else.
    void SetUp() override {
        registerActivitiesCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2024–2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "6e A");
        classB = school.classIn(year, "5e A");
        oldClass = school.classIn(otherYear, "CM2");
    }
    // inYear 0 means the fixture's main year; a default argument cannot name a non-static member,
    // so 0 stands in for it. For oldClass pass otherYear, or the enrolment would join a class of
    // one year to another.
    std::int64_t enrol(std::int64_t classId, const std::string& number, const std::string& last, const std::string& first,
                       std::int64_t inYear = 0) {
        return school.enrolNewPupil(inYear ? inYear : year, classId, number, last, first);
    }
    // The creation form as the page sends it.
    static Json form(std::int64_t inYear, const std::string& name, Json changes = Json::object()) {
        // The optional fields start empty or 0. update then overwrites by key, so a test names
        // only what it changes: {"fee": -1} replaces the 0 and leaves the rest.
        Json f = {{"yearId", inYear}, {"name", name}, {"category", ""}, {"start_date", ""},
                  {"end_date", ""},   {"fee", 0},     {"description", ""}};
        f.update(changes);
        return f;
    }
    std::int64_t create(std::int64_t inYear, const std::string& name, Json changes = Json::object()) {
        return ok("activities.create", form(inYear, name, std::move(changes)))["id"].get<std::int64_t>();
    }
    Json saveParticipants(std::int64_t activity, Json ids) {
        return ok("activities.saveParticipants", {{"activityId", activity}, {"enrollmentIds", std::move(ids)}});
    }
    // Reads the table directly, ordered by row id, because activities.participants has no ORDER BY
    // and so cannot prove the order of a save. Each element is a row object with enrollment_id,
    // not a bare id.
    Json participantIds(std::int64_t activity) {
        return rows("SELECT enrollment_id FROM activity_enrollments WHERE activity_id=$1 ORDER BY id",
                    Json::array({activity}));
    }
    // Gives the whole Outcome, so a test can tell a refusal from a cancelled dialog, which is a
    // success with the value false.
    shell::Outcome report(std::int64_t inYear) {
        return documentDispatcher.runNow(*table.find("activities.report"), {{"yearId", inYear}});
    }
    // Prints the year's report to a file and reads it back.
    std::unique_ptr<PdfFile> printed(std::int64_t inYear) {
        return savedPdf("rapport.pdf", [&] { return report(inYear); });
    }
};

// Chorale has the latest date. Basket and Échecs share 2025-10-01, so the name decides, and the
// activity without a date sorts last because its date is an empty string. Kermesse belongs to the
// other year and must be missing.
TEST_F(ActivitiesCommands, ListsTheYearsActivitiesNewestFirstWithTheirParticipantCounts) {
    const std::int64_t a = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t b = enrol(classB, "M-2", "Rabe", "Zo");
    const std::int64_t chess = create(year, "Échecs", {{"start_date", "2025-10-01"}});
    const std::int64_t choir = create(year, "Chorale", {{"start_date", "2026-01-15"}, {"fee", 5000}});
    create(year, "Atelier sans date");
    create(year, "Basket", {{"start_date", "2025-10-01"}});
    create(otherYear, "Kermesse", {{"start_date", "2025-05-01"}});
    saveParticipants(chess, {a, b});
    saveParticipants(choir, {b});

    const Json list = ok("activities.list", {{"yearId", year}});
    std::vector<std::string> names;
    std::vector<std::int64_t> counts;
    for (const Json& row : list) {
        names.push_back(row["name"]);
        counts.push_back(row["participants"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Chorale", "Basket", "Échecs", "Atelier sans date"}));
    // The zeros prove that activities without participants stay in the list and that their
    // unmatched join row is not counted.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 0, 2, 0}));
    EXPECT_EQ(list[0]["fee"], 5000.0);
    EXPECT_EQ(list[0]["academic_year_id"], year);
    EXPECT_TRUE(ok("activities.list", {{"yearId", 999}}).empty());
}

// The pupils are enrolled in an order that differs from the expected one, so the result has to
// come from the sort: 5e A before 6e A, then Andry before Rakoto. The pupil of the other year is
// left out, hence a size of 3 and not 4.
TEST_F(ActivitiesCommands, EnrolmentsOfTheYearByClassThenName) {
    enrol(classB, "M-3", "Rabe", "Zo");
    enrol(classA, "M-2", "Rakoto", "Be");
    enrol(classA, "M-1", "Andry", "Tiana");
    enrol(oldClass, "M-9", "Ancien", "Élève", otherYear);
    const Json list = ok("activities.enrollments", {{"yearId", year}});
    ASSERT_EQ(list.size(), 3u);
    std::vector<std::string> seen;
    for (const Json& row : list) {
        seen.push_back(row["class_name"].get<std::string>() + " " + row["last_name"].get<std::string>());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"5e A Rabe", "6e A Andry", "6e A Rakoto"}));
    EXPECT_EQ(list[0]["registration_number"], "M-3");
    EXPECT_EQ(list[0]["first_name"], "Zo");
    EXPECT_EQ(list[0]["class_id"], classB);
    EXPECT_TRUE(list[0]["enrollment_id"].is_number_integer());
}

TEST_F(ActivitiesCommands, CreationStoresTheFormAsTyped) {
    // Not trimmed, an end before the start accepted, an empty fee is 0, a name of blanks passes.
    const std::int64_t id = create(year, " Sortie au zoo ",
                                   {{"category", " Sortie "}, {"start_date", "2026-03-10"}, {"end_date", "2026-03-01"},
                                    {"fee", 15000}, {"description", "Car et goûter\ncompris"}});
    const Json row = rows("SELECT * FROM activities WHERE id=$1", Json::array({id}))[0];
    EXPECT_EQ(row, (Json{{"id", id}, {"academic_year_id", year}, {"name", " Sortie au zoo "}, {"category", " Sortie "},
                         {"start_date", "2026-03-10"}, {"end_date", "2026-03-01"}, {"fee", 15000.0},
                         {"description", "Car et goûter\ncompris"}}));

    // Leaves out category and dates and sends a null fee, which covers arguments the form would
    // normally fill; missing texts are stored as empty strings.
    const std::int64_t bare = ok("activities.create", {{"yearId", year}, {"name", "   "}, {"fee", nullptr}})["id"];
    const Json blank = rows("SELECT * FROM activities WHERE id=$1", Json::array({bare}))[0];
    EXPECT_EQ(blank["name"], "   ");
    EXPECT_EQ(blank["fee"], 0.0);
    EXPECT_EQ(blank["category"], "");
    EXPECT_EQ(blank["start_date"], "");
}

// Each case changes one thing in a form that would otherwise pass, so the error belongs to that
// one rule. 2026-02-30 has the right shape but is no day of the calendar; 2026-3-1 lacks its
// leading zeros.
TEST_F(ActivitiesCommands, CreationRefusals) {
    const std::string fee = "Les frais doivent être un nombre entier d’ariary, positif ou nul.";
    const std::string dates = "Les dates de début et de fin doivent être des dates valides, ou rester vides.";
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {form(year, ""), "Le nom de l’activité est obligatoire."},
        {form(year, "Chorale", {{"fee", -1}}), fee},
        {form(year, "Chorale", {{"fee", 2500.5}}), fee},
        {form(year, "Chorale", {{"start_date", "2026-02-30"}}), dates},
        {form(year, "Chorale", {{"end_date", "demain"}}), dates},
        {form(year, "Chorale", {{"start_date", "2026-3-1"}}), dates},
        {form(year, "Chorale", {{"yearId", nullptr}}), "Année scolaire introuvable."},
        {form(999, "Chorale"), "Année scolaire introuvable."},
        {form(year, "Chorale", {{"fee", "1000"}}), "invalid args `fee` for command `activities.create`: invalid type: string \"1000\", expected a number"},
    };
    // The fee sent as text is stopped by the argument rules, hence its different wording; the
    // dumped form tells which case failed.
    for (const auto& c : cases) EXPECT_EQ(refusal("activities.create", c.form), c.error) << c.form.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM activities"), 0);
    create(year, "Fête", {{"start_date", "2028-02-29"}});  // a leap day is a date
}

TEST_F(ActivitiesCommands, ParticipantsAreReplacedAsAWhole) {
    const std::int64_t a = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t b = enrol(classA, "M-2", "Rabe", "Zo");
    const std::int64_t c = enrol(classB, "M-3", "Andry", "Tiana");
    const std::int64_t chess = create(year, "Échecs");
    const std::int64_t choir = create(year, "Chorale");
    // Choir is a control: saves for chess must not touch it.
    saveParticipants(choir, {a});

    // Repeats count once; the selection's order is the order of the rows.
    EXPECT_EQ(saveParticipants(chess, {c, a, c, b}), (Json{{"total", 3}}));
    EXPECT_EQ(participantIds(chess), (Json{{{"enrollment_id", c}}, {{"enrollment_id", a}}, {{"enrollment_id", b}}}));
    Json read = ok("activities.participants", {{"activityId", chess}});
    // The command reads without an ORDER BY, so the ids are sorted before they are compared; a, b
    // and c ascend because they were enrolled in that order.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (Json{a, b, c}));
    // A new selection replaces the old one; the other activity keeps its own.
    EXPECT_EQ(saveParticipants(chess, {b}), (Json{{"total", 1}}));
    EXPECT_EQ(ok("activities.participants", {{"activityId", chess}}), (Json{b}));
    // An empty selection removes everyone.
    EXPECT_EQ(saveParticipants(chess, Json::array()), (Json{{"total", 0}}));
    EXPECT_EQ(ok("activities.participants", {{"activityId", chess}}), Json::array());
    EXPECT_EQ(ok("activities.participants", {{"activityId", choir}}), (Json{a}));
    EXPECT_EQ(ok("activities.participants", {{"activityId", 999}}), Json::array());
}

TEST_F(ActivitiesCommands, ASelectionWithAnEnrolmentOutsideTheActivitysYearChangesNothing) {
    const std::int64_t a = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t b = enrol(classA, "M-2", "Rabe", "Zo");
    const std::int64_t old = enrol(oldClass, "M-9", "Ancien", "Élève", otherYear);
    const std::int64_t chess = create(year, "Échecs");
    saveParticipants(chess, {a});
    const std::int64_t gone = enrol(classA, "M-3", "Parti", "Déjà");
    // Creating and then deleting gives an id that was real once and matches no enrolment now.
    insert("DELETE FROM enrollments WHERE id=$1", Json::array({gone}));

    // In each selection b alone could be stored, so the total is 1 against 2 asked and the save is
    // refused. The three partners cover an enrolment of another year, one deleted since and an id
    // that is not an integer.
    for (const Json& selection : {Json{b, old}, Json{b, gone}, Json{b, "x"}}) {
        EXPECT_EQ(refusal("activities.saveParticipants", {{"activityId", chess}, {"enrollmentIds", selection}}),
                  std::string(kSaveFailed) + kSomeNotSaved)
            << selection.dump();
        // The first pupil is still there although the save deletes the old rows first, which shows
        // that the transaction was rolled back.
        EXPECT_EQ(participantIds(chess), (Json{{{"enrollment_id", a}}}));  // the earlier list stands
    }
    EXPECT_EQ(refusal("activities.saveParticipants", {{"activityId", 999}, {"enrollmentIds", Json{a}}}),
              std::string(kSaveFailed) + "Activité introuvable.");
}

TEST_F(ActivitiesCommands, AClosedYearRefusesEveryWriteAndStillPrints) {
    const std::int64_t a = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t b = enrol(classA, "M-2", "Rabe", "Zo");
    const std::int64_t chess = create(year, "Échecs");
    saveParticipants(chess, {a});
    school.closeYear(year);

    // No prefix here: createActivity does not go through prefixedFailures, while the save below
    // does.
    EXPECT_EQ(refusal("activities.create", form(year, "Chorale")), kClosed);
    // The activity's own year decides, whatever year the page views.
    EXPECT_EQ(refusal("activities.saveParticipants", {{"activityId", chess}, {"enrollmentIds", Json{a, b}}}),
              std::string(kSaveFailed) + kClosed);
    // Emptying the list would satisfy the count check, 0 against 0, so the year check alone has to
    // stop it.
    EXPECT_EQ(refusal("activities.saveParticipants", {{"activityId", chess}, {"enrollmentIds", Json::array()}}),
              std::string(kSaveFailed) + kClosed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM activities"), 1);
    EXPECT_EQ(participantIds(chess), (Json{{{"enrollment_id", a}}}));

    // Reading and printing stay available.
    EXPECT_EQ(ok("activities.participants", {{"activityId", chess}}), (Json{a}));
    const auto file = printed(year);
    EXPECT_THAT(file->text(), HasSubstr("Échecs"));
}

TEST_F(ActivitiesCommands, DeletionsTakeTheParticipationsWithThem) {
    const std::int64_t a = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t b = enrol(classA, "M-2", "Rabe", "Zo");
    const std::int64_t chess = create(year, "Échecs");
    const std::int64_t choir = create(year, "Chorale");
    const std::int64_t fair = create(otherYear, "Kermesse");
    saveParticipants(chess, {a, b});
    saveParticipants(choir, {a});

    // A pupil's enrolment removed from the year leaves every activity; the counts drop.
    insert("DELETE FROM enrollments WHERE id=$1", Json::array({a}));
    const Json list = ok("activities.list", {{"yearId", year}});
    EXPECT_EQ(list[0]["name"], "Chorale");
    EXPECT_EQ(list[0]["participants"], 0);
    EXPECT_EQ(list[1]["participants"], 1);
    EXPECT_EQ(ok("activities.participants", {{"activityId", chess}}), (Json{b}));

    // Deleting the year removes its activities and their participants; the other year's stay.
    storage::deleteAcademicYear(*db, year);
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_enrollments"), 0);
    EXPECT_EQ(rows("SELECT id FROM activities"), (Json{{{"id", fair}}}));
}

// SetUp has signed in, so the session is closed first. No activity has been created, so activity 1
// does not exist, and getting the sign-in message all the same shows that the session is checked
// before the command's own work.
TEST_F(ActivitiesCommands, EveryCommandNeedsASignedInUser) {
    session.signOut();
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"activities.list", {{"yearId", year}}},
             {"activities.enrollments", {{"yearId", year}}},
             {"activities.create", form(year, "Chorale")},
             {"activities.participants", {{"activityId", 1}}},
             {"activities.saveParticipants", {{"activityId", 1}, {"enrollmentIds", Json::array()}}},
             {"activities.report", {{"yearId", year}}}}) {
        EXPECT_EQ(refusal(name, args), shell::kSignInRequired) << name;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM activities"), 0);
}

// The other year has an activity, so the refusal depends on the filter by year. No call to the
// save dialog means the check comes before the file is asked for.
TEST_F(ActivitiesCommands, ReportOfAYearWithoutActivityIsRefusedBeforeAnyDialog) {
    create(otherYear, "Kermesse");
    const shell::Outcome outcome = report(year);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Aucune activité parascolaire n’est enregistrée.");
    EXPECT_EQ(saveDialog.calls, 0);
    EXPECT_EQ(report(999).error, "Année scolaire introuvable.");
}

// The participants are saved in the order Hery, Zo, Tiana, but the report must sort them by class
// and name. The blanks around Andry and Tiana test the trimming, and the fourth pupil, who joins
// nothing, must not appear.
TEST_F(ActivitiesCommands, ReportGivesEachActivityItsOwnPagesOldestFirst) {
    insert("UPDATE school_settings SET name='École Les Flamboyants', nif='NIF-42' WHERE id=1");
    const std::int64_t zo = enrol(classB, "M-3", "Rabe", "Zo");
    const std::int64_t hery = enrol(classA, "M-1", "Rakoto", "Hery");
    const std::int64_t tiana = enrol(classA, "M-2", " Andry", "Tiana ");
    enrol(classA, "M-4", "Sans", "Activité");
    const std::int64_t choir = create(year, "Chorale", {{"category", "Club"}, {"start_date", "2026-01-15"},
                                                        {"end_date", "2026-06-30"}, {"fee", 1500000},
                                                        {"description", "Répétitions le mercredi."}});
    create(year, "Atelier libre");  // no date: first
    saveParticipants(choir, {hery, zo, tiana});

    const auto file = printed(year);
    // The dash in the year's label becomes an underscore in the proposed file name.
    EXPECT_EQ(saveDialog.defaultName, "Activites_parascolaires_2025_2026.pdf");
    EXPECT_THAT(file->info(), ::testing::ContainsRegex("Pages: +2\n"));

    const std::string first = file->pageText(1, "-layout");
    EXPECT_THAT(first, HasSubstr("École Les Flamboyants"));
    EXPECT_THAT(first, HasSubstr("ACTIVITÉS PARASCOLAIRES"));
    EXPECT_THAT(first, HasSubstr("Rapport détaillé · Année scolaire 2025–2026"));
    EXPECT_THAT(first, HasSubstr("Atelier libre"));
    EXPECT_THAT(first, ::testing::ContainsRegex("Catégorie : - · Du -\n"));
    EXPECT_THAT(first, HasSubstr("Frais : 0 Ar · Participants : 0"));
    EXPECT_THAT(first, HasSubstr("Aucune description."));
    EXPECT_THAT(first, HasSubstr("Aucun participant inscrit"));
    EXPECT_THAT(first, HasSubstr("NIF : NIF-42"));
    EXPECT_THAT(first, HasSubstr("Page 1 / 2"));
    EXPECT_THAT(first, Not(HasSubstr("Chorale")));

    const std::string second = file->pageText(2, "-layout");
    EXPECT_THAT(second, HasSubstr("ACTIVITÉS PARASCOLAIRES"));
    EXPECT_THAT(second, HasSubstr("Catégorie : Club · Du 2026-01-15 au 2026-06-30"));
    EXPECT_THAT(second, HasSubstr("Frais : 1.500.000 Ar · Participants : 3"));
    EXPECT_THAT(second, HasSubstr("Répétitions le mercredi."));
    EXPECT_THAT(second, Not(HasSubstr("Aucun participant inscrit")));
    EXPECT_THAT(second, Not(HasSubstr("Sans Activité")));
    EXPECT_THAT(second, HasSubstr("Page 2 / 2"));
    // Class, then last name, then first name; the name trimmed.
    const std::size_t andry = second.find("M-2"), rakoto = second.find("M-1"), rabe = second.find("M-3");
    ASSERT_NE(andry, std::string::npos);
    EXPECT_LT(rabe, andry);
    EXPECT_LT(andry, rakoto);
    EXPECT_THAT(second, HasSubstr("Andry Tiana"));
    // 5e A precedes 6e A, so Rabe is number 1; Andry and Rakoto follow as 2 and 3.
    EXPECT_THAT(second, ::testing::ContainsRegex("1 +M-3 +Rabe Zo +5e A"));
    EXPECT_THAT(second, ::testing::ContainsRegex("3 +M-1 +Rakoto Hery +6e A"));
}

TEST_F(ActivitiesCommands, ReportPlacesTheTableBelowTheDescriptionAndRunsLongListsOver) {
    std::vector<std::int64_t> pupils;
    for (int i = 0; i < 70; ++i) {
        // Two digits keep the text sort equal to the number order, so M-69 closes the list;
        // unpadded, Eleve10 would come before Eleve2.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        pupils.push_back(enrol(classA, "M-" + n, "Eleve" + n, "Prenom"));
    }
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "activité ";
    const std::int64_t big = create(year, "Athlétisme", {{"start_date", "2025-10-01"}, {"description", longText}});
    create(year, "Danse", {{"start_date", "2025-11-01"}});
    saveParticipants(big, pupils);

    const auto file = printed(year);
    const std::string all = file->text();
    // Each page's text ends with a form feed, so counting them counts the pages.
    const int pages = countOf(all, "\f");
    EXPECT_GE(pages, 3);
    // The long table goes on without the band but with its head; the next activity starts on its own page.
    const std::string runOver = file->pageText(2);
    EXPECT_THAT(runOver, Not(HasSubstr("ACTIVITÉS PARASCOLAIRES")));
    EXPECT_THAT(runOver, HasSubstr("Matricule"));
    EXPECT_THAT(file->pageText(pages - 1), HasSubstr("M-69"));
    EXPECT_THAT(file->pageText(pages), HasSubstr("Danse"));
    EXPECT_THAT(file->pageText(pages), HasSubstr("ACTIVITÉS PARASCOLAIRES"));
    EXPECT_THAT(file->pageText(pages), Not(HasSubstr("M-69")));
    EXPECT_EQ(countOf(all, "Page "), pages);

    // A description of several lines pushes the table down 4 mm a line: the one-line "Aucune
    // description." leaves its head at 104 mm.
    const PdfFile::Word longHead = file->word("Matricule", 1);
    const PdfFile::Word shortHead = file->word("Matricule", pages);
    const std::vector<PdfFile::Word> words = file->words();
    // Text starts at 16, so a word left of 20 begins a line; counting those words gives the number
    // of wrapped lines without fixing where the breaks fall.
    const int lines = static_cast<int>(std::count_if(words.begin(), words.end(), [](const PdfFile::Word& w) {
        return w.page == 1 && w.text == "activité" && w.left < 20;
    }));
    EXPECT_GE(lines, 2);
    EXPECT_NEAR(longHead.top - shortHead.top, 4.0 * (lines - 1), 0.5);
    // The text sits inside the cell, so its top is about one padding of 2.7 below the table's
    // start at 104.
    EXPECT_NEAR(shortHead.top, 104 + 2.7, 2.0);
}

TEST_F(ActivitiesCommands, ACancelledSaveWritesNothing) {
    create(year, "Chorale");
    // An empty answer stands for a cancelled dialog; the command then succeeds with false and no
    // file is written.
    saveDialog.answer.reset();
    const shell::Outcome outcome = report(year);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "rapport.pdf"));
}

}  // namespace
}  // namespace tavelune::school
