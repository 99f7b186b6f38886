/*
 * Runs the academic year commands against a fresh database and follows the two pieces of state
 * they manage, the open or closed status and the is_active flag. Most steps go through the
 * commands as the page would call them. Direct SQL serves to build states the commands do not
 * produce, such as two flagged years, and to inspect the tables afterwards. The tests cover
 * creation, activation, closing, deletion with its dependent rows, and the rights of each role.
 */
#include "school/screens/years/years.hpp"

#include <gtest/gtest.h>

#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// Signs in as director by default, since closing and deleting are refused to other roles; the test
// about the secretary signs in again.
struct YearsCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    void SetUp() override {
        registerYearsCommands(table);
        signInAs("directeur");
    }
    // Labels are what must differ between years: two years may share these default dates.
    Json create(const std::string& label, const std::string& start = "2025-09-01", const std::string& end = "2026-07-15") {
        return ok("years.create", {{"label", label}, {"start_date", start}, {"end_date", end}});
    }
    // Reads the raw flag without looking at the status, so a closed year that kept its flag would
    // show up here too.
    std::vector<std::int64_t> activeIds() {
        std::vector<std::int64_t> ids;
        for (const auto& row : rows("SELECT id FROM academic_years WHERE is_active = 1 ORDER BY id")) {
            ids.push_back(row["id"].get<std::int64_t>());
        }
        return ids;
    }
};

TEST_F(YearsCommands, FirstYearBecomesActiveAndLaterOnesStayInactive) {
    const Json first = create("2025–2026");
    EXPECT_EQ(first["label"], "2025–2026");
    EXPECT_EQ(first["status"], "open");
    EXPECT_EQ(first["is_active"], 1);
    EXPECT_TRUE(first["closed_at"].is_null());

    const Json second = create("2026–2027", "2026-09-01", "2027-07-15");
    EXPECT_EQ(second["is_active"], 0);
    EXPECT_EQ(activeIds(), std::vector<std::int64_t>{first["id"].get<std::int64_t>()});
    // The storage layer's own idea of the active year must agree with the flag the command wrote.
    EXPECT_EQ(storage::getActiveYear(*db)["id"], first["id"]);

    // Latest start first.
    const Json list = ok("years.list");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], second["id"]);
    EXPECT_EQ(list[1]["id"], first["id"]);
}

TEST_F(YearsCommands, ANewYearIsActiveWhenTheDatabaseHasNoOpenActiveYear) {
    const Json first = create("2024–2025", "2024-09-01", "2025-07-15");
    ok("years.close", {{"id", first["id"]}});
    // Closing the only active year cleared its flag, so the next creation finds none and takes its
    // place.
    EXPECT_EQ(create("2025–2026")["is_active"], 1);

    // A closed year that still carries the flag (older data) does not count as the active year.
    insert("UPDATE academic_years SET is_active = 0");
    // Only SQL can rebuild this state: closing clears the flag and activation refuses a closed
    // year. The open 2025–2026 lost its flag in the statement before, so no open year is active
    // now.
    insert("UPDATE academic_years SET is_active = 1 WHERE id = $1", Json::array({first["id"]}));
    EXPECT_EQ(create("2026–2027", "2026-09-01", "2027-07-15")["is_active"], 1);
}

TEST_F(YearsCommands, CreationRefusalsWriteNothing) {
    // This year is the one the last two cases collide with.
    create("2025–2026");
    struct Case {
        std::string label, start, end, error;
    } cases[] = {
        {"   ", "2025-09-01", "2026-07-15", "Le libellé de l’année scolaire est obligatoire."},
        {"\u00a0\t", "2025-09-01", "2026-07-15", "Le libellé de l’année scolaire est obligatoire."},
        {"2030–2031", "2030-09-01", "2030-09-01", "La date de fin doit être après la date de début."},
        {"2030–2031", "2030-09-01", "2030-08-31", "La date de fin doit être après la date de début."},
        {"2030–2031", "", "2031-07-15", "Saisissez une date de début et une date de fin valides."},
        {"2030–2031", "2030-02-30", "2031-07-15", "Saisissez une date de début et une date de fin valides."},
        {"2030–2031", "2030-09-01", "15/07/2031", "Saisissez une date de début et une date de fin valides."},
        {"2025–2026", "2030-09-01", "2031-07-15", "Cette année scolaire existe déjà."},
        {"  2025–2026 ", "2030-09-01", "2031-07-15", "Cette année scolaire existe déjà."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal("years.create", {{"label", c.label}, {"start_date", c.start}, {"end_date", c.end}}), c.error)
            << c.label << " " << c.start << " " << c.end;
    }
    // Only the year created at the top remains.
    EXPECT_EQ(count("SELECT COUNT(*) FROM academic_years"), 1);
}

TEST_F(YearsCommands, LabelsAreTrimmedAndOtherwiseComparedExactly) {
    EXPECT_EQ(create("  2025–2026  ")["label"], "2025–2026");
    EXPECT_EQ(create("2025-2026")["label"], "2025-2026");  // a hyphen instead of the en dash
    // 2028 is a leap year, so its 29 February passes the check that refuses 2030-02-30.
    EXPECT_EQ(create("2028–2029", "2028-02-29", "2029-02-28")["start_date"], "2028-02-29");
    EXPECT_EQ(count("SELECT COUNT(*) FROM academic_years"), 3);
}

TEST_F(YearsCommands, ActivationLeavesExactlyTheChosenYearActive) {
    const Json a = create("2025–2026");
    const Json b = create("2026–2027", "2026-09-01", "2027-07-15");
    // The first year was active from its creation, so this call has to move the flag and not
    // merely set it.
    const Json answer = ok("years.activate", {{"id", b["id"]}});
    EXPECT_EQ(answer["activated"], true);
    EXPECT_EQ(answer["year"]["id"], b["id"]);
    EXPECT_EQ(answer["year"]["is_active"], 1);
    EXPECT_EQ(activeIds(), std::vector<std::int64_t>{b["id"].get<std::int64_t>()});

    // The active year again: nothing to write.
    EXPECT_EQ(ok("years.activate", {{"id", b["id"]}})["activated"], false);

    // Two open years flagged (older data): the lower one is not the active year, so activating it
    // clears the other flag.
    insert("UPDATE academic_years SET is_active = 1");
    EXPECT_EQ(ok("years.activate", {{"id", a["id"]}})["activated"], true);
    EXPECT_EQ(activeIds(), std::vector<std::int64_t>{a["id"].get<std::int64_t>()});
}

TEST_F(YearsCommands, ActivationIsDecidedFromTheDatabase) {
    const Json a = create("2025–2026");
    const Json b = create("2026–2027", "2026-09-01", "2027-07-15");
    // The second year was never active, so closing it must leave the first one's flag alone.
    ok("years.close", {{"id", b["id"]}});
    EXPECT_EQ(refusal("years.activate", {{"id", b["id"]}}), "Une année clôturée ne peut jamais être réactivée.");
    EXPECT_EQ(refusal("years.activate", {{"id", 999}}), "Année scolaire introuvable.");
    // The refusals have to come before the update, which would clear every flag when given a
    // closed or unknown id. The first year still being active shows that they do.
    EXPECT_EQ(activeIds(), std::vector<std::int64_t>{a["id"].get<std::int64_t>()});
    EXPECT_EQ(rows("SELECT status FROM academic_years WHERE id = $1", Json::array({b["id"]}))[0]["status"], "closed");
}

TEST_F(YearsCommands, ClosingTheActiveYearLeavesNoActiveYearForGood) {
    const Json a = create("2025–2026");
    const Json closed = ok("years.close", {{"id", a["id"]}});
    EXPECT_EQ(closed["status"], "closed");
    EXPECT_EQ(closed["is_active"], 0);
    EXPECT_TRUE(closed["closed_at"].is_string());
    EXPECT_TRUE(storage::getActiveYear(*db).is_null());

    EXPECT_EQ(refusal("years.close", {{"id", a["id"]}}), "Cette année est déjà clôturée.");
    // The refused second closing must leave the recorded closing time as it was.
    EXPECT_EQ(rows("SELECT closed_at FROM academic_years")[0]["closed_at"], closed["closed_at"]);
    EXPECT_EQ(refusal("years.close", {{"id", 999}}), "Année scolaire introuvable.");
    // The storage guard sees the closing as well and throws for this year.
    EXPECT_THROW(storage::assertYearOpen(*db, a["id"]), AppError);
}

TEST_F(YearsCommands, DeletionTakesTheYearsRowsAndPupilsLeftWithoutEnrolment) {
    const Json old = create("2024–2025", "2024-09-01", "2025-07-15");
    const Json kept = create("2025–2026");
    // deleteYear does not look at the status itself; here the year it removes is a closed one.
    ok("years.close", {{"id", old["id"]}});
    const Json oldId = old["id"], keptId = kept["id"];

    const std::int64_t oldYear = oldId.get<std::int64_t>(), keptYear = keptId.get<std::int64_t>();
    const std::int64_t oldClass = school.classIn(oldYear, "6e A"), keptClass = school.classIn(keptYear, "5e A");
    // Two pupils tell the cases apart: one is enrolled in both years and must survive, the other
    // only in the old year and must go with it.
    const std::int64_t both = school.pupil("M-1", "Rabe", ""), onlyOld = school.pupil("M-2", "Rabe", "");
    // This enrolment's id is kept because the grade and the payment below refer to it.
    const std::int64_t oldEnrolment = school.enrol(oldYear, oldClass, both, "2024-09-02");
    school.enrol(oldYear, oldClass, onlyOld, "2024-09-02");
    school.enrol(keptYear, keptClass, both, "2024-09-02");
    const std::int64_t teacher = school.teacher("P-1", "Rakoto");
    const std::int64_t subject = school.subject(oldYear, "Maths");
    // From here on the old year gets a row in each remaining table of the loop below, so a zero
    // count there proves a deletion and not a table that was empty all along.
    insert("INSERT INTO teacher_classes (academic_year_id, teacher_id, class_id) VALUES ($1,$2,$3)", Json::array({oldId, teacher, oldClass}));
    insert("INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score) VALUES ($1,$2,$3,'1er trimestre',12)",
           Json::array({oldId, oldEnrolment, subject}));
    // The fee type comes before the payment, which needs its id.
    const std::int64_t fee = insert("INSERT INTO payment_fee_types (academic_year_id, class_id, name, amount) VALUES ($1,$2,'Écolage',20000)",
                                    Json::array({oldId, oldClass}));
    insert("INSERT INTO payments (academic_year_id, enrollment_id, class_id, fee_type_id, payment_date, amount) "
           "VALUES ($1,$2,$3,$4,'2024-10-01',20000)",
           Json::array({oldId, oldEnrolment, oldClass, fee}));
    insert("INSERT INTO payrolls (academic_year_id, teacher_id, pay_month, base_salary, gross_salary, net_salary, employer_cost) "
           "VALUES ($1,$2,'2024-10',300000,300000,280000,320000)",
           Json::array({oldId, teacher}));

    // The answer still carries the label although the row is gone by then.
    const Json deleted = ok("years.delete", {{"id", oldId}});
    EXPECT_EQ(deleted["label"], "2024–2025");
    for (const char* table : {"classes", "enrollments", "subjects", "teacher_classes", "grades", "payment_fee_types",
                              "payments", "payrolls"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE academic_year_id = $1", Json::array({oldId})), 0)
            << table;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM academic_years"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE id = $1", Json::array({both})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE id = $1", Json::array({onlyOld})), 0);
    // The teacher belongs to no year and stays, even though the class link and the payroll were
    // removed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM teachers"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM classes WHERE academic_year_id = $1", Json::array({keptId})), 1);

    // A second deletion finds no year and is refused.
    EXPECT_EQ(refusal("years.delete", {{"id", oldId}}), "Année scolaire introuvable.");
}

TEST_F(YearsCommands, ASecretaryCreatesAndActivatesButNeitherClosesNorDeletes) {
    signInAs("secretaire");
    const Json a = create("2025–2026");
    const Json b = create("2026–2027", "2026-09-01", "2027-07-15");
    EXPECT_EQ(ok("years.activate", {{"id", b["id"]}})["activated"], true);
    EXPECT_EQ(refusal("years.close", {{"id", b["id"]}}), shell::kDirectorOnly);
    EXPECT_EQ(refusal("years.delete", {{"id", a["id"]}}), shell::kDirectorOnly);
    // Both years still open means that neither the closing nor the deletion took effect.
    EXPECT_EQ(count("SELECT COUNT(*) FROM academic_years WHERE status = 'open'"), 2);

    // Checks the declared access as well, so loosening it in the registration fails here by
    // itself.
    EXPECT_EQ(table.find("years.close")->access, shell::Access::Director);
    EXPECT_EQ(table.find("years.delete")->access, shell::Access::Director);

    session.signOut();
    for (const char* name : {"years.list", "years.create", "years.activate", "years.close", "years.delete"}) {
        // Each command gets a complete set of arguments, because they are checked before the
        // dispatcher is reached and a gap would hide the sign-in refusal behind another message.
        const Json args = std::string(name) == "years.create"
                              ? Json{{"label", "x"}, {"start_date", "2030-01-01"}, {"end_date", "2030-02-01"}}
                          : std::string(name) == "years.list" ? Json::object()
                                                              : Json{{"id", a["id"]}};
        EXPECT_EQ(refusal(name, args), shell::kSignInRequired) << name;
    }
}

}  // namespace
}  // namespace tavelune::school
