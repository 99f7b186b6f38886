/*
 * Runs the attendance commands against a small seeded school and checks both their answers and the
 * rows left in the table. SetUp rebuilds the same scene for each test: a signed-in secretary, one
 * class of three pupils and a neighbouring class of one. Tests build arguments with the fixture's
 * helpers, send them through the command table, then read the table directly where the sheet's
 * defaults would hide a missing row.
 */
#include "school/screens/attendance/attendance.hpp"

#include <gtest/gtest.h>

#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
// Reads the table itself, because the sheet shows "present" both for a stored row and for none.
constexpr const char* kSaved = "SELECT enrollment_id, status, reason, recorded_by, academic_year_id FROM student_attendance "
                               "WHERE attendance_date=$1 ORDER BY enrollment_id";

// The ids stay zero until SetUp fills them. The pupils' ids are those of their enrolments, which
// is what marks and sheet rows carry.
struct AttendanceCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0, otherYear = 0, cm2 = 0, cp = 0;
    std::int64_t zoe = 0, ando = 0, bema = 0, elsewhere = 0;

    void SetUp() override {
        registerAttendanceCommands(table);
        // The user ids are fixed because tests compare recorded_by with them: 1 for the directeur,
        // 2 for the secretaire.
        insert("INSERT INTO users (id, full_name, username, password_hash, salt, role) VALUES "
               "(1,'Rakoto Jean','directeur','h','s','directeur'),(2,'Rasoa Marie','secretaire','h','s','secretaire')");
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
        cp = school.classIn(year, "CP");
        cm2 = school.classIn(year, "CM2");
        // A class of another year, which the class list must leave out: two classes are expected,
        // not three.
        school.classIn(otherYear, "CE1");
        // Enrolled first but listed last: Rabe sorts before Rakoto, and between the two Rakotos
        // Bema comes before Zoé. A sheet in enrolment order would therefore fail.
        zoe = enrol(year, cm2, "ELV-1", "Rakoto", "Zoé");
        ando = enrol(year, cm2, "ELV-2", "Rabe", "Ando", "inactive");  // whatever its status, the pupil is listed
        bema = enrol(year, cm2, "ELV-3", "Rakoto", "Bema");
        // Andry would head the CM2 sheet if the class filter were lost.
        elsewhere = enrol(year, cp, "ELV-4", "Andry", "Lova");
    }
    std::int64_t enrol(std::int64_t inYear, std::int64_t inClass, const std::string& number, const std::string& last,
                       const std::string& first, const std::string& status = "active") {
        const std::int64_t enrolment = school.enrolNewPupil(inYear, inClass, number, last, first, "2025-09-01");
        // The status is set afterwards, since the enrolling helper is given none.
        insert("UPDATE enrollments SET status=$2 WHERE id=$1", Json::array({enrolment, status}));
        return enrolment;
    }
    Json sheet(const std::string& date, std::int64_t inClass) {
        return ok("attendance.sheet", {{"yearId", year}, {"classId", inClass}, {"date", date}});
    }
    // Only builds the arguments; the caller sends them through ok or refusal. A class of 0 stands
    // for CM2.
    Json save(const std::string& date, const Json& marks, std::int64_t inClass = 0) {
        return {{"yearId", year}, {"classId", inClass ? inClass : cm2}, {"date", date}, {"marks", marks}};
    }
    static Json mark(std::int64_t enrollment, const std::string& status, const std::string& reason = "") {
        return {{"enrollment_id", enrollment}, {"status", status}, {"reason", reason}};
    }
};

TEST_F(AttendanceCommands, ListsTheYearsClassesByName) {
    const Json classes = ok("attendance.classes", {{"yearId", year}});
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]["name"], "CM2");  // exact comparison: digits before letters
    EXPECT_EQ(classes[1]["name"], "CP");
    EXPECT_TRUE(classes[0].contains("room"));
    // A year without classes answers an empty list, not a refusal.
    EXPECT_TRUE(ok("attendance.classes", {{"yearId", 0}}).empty());
}

TEST_F(AttendanceCommands, AnUnmarkedClassShowsEveryPupilPresentAndASaveWritesOneRowEach) {
    const Json before = sheet("2025-10-06", cm2);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0]["enrollment_id"], ando);  // by last name, then first name
    EXPECT_EQ(before[1]["enrollment_id"], bema);
    EXPECT_EQ(before[2]["enrollment_id"], zoe);
    EXPECT_EQ(before[0]["registration_number"], "ELV-2");
    EXPECT_EQ(before[0]["last_name"], "Rabe");
    EXPECT_EQ(before[0]["first_name"], "Ando");
    for (const Json& row : before) {
        EXPECT_EQ(row["attendance_status"], "present");
        EXPECT_EQ(row["attendance_reason"], "");
    }

    // No marks are sent, yet three rows are written: the count follows the class, not the page.
    EXPECT_EQ(ok("attendance.save", save("2025-10-06", Json::array())), (Json{{"saved", 3}}));
    const Json stored = rows(kSaved, Json::array({"2025-10-06"}));
    ASSERT_EQ(stored.size(), 3u);
    for (const Json& row : stored) {
        EXPECT_EQ(row["status"], "present");
        EXPECT_EQ(row["reason"], "");
        EXPECT_EQ(row["recorded_by"], 2);
        EXPECT_EQ(row["academic_year_id"], year);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance WHERE enrollment_id=$1", Json::array({elsewhere})), 0);
}

// The marks are sent in another order than the sheet's, so each must find its pupil by enrolment
// id, not by position.
TEST_F(AttendanceCommands, MarksAreStoredWithTrimmedReasonsAndReadBackForTheirDayOnly) {
    const Json marks = Json::array({mark(zoe, "absent", "  Malade \t"), mark(ando, "late", "   "), mark(bema, "excused", "Mot des parents"),
                                    mark(elsewhere, "absent", "autre classe")});
    ok("attendance.save", save("2025-10-06", marks));
    const Json day = sheet("2025-10-06", cm2);
    EXPECT_EQ(day[0]["attendance_status"], "late");
    EXPECT_EQ(day[0]["attendance_reason"], "");  // a reason of only blanks is stored empty
    EXPECT_EQ(day[1]["attendance_status"], "excused");
    EXPECT_EQ(day[1]["attendance_reason"], "Mot des parents");
    EXPECT_EQ(day[2]["attendance_status"], "absent");
    EXPECT_EQ(day[2]["attendance_reason"], "Malade");
    // A mark for a pupil of another class writes nothing there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance WHERE enrollment_id=$1", Json::array({elsewhere})), 0);
    // Another day still shows everybody present.
    for (const Json& row : sheet("2025-10-07", cm2)) EXPECT_EQ(row["attendance_status"], "present");
}

TEST_F(AttendanceCommands, SavingTheSameDayAgainUpdatesTheRowsAndTakesTheSecondRecorder) {
    ok("attendance.save", save("2025-10-06", Json::array({mark(zoe, "absent", "Malade")})));
    // Stamps the rows with an old time, because CURRENT_TIMESTAMP counts whole seconds and two
    // quick saves could carry the same one.
    insert("UPDATE student_attendance SET updated_at='2000-01-01 00:00:00'");
    signInAs("directeur");
    ok("attendance.save", save("2025-10-06", Json::array({mark(zoe, "present"), mark(bema, "late", "Bus")})));
    // Still three rows after two saves: the second updated them in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance"), 3);
    const Json stored = rows("SELECT * FROM student_attendance WHERE enrollment_id=$1", Json::array({zoe}))[0];
    EXPECT_EQ(stored["status"], "present");
    // The second mark has an empty reason, which must replace "Malade" rather than leave it
    // standing.
    EXPECT_EQ(stored["reason"], "");
    EXPECT_EQ(stored["recorded_by"], 1);
    EXPECT_NE(stored["updated_at"], "2000-01-01 00:00:00");
    // Ando has no mark in the second save, but his row is rewritten as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance WHERE updated_at='2000-01-01 00:00:00'"), 0);
}

TEST_F(AttendanceCommands, RefusalsComeInOrderAndWriteNothing) {
    const std::string outside = "La date doit être comprise entre 2025-09-01 et 2026-07-15.";
    // Each case holds a single fault, so the expected message shows which check answered. They all
    // run before any successful save, which lets the row count after the loop prove that nothing
    // was written.
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {save("2026-07-16", Json::array()), outside},  // one day after the year's end
        {save("2025-08-31", Json::array()), outside},
        {save("", Json::array()), outside},
        {save("2026-02-30", Json::array()), outside},
        {save("2025-10-06", Json::array({mark(zoe, "malade")})), "Statut de présence inconnu."},
        {save("2025-10-06", Json::array({{{"status", "absent"}}})), "La feuille de présence envoyée est incomplète."},
        {{{"yearId", 999}, {"classId", cm2}, {"date", "2025-10-06"}, {"marks", Json::array()}}, "Année scolaire introuvable."},
    };
    // The arguments are printed on failure to tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(refusal("attendance.save", c.args), c.error) << c.args.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance"), 0);
    // The year's first and last days are inside it.
    ok("attendance.save", save("2025-09-01", Json::array()));
    ok("attendance.save", save("2026-07-15", Json::array()));
    // Two days of three pupils each.
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance"), 6);
}

TEST_F(AttendanceCommands, AClosedYearRefusesTheSaveBeforeTheDateCheckButStillShowsItsSheet) {
    ok("attendance.save", save("2025-10-06", Json::array({mark(zoe, "absent", "Malade")})));
    // The year is closed directly in the database, after a first save has left rows to protect.
    insert("UPDATE academic_years SET status='closed', is_active=0 WHERE id=$1", Json::array({year}));
    EXPECT_EQ(refusal("attendance.save", save("2025-10-06", Json::array({mark(zoe, "present")}))), kClosed);
    // This date is also outside the year; getting the closed-year message shows that the year
    // guard runs before the date check.
    EXPECT_EQ(refusal("attendance.save", save("2030-01-01", Json::array())), kClosed);
    // Index 2 is Zoé in sheet order; her first mark has survived the refused save.
    EXPECT_EQ(sheet("2025-10-06", cm2)[2]["attendance_status"], "absent");
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance"), 3);
}

// Ando's row is updated before Zoé's fails. RAISE(ABORT) undoes only the failing statement, so his
// change from "present" to "late" disappears only if the whole transaction is rolled back.
TEST_F(AttendanceCommands, AFailingRowLeavesTheWholeSheetUnwritten) {
    // The rows must exist before the trigger is created: it fires on updates, and a first save
    // would only insert.
    ok("attendance.save", save("2025-10-06", Json::array({mark(zoe, "absent", "Malade")})));
    // A trigger makes the last pupil's row fail: the rows before it must not stay changed.
    insert("CREATE TRIGGER refuse_zoe BEFORE UPDATE ON student_attendance WHEN NEW.enrollment_id = " + std::to_string(zoe) +
           " BEGIN SELECT RAISE(ABORT, 'écriture refusée'); END");
    // Looks for the trigger's text inside the message, which may hold more around it.
    EXPECT_NE(refusal("attendance.save", save("2025-10-06", Json::array({mark(ando, "late"), mark(zoe, "present")})))
                  .find("écriture refusée"),
              std::string::npos);
    const Json stored = rows(kSaved, Json::array({"2025-10-06"}));
    ASSERT_EQ(stored.size(), 3u);
    // Every row must be as the first save left it, Ando's included.
    for (const Json& row : stored) EXPECT_EQ(row["status"], row["enrollment_id"] == zoe ? "absent" : "present");
}

// The two reading handlers never consult the session themselves, so their refusal comes from the
// access level given at registration.
TEST_F(AttendanceCommands, EveryCommandNeedsASignedInUser) {
    // Undoes the sign-in made by SetUp.
    session.signOut();
    EXPECT_EQ(refusal("attendance.classes", {{"yearId", year}}), shell::kSignInRequired);
    EXPECT_EQ(refusal("attendance.sheet", {{"yearId", year}, {"classId", cm2}, {"date", "2025-10-06"}}), shell::kSignInRequired);
    EXPECT_EQ(refusal("attendance.save", save("2025-10-06", Json::array())), shell::kSignInRequired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_attendance"), 0);
}

}  // namespace
}  // namespace tavelune::school
