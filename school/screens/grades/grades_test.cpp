/*
 * Runs the grade commands against a database and compares their answers and the stored rows with
 * SQL written for the tests, then checks the entry rules directly. The fixture builds an open and
 * a closed year with classes, subjects and pupils before each test; grades are mostly put in by
 * plain SQL, so reading is checked without relying on saving. History answers go through
 * historyAnswers, which follows `next`, and historyLines, which unfolds runs into rows; the result
 * must equal wholeHistory, or what keptBy leaves of it for a search. Refusal tests compare a dump
 * of the database taken before and after.
 */
#include "school/screens/grades/grades.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "school/shared/blank_text.hpp"
#include "school/screens/grades/grade_entry.hpp"
#include "school/screens/grades/grade_history.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "shell/text/lower_case.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// Refusals of grades.save start with this text and go on with the reason. An error from the
// database carries it too, which AFailedWriteLeavesEveryGradeAsItWas checks.
constexpr const char* kFailed = "Enregistrement des notes impossible : ";
// The saving test spells this period out again in its expected JSON and SQL, so both must change
// together.
constexpr const char* kFirstTerm = "1er trimestre";

struct GradesCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;
    std::int64_t closedYear = 0;
    std::int64_t sixA = 0;
    std::int64_t sixB = 0;
    std::int64_t closedClass = 0;
    std::int64_t maths = 0;    // default coefficient 3, taught in 6e A and 6e B
    std::int64_t french = 0;   // taught in 6e A only
    // Pupils are held by enrollment id, not student id. Reaching the student's own row takes a
    // lookup through enrollments, as the search test does to change a last name.
    std::int64_t rabe = 0;     // enrolments of 6e A: Rabe, Andry, Zafy
    std::int64_t andry = 0;
    std::int64_t zafy = 0;
    std::int64_t koto = 0;     // 6e B
    std::int64_t oldPupil = 0; // the closed year's class
    // Counts the calls of enrol() and numbers the pupils from it, so the order of the calls in
    // SetUp fixes the numbers the tests expect: Zafy M-1, Rabe M-2, Andry M-3, Koto M-4.
    int pupils = 0;

    void SetUp() override {
        registerGradesCommands(table);
        // The commands need a session: once SaveRefusalsComeInOrderAndTakeTheStateFromTheDatabase
        // signs out, even reading the history is refused.
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        closedYear = school.year("2024–2025", "2024-09-01", "2025-07-15", YearState::Closed);
        // 6e B is created before 6e A, as Mathématiques before Français and Zafy before Rabe and
        // Andry below. An answer in the order of creation would therefore fail the checks on name
        // order.
        sixB = school.classIn(year, "6e B");
        sixA = school.classIn(year, "6e A");
        closedClass = school.classIn(closedYear, "6e A");
        // A default of 3 differs from the 1 that entryFromStored falls back to, so the entry rows
        // show whether the subject's coefficient was really used.
        maths = newSubject(year, "Mathématiques", 3, {sixA, sixB});
        french = newSubject(year, "Français", 1, {sixA});
        zafy = enrol(sixA, "Zafy", "Mamy");
        rabe = enrol(sixA, "Rabe", "Hery");
        andry = enrol(sixA, "Andry", "Lova");
        koto = enrol(sixB, "Koto", "Be");
        // Same name and class name as the Rabe of the open year, but an enrollment of its own: a
        // read that lost the year would bring in a second Rabe.
        oldPupil = enrol(closedClass, "Rabe", "Hery", closedYear);
    }
    std::int64_t newSubject(std::int64_t inYear, const std::string& name, double coefficient,
                            std::initializer_list<std::int64_t> classes) {
        return school.subject(inYear, name, coefficient, classes);
    }
    // A year of 0 means the open one, so a pupil of closedClass needs closedYear passed as well.
    std::int64_t enrol(std::int64_t classId, const std::string& last, const std::string& first, std::int64_t inYear = 0) {
        return school.enrolNewPupil(inYear ? inYear : year, classId, "M-" + std::to_string(++pupils), last, first, "2025-09-10");
    }
    // Writes past the checks of grades.save, so a test can store what a save would refuse: a grade
    // in the closed year, or French for Koto, whose class is not taught it. The year must be that
    // of the enrollment, because wholeHistory joins on both.
    void storeGrade(std::int64_t enrollment, std::int64_t subject, const std::string& period, double score,
                    double coefficient = 1, const std::string& appreciation = "", std::int64_t inYear = 0) {
        insert("INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score,coefficient,appreciation) "
               "VALUES ($1,$2,$3,$4,$5,$6,$7)",
               Json::array({inYear ? inYear : year, enrollment, subject, period, score, coefficient, appreciation}));
    }
    // The values are Json so that a row can carry what a number type could not, such as "13.7",
    // null, true or an empty text.
    static Json line(std::int64_t enrollment, Json score, Json coefficient = 1, Json appreciation = "") {
        return {{"enrollmentId", enrollment},
                {"entry", {{"score", score}, {"coefficient", coefficient}, {"appreciation", appreciation}}}};
    }
    // Zero stands for "not given" and becomes maths or 6e A. A request with a missing or foreign
    // year therefore cannot be built here; the refusal test has its own `form` for that.
    Json save(Json rows, std::int64_t subject = 0, const std::string& period = kFirstTerm, std::int64_t classId = 0) {
        return {{"yearId", year}, {"classId", classId ? classId : sixA}, {"subjectId", subject ? subject : maths},
                {"period", period}, {"rows", std::move(rows)}};
    }
    // Sorted by enrollment id, which is the order of creation and not of names: Zafy, Rabe, Andry,
    // Koto.
    Json grades() {
        return rows("SELECT enrollment_id, subject_id, period, score, coefficient, appreciation FROM grades "
                    "ORDER BY enrollment_id, subject_id, period");
    }
    // Reads through a connection of its own on the database file, so it shows what was committed
    // and not what a transaction still holds open.
    std::string dump() {
        storage::Connection reader(db->file());
        return tavelune::testing::dumpDatabase(reader);
    }
    // Every grade of the year with its pupil's columns, one row each, in the history's order; a
    // missing appreciation as an empty text, as the table shows both alike.
    Json wholeHistory(std::int64_t ofYear) {
        // The reference is one plain join. The enrollment id follows the names in the sort so that
        // two pupils of the same name stay apart instead of mixing their periods, and the grade id
        // settles what is still equal.
        Json whole = rows("SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, c.name AS class_name, "
                    "g.period, sub.name AS subject_name, g.score, g.coefficient, g.appreciation FROM enrollments e "
                    "JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
                    "JOIN grades g ON g.enrollment_id=e.id AND g.academic_year_id=e.academic_year_id "
                    "JOIN subjects sub ON sub.id=g.subject_id WHERE e.academic_year_id=$1 "
                    "ORDER BY s.last_name, s.first_name, e.id, g.period, subject_name, g.id",
                    Json::array({ofYear}));
        for (Json& row : whole) {
            if (row["appreciation"].is_null()) row["appreciation"] = "";
        }
        return whole;
    }
    // Every answer of a history read, from the first pupil on, each following the previous one's
    // `next`: each holds whole pupils up to the lines of one answer, the pupil that reaches them
    // last, and no pupil comes in two answers.
    std::vector<Json> historyAnswers(Json args) {
        std::vector<Json> answers;
        std::set<Json> pupils;
        for (;;) {
            answers.push_back(ok("grades.history", args));
            // Taken anew on each turn, because push_back may move the answers already held.
            const Json& answer = answers.back();
            std::size_t lines = 0;
            for (const Json& pupil : answer["pupils"]) {
                // Checked before this pupil's lines are added: a pupil may start while the count
                // is below the limit and is then given whole. Were the limit 100 and each pupil
                // had 60 lines, an answer would hold two pupils and 120 lines, and a third pupil
                // would fail here.
                EXPECT_LT(lines, kHistoryLinesPerAnswer) << "a pupil after the lines of one answer";
                lines += pupil["grades"].size();
                // The set lives across the whole loop, so it also catches a pupil whose grades
                // were split between two answers.
                EXPECT_TRUE(pupils.insert(pupil["enrollment_id"]).second) << "a pupil in two runs: " << pupil["last_name"];
            }
            // The last answer has no `next` and may be short; an answer with a successor must have
            // reached the limit.
            if (!answer.contains("next")) return answers;
            EXPECT_GE(lines, kHistoryLinesPerAnswer) << "an answer cut short";
            // A read without `from` starts at 0. A `next` equal to the place just asked for would
            // bring the same answer again.
            EXPECT_GT(answer["next"].get<std::size_t>(), args.value("from", std::size_t{0}));
            args["from"] = answer["next"];
        }
    }
    // The lines of every answer of a read, one after the other.
    Json allHistoryLines(const Json& args);
    // The rows the screen's rule keeps for a search already trimmed and in lower case: matricule,
    // last name and first name, joined by blanks, in lower case, contain it.
    static Json keptBy(const Json& whole, const std::string& wanted) {
        Json kept = Json::array();
        // A search of blanks alone finds nothing, unlike a call without `search`, which gives the
        // whole year. Without this line the empty text would be found in each row.
        if (wanted.empty()) return kept;
        for (const Json& row : whole) {
            // A null first name counts as an empty text, as json would otherwise refuse to read it
            // as a string.
            const auto part = [&](const char* key) { return row[key].is_string() ? row[key].get<std::string>() : std::string(); };
            const std::string shown = part("registration_number") + " " + part("last_name") + " " + part("first_name");
            // A search may run across the parts: "rabe hery" is found in "m-2 rabe hery", while
            // "hery rabe" is not, since the last name comes first.
            if (shell::lowerCase(shown).find(wanted) != std::string::npos) kept.push_back(row);
        }
        return kept;
    }
};

// The history's rows as the table draws them, unfolded from the answer's runs; checks on the way
// that each period and subject text is listed once and that two runs in a row are two pupils.
Json historyLines(const Json& answer) {
    // A set drops repeats, so equal sizes mean that no text is listed twice.
    EXPECT_EQ(std::set<Json>(answer["periods"].begin(), answer["periods"].end()).size(), answer["periods"].size());
    EXPECT_EQ(std::set<Json>(answer["subjects"].begin(), answer["subjects"].end()).size(), answer["subjects"].size());
    Json lines = Json::array();
    Json previous = nullptr;
    for (const Json& pupil : answer["pupils"]) {
        EXPECT_NE(pupil["enrollment_id"], previous);
        EXPECT_FALSE(pupil["grades"].empty());
        previous = pupil["enrollment_id"];
        for (const Json& grade : pupil["grades"]) {
            // The pupil's columns are copied whole, so a column that the answer has and
            // wholeHistory lacks, or the other way round, makes the comparison fail.
            Json line = pupil;
            line.erase("grades");
            // A grade is an array: period index, subject index, score, coefficient and perhaps an
            // appreciation. With the periods "1er trimestre", "2e trimestre" and the subjects
            // "Mathématiques", "Français", the start [1, 1, 8.25, 2] means 8.25 with coefficient 2
            // in Français for the 2e trimestre. An index outside the lists throws in at().
            line["period"] = answer["periods"].at(grade.at(0).get<std::size_t>());
            line["subject_name"] = answer["subjects"].at(grade.at(1).get<std::size_t>());
            line["score"] = grade.at(2);
            line["coefficient"] = grade.at(3);
            // An appreciation only when it holds some text.
            EXPECT_TRUE(grade.size() == 4 || (grade.size() == 5 && grade[4].is_string() && grade[4] != "")) << grade;
            line["appreciation"] = grade.size() == 5 ? grade[4] : Json("");
            lines.push_back(line);
        }
    }
    return lines;
}

// Has no `next`, so being equal to it also means that nothing is left to read.
const Json kNoHistory = {{"periods", Json::array()}, {"subjects", Json::array()}, {"pupils", Json::array()}};

// Unfolds the answers one by one, because the indexes of a grade point into the lists of its own
// answer. The body stands after historyLines, which it needs.
Json GradesCommands::allHistoryLines(const Json& args) {
    Json lines = Json::array();
    for (const Json& answer : historyAnswers(args)) {
        for (Json& line : historyLines(answer)) lines.push_back(std::move(line));
    }
    return lines;
}

TEST_F(GradesCommands, ListsFollowTheChosenYearClassSubjectAndPeriod) {
    const Json classes = ok("grades.classes", {{"yearId", year}});
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]["name"], "6e A");
    EXPECT_EQ(classes[1]["name"], "6e B");
    EXPECT_EQ(classes[0]["academic_year_id"], year);

    const Json subjects = ok("grades.subjects", {{"yearId", year}, {"classId", sixA}});
    ASSERT_EQ(subjects.size(), 2u);
    EXPECT_EQ(subjects[0]["name"], "Français");
    EXPECT_EQ(subjects[1]["name"], "Mathématiques");
    EXPECT_EQ(subjects[1]["default_coefficient"], 3);
    EXPECT_EQ(ok("grades.subjects", {{"yearId", year}, {"classId", sixB}}).size(), 1u);
    // A class asked for with another year gives an empty list and not a refusal; it is grades.save
    // that refuses such a pair.
    EXPECT_TRUE(ok("grades.subjects", {{"yearId", closedYear}, {"classId", sixA}}).empty());

    // The stored grade of the chosen subject and period only; the others start from the subject's
    // default coefficient.
    storeGrade(rabe, maths, kFirstTerm, 14.5, 2, "Bien");
    // Two near misses for Andry, the right subject in another period and the right period in
    // another subject. Neither may show up in entries[0].
    storeGrade(andry, maths, "2e trimestre", 9);
    storeGrade(andry, french, kFirstTerm, 11);
    const Json entries = ok("grades.entryRows", {{"yearId", year}, {"classId", sixA}, {"subjectId", maths}, {"period", kFirstTerm}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["last_name"], "Andry");
    EXPECT_EQ(entries[0]["registration_number"], "M-3");
    EXPECT_EQ(entries[0]["grade_id"], nullptr);
    EXPECT_EQ(entries[0]["score"], nullptr);
    // Without a stored grade the row's own score stays null, while the line to edit starts from an
    // empty text and the subject's coefficient 3.
    EXPECT_EQ(entries[0]["entry"], Json({{"score", ""}, {"coefficient", 3}, {"appreciation", ""}}));
    EXPECT_EQ(entries[1]["last_name"], "Rabe");
    EXPECT_EQ(entries[1]["enrollment_id"], rabe);
    EXPECT_EQ(entries[1]["score"], 14.5);
    // A stored coefficient wins over the subject's default: 2 here, not 3.
    EXPECT_EQ(entries[1]["entry"], Json({{"score", 14.5}, {"coefficient", 2}, {"appreciation", "Bien"}}));
    EXPECT_EQ(entries[2]["last_name"], "Zafy");
    EXPECT_EQ(entries[2]["entry"]["coefficient"], 3);

    const Json french1 = ok("grades.entryRows", {{"yearId", year}, {"classId", sixA}, {"subjectId", french}, {"period", kFirstTerm}});
    EXPECT_EQ(french1[0]["entry"]["score"], 11);
    // Rabe's 14.5 with coefficient 2 belongs to maths, so the French line is empty and starts from
    // the default 1 of French.
    EXPECT_EQ(french1[1]["entry"], Json({{"score", ""}, {"coefficient", 1}, {"appreciation", ""}}));
}

TEST_F(GradesCommands, HistoryHoldsEveryGradeOfTheYearByNameThenPeriodAsTextThenSubject) {
    // Stored out of order, so the answer has to sort. As text, digits come before letters, which
    // puts "Annuel" after "3e trimestre" and before "Semestre 1".
    for (const char* period : {"Semestre 2", "Annuel", "2e trimestre", "Semestre 1", "3e trimestre", "1er trimestre"}) {
        storeGrade(rabe, maths, period, 12);
    }
    storeGrade(rabe, french, "2e trimestre", 8.25, 2, "Peut mieux faire");
    storeGrade(koto, maths, kFirstTerm, 10);
    storeGrade(oldPupil, maths, kFirstTerm, 19, 1, "", closedYear);  // another year: not listed
    const Json answer = ok("grades.history", {{"yearId", year}});
    const Json history = historyLines(answer);
    EXPECT_EQ(history, wholeHistory(year));
    // Each pupil's columns once, each period and subject text once.
    ASSERT_EQ(answer["pupils"].size(), 2u);
    // The grades are taken from the answer itself, so this checks the pupil's columns and that
    // there are no others; the grades were compared through historyLines above.
    EXPECT_EQ(answer["pupils"][1], Json({{"enrollment_id", rabe}, {"registration_number", "M-2"}, {"last_name", "Rabe"},
                                         {"first_name", "Hery"}, {"class_name", "6e A"}, {"grades", answer["pupils"][1]["grades"]}}));
    // Six periods of maths and one French grade.
    EXPECT_EQ(answer["pupils"][1]["grades"].size(), 7u);
    EXPECT_EQ(answer["periods"].size(), 6u);
    // Listed as first met and not by name: Koto's line comes first and brings Mathématiques.
    EXPECT_EQ(answer["subjects"], Json::array({"Mathématiques", "Français"}));
    std::vector<std::string> lines;
    for (const Json& row : history) {
        lines.push_back(row["last_name"].get<std::string>() + "|" + row["period"].get<std::string>() + "|" +
                        row["subject_name"].get<std::string>());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Koto|1er trimestre|Mathématiques", "Rabe|1er trimestre|Mathématiques",
                         "Rabe|2e trimestre|Français", "Rabe|2e trimestre|Mathématiques",
                         "Rabe|3e trimestre|Mathématiques", "Rabe|Annuel|Mathématiques",
                         "Rabe|Semestre 1|Mathématiques", "Rabe|Semestre 2|Mathématiques"}));
    const Json& french2 = history[2];
    EXPECT_EQ(french2["class_name"], "6e A");
    EXPECT_EQ(french2["enrollment_id"], rabe);
    EXPECT_EQ(french2["first_name"], "Hery");
    EXPECT_EQ(french2["registration_number"], "M-2");
    EXPECT_EQ(french2["score"], 8.25);
    EXPECT_EQ(french2["coefficient"], 2);
    EXPECT_EQ(french2["appreciation"], "Peut mieux faire");
    // Whole numbers without a decimal part, the others as they are.
    EXPECT_EQ(answer["pupils"][1]["grades"][1], Json::array({1, 1, 8.25, 2, "Peut mieux faire"}));
    // Json holds 2 and 2.0 to be equal, so the comparison above cannot tell them apart; the
    // written text can.
    EXPECT_EQ(answer["pupils"][1]["grades"][1][3].dump(), "2");
    // Four elements and no fifth, because this grade has no appreciation text.
    EXPECT_EQ(answer["pupils"][1]["grades"][0], Json::array({0, 0, 12, 1}));
}

// A search answers exactly the rows of the whole history that the screen's rule keeps, in the
// same order: matricule, last name and first name, joined by blanks, lower case, trimmed search.
TEST_F(GradesCommands, HistorySearchAnswersTheMatchingRowsOfTheWholeHistory) {
    insert("UPDATE students SET last_name='Éléonore' WHERE id=(SELECT student_id FROM enrollments WHERE id=$1)",
           Json::array({zafy}));
    for (const std::int64_t pupil : {zafy, rabe, andry, koto}) {
        storeGrade(pupil, maths, kFirstTerm, 12);
        storeGrade(pupil, french, "2e trimestre", 9);
    }
    const Json whole = wholeHistory(year);
    ASSERT_EQ(whole.size(), 8u);
    // `rows` counts grades, two for each pupil found. "o" finds Éléonore, Andry Lova and Koto,
    // which makes 6; "m-" finds all four by their number, which makes 8. "ÉLÉO" requires accented
    // capitals to be lowered too.
    const struct {
        const char* search;
        const char* wanted;  // the search as the rule reads it
        std::size_t rows;
    } cases[] = {
        {"rab", "rab", 2},       {"RABE hery", "rabe hery", 2}, {"  m-", "m-", 8}, {"ÉLÉO", "éléo", 2},
        {"o", "o", 6},           {"zzz", "zzz", 0},             {"   ", "", 0},    {"", "", 0},
    };
    for (const auto& c : cases) {
        const Json answer = ok("grades.history", {{"yearId", year}, {"search", c.search}});
        // This test unfolds a single answer, so there must be no further one to follow.
        EXPECT_FALSE(answer.contains("next")) << c.search;
        const Json found = historyLines(answer);
        // The fixed count keeps the next check from passing merely because both sides are wrong in
        // the same way, for instance both empty.
        EXPECT_EQ(found.size(), c.rows) << c.search;
        EXPECT_EQ(found, keptBy(whole, c.wanted)) << c.search;
        if (c.rows == 0) {
            EXPECT_EQ(answer, kNoHistory) << c.search;
        }
    }
    // Koto has grades in the open year, so finding none here shows that a search stays within the
    // year asked for.
    EXPECT_EQ(ok("grades.history", {{"yearId", closedYear}, {"search", "koto"}}), kNoHistory);
}

// On a generated school with pupils of the same name, pupils without first name, capitals and
// accents, fractional scores and missing appreciations: the answer unfolds into the
// straightforward history, and each search into the rows the rule keeps from it.
TEST_F(GradesCommands, HistoryAnswerUnfoldsIntoTheStraightforwardHistory) {
    // The seed is fixed so that a failing run can be repeated.
    std::mt19937 random(20250901);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const std::int64_t cm2 = school.classIn(year, "CM2");
    const std::vector<std::int64_t> classes = {sixA, sixB, cm2};
    std::vector<std::int64_t> subjects = {maths, french};
    // An accented capital and a small first letter make the order of the subjects depend on how
    // text is compared; the answer must follow the order of the reference query.
    for (const char* name : {"Éducation civique", "anglais", "Histoire", "Sciences"}) {
        subjects.push_back(newSubject(year, name, 1, {sixA, sixB, cm2}));
    }
    const char* lastNames[] = {"Rabe", "Rakoto", "Éléonore", "andry", "RABE", "Rasoa"};
    const char* firstNames[] = {"Hery", "Lova", "", "Élie", "hery"};
    std::vector<std::int64_t> pupils = {zafy, rabe, andry, koto};
    // Six last names and five first names give 30 pairs for 60 pupils, so some pupils are bound to
    // share a full name.
    for (int i = 0; i < 60; ++i) {
        pupils.push_back(enrol(classes[pick(3)], lastNames[pick(6)], firstNames[pick(5)]));
    }
    // Leaves both forms of a missing first name in the data. SQLite sorts NULL before an empty
    // text, so the two may not be treated as equal when pupils are put in order.
    insert("UPDATE students SET first_name=NULL WHERE first_name='' AND id % 2=0");
    const Json appreciations[] = {"", nullptr, "Bien", "Très bien, continue"};
    for (const std::int64_t pupil : pupils) {
        for (const std::int64_t subject : subjects) {
            for (const char* period : kGradePeriods) {
                if (pick(3) == 0) continue;
                // Scores run from 0 to 20 in quarters, which a double holds exactly, so they can
                // be compared for equality. Coefficients run from 1 to 4.
                storeGrade(pupil, subject, period, pick(81) / 4.0, 1 + pick(4), "");
                // storeGrade takes the appreciation as text and cannot store a null, so it is set
                // afterwards on the row just inserted, the one with the highest id.
                insert("UPDATE grades SET appreciation=$1 WHERE id=(SELECT MAX(id) FROM grades)", Json::array({appreciations[pick(4)]}));
            }
        }
    }
    storeGrade(oldPupil, maths, kFirstTerm, 19, 1, "", closedYear);

    const Json whole = wholeHistory(year);
    // Guards the test itself: with fewer lines, following `next` would hardly be exercised.
    ASSERT_GT(whole.size(), 3 * kHistoryLinesPerAnswer);
    // In several answers, each pupil once (pupils of the same name one after the other).
    const std::vector<Json> answers = historyAnswers({{"yearId", year}});
    // An answer may go over the limit to finish its last pupil, leaving fewer lines for the later
    // ones, so more than three limits of lines do not promise a fourth answer.
    EXPECT_GE(answers.size(), 3u);
    EXPECT_EQ(allHistoryLines({{"yearId", year}}), whole);
    std::set<Json> pupilsOfTheYear;
    for (const Json& row : whole) pupilsOfTheYear.insert(row["enrollment_id"]);
    std::size_t runs = 0;
    for (const Json& answer : answers) runs += answer["pupils"].size();
    // As many runs as pupils: nobody is left out or split, not even among pupils who share a name.
    EXPECT_EQ(runs, pupilsOfTheYear.size());

    // "hery m" is in no single pupil's text, because the first name ends it; it could match only
    // if one pupil's text ran on into the next one's number. The searches with outer blanks and
    // the lone blank exercise the trimming.
    for (const std::string search : {"rabe", "RABE hery", "  m-1", "é", "éléonore  ", "o", "andry lova", "hery m", "y ",
                                     "m-", "zzz", " "}) {
        const std::string wanted = shell::lowerCase(trimBlanks(search));
        const Json found = allHistoryLines({{"yearId", year}, {"search", search}});
        EXPECT_EQ(found, keptBy(whole, wanted)) << search;
    }
}

TEST_F(GradesCommands, SavingInsertsOverwritesAndClearsThenCountsTheClassGrades) {
    storeGrade(koto, maths, kFirstTerm, 15);  // another class: never counted here
    // Mixes text and numbers as fields may send them. "13.7" must be stored as a number and the
    // appreciation without its outer blanks, and 0 is a grade, not an empty score.
    const Json first = ok("grades.save", save({line(rabe, "13.7", "2", "  Bien  "), line(andry, 20), line(zafy, 0, 1)}));
    EXPECT_EQ(first, Json({{"processed", 3}, {"total", 3},
                           {"message", "3 élève(s) traité(s) · 3 note(s) enregistrée(s) pour cette matière."}}));
    EXPECT_EQ(grades(), Json::parse(R"([
        {"enrollment_id":)" + std::to_string(zafy) + R"(,"subject_id":)" + std::to_string(maths) +
                                    R"(,"period":"1er trimestre","score":0.0,"coefficient":1.0,"appreciation":""},
        {"enrollment_id":)" + std::to_string(rabe) + R"(,"subject_id":)" + std::to_string(maths) +
                                    R"(,"period":"1er trimestre","score":13.7,"coefficient":2.0,"appreciation":"Bien"},
        {"enrollment_id":)" + std::to_string(andry) + R"(,"subject_id":)" + std::to_string(maths) +
                                    R"(,"period":"1er trimestre","score":20.0,"coefficient":1.0,"appreciation":""},
        {"enrollment_id":)" + std::to_string(koto) + R"(,"subject_id":)" + std::to_string(maths) +
                                    R"(,"period":"1er trimestre","score":15.0,"coefficient":1.0,"appreciation":""}])"));
    // 20 and 20.0 compare as equal above, so SQLite is asked for the stored type. The fourth row
    // is Koto's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE typeof(score)='real' AND typeof(coefficient)='real'"), 4);
    const std::int64_t rabeGrade =
        count("SELECT id FROM grades WHERE enrollment_id=$1", Json::array({rabe}));

    // Saving again overwrites the same row; an emptied score removes the pupil's grade, whatever
    // its coefficient says; the processed count includes the emptied row.
    insert("UPDATE grades SET updated_at='2000-01-01 00:00:00'");
    // Andry's coefficient 0 and Zafy's empty one would be refused next to a score; with the score
    // emptied they are not looked at. Three rows are processed and one grade remains.
    const Json second = ok("grades.save", save({line(rabe, 9.25, 4, ""), line(andry, "", 0), line(zafy, nullptr, "")}));
    EXPECT_EQ(second["message"], "3 élève(s) traité(s) · 1 note(s) enregistrée(s) pour cette matière.");
    const Json rabeRow = db->selectOne("SELECT * FROM grades WHERE enrollment_id=$1", Json::array({rabe}));
    // The same id shows that the row was updated, not deleted and inserted again.
    EXPECT_EQ(rabeRow["id"], rabeGrade);
    EXPECT_EQ(rabeRow["score"], 9.25);
    EXPECT_EQ(rabeRow["coefficient"], 4);
    EXPECT_EQ(rabeRow["appreciation"], "");
    // The time was set back to 2000 beforehand, since a save in the same second as the first one
    // could leave an equal value and hide a missing update.
    EXPECT_NE(rabeRow["updated_at"], "2000-01-01 00:00:00");
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE enrollment_id IN ($1,$2)", Json::array({andry, zafy})), 0);

    // Another period and another subject are rows of their own.
    ok("grades.save", save({line(rabe, 11)}, maths, "Annuel"));
    EXPECT_EQ(ok("grades.save", save({line(rabe, 12)}, french))["message"],
              "1 élève(s) traité(s) · 1 note(s) enregistrée(s) pour cette matière.");
    // Maths in the first term, maths for "Annuel" and French in the first term; the next check
    // shows that the first of them kept its 9.25.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE enrollment_id=$1", Json::array({rabe})), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE enrollment_id=$1 AND period='1er trimestre' AND subject_id=$2 AND score=9.25",
                    Json::array({rabe, maths})),
              1);
}

TEST_F(GradesCommands, ARowWithoutEditIsSavedAsStored) {
    storeGrade(rabe, maths, kFirstTerm, 14, 2, "Bien");
    // Andry has neither an entry nor a stored grade, so nothing is created: two rows are processed
    // and one grade is counted.
    const Json answer = ok("grades.save", save({{{"enrollmentId", andry}}, {{"enrollmentId", rabe}}}));
    EXPECT_EQ(answer["message"], "2 élève(s) traité(s) · 1 note(s) enregistrée(s) pour cette matière.");
    const Json stored = db->selectOne("SELECT score, coefficient, appreciation FROM grades");
    EXPECT_EQ(stored, Json({{"score", 14}, {"coefficient", 2}, {"appreciation", "Bien"}}));
}

TEST_F(GradesCommands, EntryRulesRefuseTheFirstBadRowNamingThePupilAndWriteNothing) {
    storeGrade(rabe, maths, kFirstTerm, 14, 2, "Bien");
    const std::string score = std::string(kFailed) + "La note de Andry doit être comprise entre 0 et 20.";
    const std::string coefficient = std::string(kFailed) + "Le coefficient de Andry doit être un nombre entier positif.";
    // Each case breaks one field and keeps the other valid, so the message shows which rule
    // refused it. 20.25, "20.01" and -0.5 lie just outside the range, and "1e400" is too large for
    // a double. The coefficient cases need a score, because an empty score would leave the
    // coefficient unread.
    struct Case {
        Json score;
        Json coefficient;
        std::string error;
    } cases[] = {
        {20.25, 1, score},   {-0.5, 1, score},        {"20.01", 1, score}, {"abc", 1, score},
        {"1e400", 1, score}, {true, 1, score},        {12, 2.5, coefficient}, {12, 0, coefficient},
        {12, "", coefficient}, {12, nullptr, coefficient}, {12, -3, coefficient}, {"12", "deux", coefficient},
    };
    const std::string before = dump();
    for (const Case& test : cases) {
        // Rabe's row comes first and is valid: it is not written either.
        const Json rows = {line(rabe, 5), line(andry, test.score, test.coefficient), line(zafy, 30)};
        // Zafy's 30 is out of range as well, yet Andry is named: the first bad row in the order
        // sent decides the message.
        EXPECT_EQ(refusal("grades.save", save(rows)), test.error) << test.score.dump() << " " << test.coefficient.dump();
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(GradesCommands, OneBadRowAmongThirtyWritesNothing) {
    const std::int64_t big = school.classIn(year, "CM2");
    // The class is new, so maths has to be linked to it; otherwise the save would be refused for
    // the subject and the scores would never matter.
    insert("INSERT INTO subject_classes (academic_year_id,subject_id,class_id) VALUES ($1,$2,$3)", Json::array({year, maths, big}));
    Json rows = Json::array();
    // The scores go from 10 to 19 except for the 21 at the end, so a save that kept rows while
    // checking them would leave 29 grades behind.
    for (int i = 0; i < 30; ++i) rows.push_back(line(enrol(big, "Eleve" + std::to_string(i), "X"), i == 29 ? 21 : 10 + i % 10));
    const std::string before = dump();
    EXPECT_EQ(refusal("grades.save", save(rows, maths, kFirstTerm, big)),
              std::string(kFailed) + "La note de Eleve29 doit être comprise entre 0 et 20.");
    EXPECT_EQ(dump(), before);
    // With only this row corrected the same list is accepted, so nothing else in it caused the
    // refusal.
    rows[29] = line(rows[29]["enrollmentId"].get<std::int64_t>(), 20);
    EXPECT_EQ(ok("grades.save", save(rows, maths, kFirstTerm, big))["total"], 30);
}

TEST_F(GradesCommands, SaveRefusalsComeInOrderAndTakeTheStateFromTheDatabase) {
    // Taught in the year but not in 6e A, which separates "not taught in this class" from a
    // subject that does not exist.
    const std::int64_t history = newSubject(year, "Histoire", 1, {sixB});
    const std::int64_t otherOpenYear =
        school.year("2026–2027", "2026-09-01", "2027-07-15");
    const std::int64_t nextClass = school.classIn(otherOpenYear, "6e A");
    // Maths is linked to this class too, so the refusal for nextClass can come only from its year
    // and not from the subject.
    insert("INSERT INTO subject_classes (academic_year_id,subject_id,class_id) VALUES ($1,$2,$3)",
           Json::array({otherOpenYear, maths, nextClass}));
    const Json good = Json::array({line(rabe, 12)});
    const auto form = [&](Json yearId, Json classId, Json subjectId, Json rows, const std::string& period = kFirstTerm) {
        return Json{{"yearId", yearId}, {"classId", classId}, {"subjectId", subjectId}, {"period", period}, {"rows", rows}};
    };
    // Some requests break several rules at once, and the expected text shows which is checked
    // first. With everything null the year is reported; with no subject and no rows, the missing
    // selection comes before the empty list; for closedClass, where maths is not taught, the
    // closed year comes first.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {form(nullptr, nullptr, nullptr, Json::array()), "Année scolaire introuvable."},
        {form(999, sixA, maths, good), "Année scolaire introuvable."},
        {form(closedYear, closedClass, maths, Json::array({line(oldPupil, 12)})),
         "Cette année est clôturée et ne peut plus être modifiée."},
        {form(year, nullptr, maths, good), "Sélectionnez une classe et une matière."},
        {form(year, sixA, nullptr, Json::array()), "Sélectionnez une classe et une matière."},
        {form(year, sixA, maths, Json::array()), "Sélectionnez au moins un élève."},
        {form(year, sixA, maths, good, "4e trimestre"), "Choisissez une période de la liste."},
        {form(year, closedClass, maths, good), "La classe choisie n’appartient pas à l’année scolaire affichée."},
        {form(year, nextClass, maths, good), "La classe choisie n’appartient pas à l’année scolaire affichée."},
        {form(year, 999, maths, good), "La classe choisie n’appartient pas à l’année scolaire affichée."},
        {form(year, sixA, history, good), "Cette matière n’est pas enseignée dans la classe choisie."},
        {form(year, sixA, maths, Json::array({line(rabe, 12), line(koto, 12)})),
         "Un des élèves n’est pas inscrit dans cette classe pour l’année affichée."},
        {form(year, sixA, maths, Json::array({line(oldPupil, 12)})),
         "Un des élèves n’est pas inscrit dans cette classe pour l’année affichée."},
        {form(year, sixA, maths, Json::array({{{"enrollmentId", "x"}}})),
         "Un des élèves n’est pas inscrit dans cette classe pour l’année affichée."},
    };
    const std::string before = dump();
    for (const Case& test : cases) {
        EXPECT_EQ(refusal("grades.save", test.form), std::string(kFailed) + test.error) << test.form.dump();
    }
    EXPECT_EQ(dump(), before);

    // The year closed after the page loaded it: the write finds out by itself.
    insert("UPDATE academic_years SET status='closed', is_active=0 WHERE id=$1", Json::array({year}));
    EXPECT_EQ(refusal("grades.save", save(good)),
              std::string(kFailed) + "Cette année est clôturée et ne peut plus être modifiée.");
    // This test stored no grade by SQL, so zero means that none of the saves above left one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades"), 0);

    session.signOut();
    // Only the presence of a refusal is checked, not its words.
    EXPECT_NE(refusal("grades.history", {{"yearId", year}}), "");
}

TEST_F(GradesCommands, AFailedWriteLeavesEveryGradeAsItWas) {
    storeGrade(rabe, maths, kFirstTerm, 14, 2, "Bien");
    storeGrade(zafy, maths, kFirstTerm, 7);
    const std::string before = dump();
    const auto failWith = [&](const std::string& trigger) {
        // A trigger is part of the database, so the statements of the save run into it without any
        // change to the command.
        db->onWriter([&](storage::Connection& c) { c.exec(trigger); });
    };
    // Andry's insert fails after Rabe's update and Zafy's deletion ran.
    const Json rows = {line(rabe, 16), line(zafy, ""), line(andry, 12)};
    // RAISE(ABORT) undoes the failing insert alone and leaves the transaction open. Rabe's 16 and
    // Zafy's deletion are gone afterwards only if the whole transaction is rolled back.
    failWith("CREATE TRIGGER refuse_insert BEFORE INSERT ON grades BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    const std::string failure = refusal("grades.save", save(rows));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(failure.rfind(kFailed, 0), 0u) << failure;
    EXPECT_NE(failure.find("disque plein"), std::string::npos) << failure;
    // Dropped before the dump, as `before` was taken without the trigger.
    failWith("DROP TRIGGER refuse_insert");
    EXPECT_EQ(dump(), before);

    // A statement that quietly changes nothing is reported with the pupil's name.
    failWith("CREATE TRIGGER skip_insert BEFORE INSERT ON grades BEGIN SELECT RAISE(IGNORE); END");
    // RAISE(IGNORE) skips the row without an error, so a save that waited for one would report
    // success. Rabe and Zafy went through before; the dump at the end shows that they were undone.
    EXPECT_EQ(refusal("grades.save", save(rows)), std::string(kFailed) + "La note de Andry n’a pas été enregistrée.");
    failWith("DROP TRIGGER skip_insert");
    failWith("CREATE TRIGGER skip_update BEFORE UPDATE ON grades BEGIN SELECT RAISE(IGNORE); END");
    // Rabe's row is the first of the list and the one that needs an update, so Rabe is named this
    // time.
    EXPECT_EQ(refusal("grades.save", save(rows)), std::string(kFailed) + "La note de Rabe n’a pas été modifiée.");
    failWith("DROP TRIGGER skip_update");
    EXPECT_EQ(dump(), before);
}

TEST(GradeEntry, StartingLineAndNumbersFromFields) {
    EXPECT_EQ(numberFrom(Json(" 13.75 ")), 13.75);
    EXPECT_EQ(numberFrom(Json("+2")), 2);
    EXPECT_EQ(numberFrom(Json(7)), 7);
    // The whole text must be a number with a decimal point: "13,5" is not read as 13, nor "12abc"
    // as 12. True is not taken for 1.
    for (const Json& unreadable : {Json(""), Json("13,5"), Json("12abc"), Json(nullptr), Json(true), Json::array()}) {
        EXPECT_EQ(numberFrom(unreadable), std::nullopt) << unreadable.dump();
    }
    // With neither a stored grade nor a default from the subject, the coefficient falls back to 1.
    const GradeEntry fresh = entryFromStored(Json(nullptr), Json(nullptr));
    EXPECT_EQ(fresh.score, "");
    EXPECT_EQ(fresh.coefficient, 1);
    EXPECT_EQ(fresh.appreciation, "");
    const CheckedGrade zero = checkGradeEntry({Json("-0"), Json("1"), Json(nullptr)}, "Rabe");
    EXPECT_EQ(zero.score, 0.0);
    // -0.0 equals 0.0, so the check above would pass with the sign still there; it has to be
    // looked at separately.
    EXPECT_FALSE(std::signbit(*zero.score));
    // A blank score means no grade, so the unreadable coefficient beside it raises no error.
    EXPECT_EQ(checkGradeEntry({Json(" "), Json("x"), Json("x")}, "Rabe").score, std::nullopt);
}

}  // namespace
}  // namespace tavelune::school
