/*
 * Exercises the event commands against a database, comparing answers, stored rows and refusal
 * messages. The fixture signs the secretary in and inserts the users first, because events refer
 * to their author. Most tests create events through events.save and then read the table directly,
 * so that what was stored is checked and not only what was answered. Two years are used throughout
 * to show that an existing event keeps to its own year whatever the form says.
 */
#include "school/screens/events/events.hpp"

#include <gtest/gtest.h>

#include "school/screens/years/screen_test_env.hpp"
#include "shell/session.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";

struct EventsCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;
    std::int64_t otherYear = 0;

    void SetUp() override {
        registerEventsCommands(table);
        // The session's users exist, since an event names its author's row.
        insert("INSERT INTO users (id, full_name, username, password_hash, salt, role) VALUES "
               "(1,'Rakoto Jean','directeur','h','s','directeur'),(2,'Rasoa Marie','secretaire','h','s','secretaire')");
        // The secretary is user 2 and the director user 1, which is where the created_by values
        // expected below come from.
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2026–2027", "2026-09-01", "2027-07-15");
    }
    // A complete form with an accepted category, which a test can then alter in one place. Without
    // an end date it sends an empty text, not a missing key.
    static Json form(std::int64_t inYear, const std::string& title, const std::string& date, const std::string& end = "") {
        return {{"yearId", inYear}, {"title", title},     {"category", "Réunion"}, {"event_date", date},
                {"end_date", end},  {"location", "Salle"}, {"description", "Ordre du jour"}};
    }
    std::int64_t add(std::int64_t inYear, const std::string& title, const std::string& date) {
        return ok("events.save", form(inYear, title, date))["id"].get<std::int64_t>();
    }
    // Reads the first row directly, so the id must be that of an existing event.
    Json row(std::int64_t id) { return rows("SELECT * FROM school_events WHERE id=$1", Json::array({id}))[0]; }
};

TEST_F(EventsCommands, ListsTheYearsEventsByDayNewestEntryFirstWithTheirAuthor) {
    // The latest event is saved first, so order of insertion would not pass for order of date.
    const std::int64_t late = add(year, "Fête de fin d’année", "2026-06-20");
    const std::int64_t first = add(year, "Réunion des parents", "2025-10-02");
    // The user changes between the two events of the same day, so their authors differ and a fixed
    // or swapped author would be noticed.
    signInAs("directeur");
    const std::int64_t second = add(year, "Conseil de classe", "2025-10-02");
    add(otherYear, "Rentrée", "2026-09-01");

    const Json list = ok("events.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], second);  // same day: the later entry first
    EXPECT_EQ(list[0]["author"], "Rakoto Jean");
    EXPECT_EQ(list[1]["id"], first);
    EXPECT_EQ(list[1]["author"], "Rasoa Marie");
    EXPECT_EQ(list[1]["created_by"], 2);
    EXPECT_EQ(list[2]["id"], late);
    for (const char* column : {"title", "category", "event_date", "end_date", "location", "description", "created_at",
                               "academic_year_id"}) {
        EXPECT_TRUE(list[0].contains(column)) << column;
    }
    EXPECT_TRUE(ok("events.list", {{"yearId", 0}}).empty());

    // An author whose account is gone leaves the event without author.
    insert("DELETE FROM users WHERE id = 2");
    const Json after = ok("events.list", {{"yearId", year}});
    ASSERT_EQ(after.size(), 3u);
    // Entry 1 is the secretary's event: it stays in the list, and its reference to the deleted
    // user is emptied as well.
    EXPECT_TRUE(after[1]["author"].is_null());
    EXPECT_TRUE(after[1]["created_by"].is_null());
}

TEST_F(EventsCommands, ANewEventStoresTheTrimmedTitleTheOtherFieldsAsTypedAndTheSessionsAuthor) {
    // The title has blanks and a tab around it, and the place and description set next have blanks
    // too. Only the title is expected back without them.
    Json typed = form(year, "  Journée sportive \t", "2026-03-10", "2026-03-12");
    typed["location"] = " Stade municipal ";
    typed["description"] = "  Tenue de sport.  ";
    typed["category"] = "Sport";
    typed["created_by"] = 1;  // the page's word for the author is not read
    const Json answer = ok("events.save", typed);
    EXPECT_EQ(answer["created"], true);
    const Json stored = row(answer["id"].get<std::int64_t>());
    EXPECT_EQ(stored["title"], "Journée sportive");
    EXPECT_EQ(stored["category"], "Sport");
    EXPECT_EQ(stored["event_date"], "2026-03-10");
    EXPECT_EQ(stored["end_date"], "2026-03-12");
    EXPECT_EQ(stored["location"], " Stade municipal ");
    EXPECT_EQ(stored["description"], "  Tenue de sport.  ");
    // The form claimed user 1, but the signed-in secretary is user 2.
    EXPECT_EQ(stored["created_by"], 2);
    EXPECT_EQ(stored["academic_year_id"], year);

    // Optional fields left out are stored empty; an end equal to the start is accepted.
    const Json bare = ok("events.save", {{"yearId", year}, {"title", "Examen"}, {"event_date", "2026-05-04"}});
    // The end date is stored as an empty text, not as NULL.
    EXPECT_EQ(row(bare["id"].get<std::int64_t>())["end_date"], "");
    ok("events.save", form(year, "Cérémonie", "2026-06-01", "2026-06-01"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_events"), 3);
}

TEST_F(EventsCommands, EditingChangesTheSixFieldsAndKeepsYearAndAuthor) {
    const std::int64_t id = add(year, "Réunion", "2025-10-02");
    signInAs("directeur");
    // The edit comes from another user and names another year, so the checks at the end would show
    // either of them slipping into the row.
    Json changed = form(otherYear, " Réunion générale ", "2025-10-03", "2025-10-04");
    changed["id"] = id;
    changed["category"] = "Autre";
    changed["location"] = "Cour";
    // Replaces the description given at creation: an empty field is written like the others and
    // does not mean "leave as is".
    changed["description"] = "";
    EXPECT_EQ(ok("events.save", changed), (Json{{"id", id}, {"created", false}}));
    const Json stored = row(id);
    EXPECT_EQ(stored["title"], "Réunion générale");
    EXPECT_EQ(stored["category"], "Autre");
    EXPECT_EQ(stored["event_date"], "2025-10-03");
    EXPECT_EQ(stored["end_date"], "2025-10-04");
    EXPECT_EQ(stored["location"], "Cour");
    EXPECT_EQ(stored["description"], "");
    EXPECT_EQ(stored["created_by"], 2);               // the first author stays
    EXPECT_EQ(stored["academic_year_id"], year);      // the page's year does not move an event
}

TEST_F(EventsCommands, FormRefusalsWriteNothing) {
    // This event serves the last case, an edit with an end before the start, and is the one row
    // the count below expects.
    const std::int64_t id = add(year, "Réunion", "2025-10-02");
    const std::string beforeEnd = "La date de fin doit être égale ou postérieure à la date de début.";
    // The cases cover each form check, then a year that is unknown, missing or null, and an
    // unknown event. The date 2026-02-30 has the right shape but is no day of the calendar, so
    // checking the pattern alone would let it pass.
    struct Case {
        Json form;
        std::string error;
    } cases[] = {
        {form(year, "Sortie", "2026-03-10", "2026-03-09"), beforeEnd},
        {form(year, "   ", "2026-03-10"), "Le titre de l’événement est obligatoire."},
        {form(year, "Sortie", ""), "Saisissez une date de début valide."},
        {form(year, "Sortie", "2026-02-30"), "Saisissez une date de début valide."},
        {form(year, "Sortie", "2026-03-10", "demain"), "Saisissez une date de fin valide."},
        {form(999, "Sortie", "2026-03-10"), "Année scolaire introuvable."},
        {{{"title", "Sortie"}, {"event_date", "2026-03-10"}}, "Année scolaire introuvable."},
        {{{"yearId", nullptr}, {"title", "Sortie"}, {"event_date", "2026-03-10"}}, "Année scolaire introuvable."},
        {{{"id", 999}, {"yearId", year}, {"title", "Sortie"}, {"event_date", "2026-03-10"}}, "Événement introuvable."},
        {{{"id", id}, {"yearId", year}, {"title", "Réunion"}, {"event_date", "2025-10-02"}, {"end_date", "2025-10-01"}},
         beforeEnd},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal("events.save", c.form), c.error) << c.form.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_events"), 1);
    // The refused edit asked for an end date of 2025-10-01; the stored one is still empty.
    EXPECT_EQ(row(id)["end_date"], "");
    EXPECT_EQ(refusal("events.delete", {{"id", 999}}), "Événement introuvable.");
}

TEST_F(EventsCommands, AClosedYearRefusesEveryWriteBeforeAnyOtherCheck) {
    const std::int64_t id = add(year, "Réunion", "2025-10-02");
    // Both events are created before the closing, since the closed year would refuse its own. This
    // one lies in the year that stays open.
    const std::int64_t open = add(otherYear, "Rentrée", "2026-09-01");
    school.closeYear(year);
    EXPECT_EQ(refusal("events.save", form(year, "Sortie", "2026-03-10")), kClosed);
    // The end lies before the start, yet the answer is about the closed year: the year is checked
    // ahead of the form.
    EXPECT_EQ(refusal("events.save", form(year, "Sortie", "2026-03-10", "2026-03-01")), kClosed);
    // An edit or a deletion checks the event's own year, not the one the page names.
    Json edit = form(otherYear, "Réunion modifiée", "2025-10-02");
    edit["id"] = id;
    // The form names the open year, so a guard relying on it would accept the edit.
    EXPECT_EQ(refusal("events.save", edit), kClosed);
    EXPECT_EQ(refusal("events.delete", {{"id", id}}), kClosed);
    EXPECT_EQ(row(id)["title"], "Réunion");
    // The two events from the start are still there, and neither refused creation added a third.
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_events"), 2);

    // The open year's event is still written and deleted.
    ok("events.delete", {{"id", open}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_events WHERE id=$1", Json::array({open})), 0);
}

TEST_F(EventsCommands, DeletingRemovesTheOneEvent) {
    const std::int64_t gone = add(year, "Réunion", "2025-10-02");
    const std::int64_t kept = add(year, "Examen", "2025-12-01");
    EXPECT_TRUE(ok("events.delete", {{"id", gone}}).is_null());
    // Reads what is left instead of only counting, so deleting the wrong event of the two would
    // fail.
    const Json left = rows("SELECT id FROM school_events");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], kept);
}

TEST_F(EventsCommands, EveryCommandNeedsASignedInUser) {
    session.signOut();
    EXPECT_EQ(refusal("events.list", {{"yearId", year}}), shell::kSignInRequired);
    EXPECT_EQ(refusal("events.save", form(year, "Sortie", "2026-03-10")), shell::kSignInRequired);
    // No event has the id 1, so getting the sign-in message shows that the session is checked
    // before the event is looked up.
    EXPECT_EQ(refusal("events.delete", {{"id", 1}}), shell::kSignInRequired);
    EXPECT_EQ(count("SELECT COUNT(*) FROM school_events"), 0);
}

}  // namespace
}  // namespace tavelune::school
