/*
 * Runs the expense commands through a command table against a school with one open and one closed
 * year. The fixture registers the commands, signs in the director and builds both years before
 * each test. Tests then send the page's form with a few fields changed, and check either the
 * answer or the exact refusal text. Rows of the closed year are inserted by SQL, since the
 * creation command refuses that year. Counting the table afterwards shows that a refused command
 * left no trace.
 */
#include "school/screens/expenses/expenses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// Refusals are compared as whole texts, so rewording this message where it is thrown breaks the
// tests that use it.
constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
constexpr const char* kDirectorOnly = "Action réservée au directeur.";

// GoogleTest builds a new fixture for each test, so the ids below and the signed-in user never
// carry over from one test to the next.
struct ExpensesCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0;        // 2025–2026, open
    std::int64_t closedYear = 0;  // 2024–2025, closed

    void SetUp() override {
        registerExpensesCommands(table);
        signInAs("directeur");
        year = school.year("2025–2026", "2025-09-01", "2026-07-31", YearState::Active);
        closedYear = school.year("2024–2025", "2024-09-01", "2025-07-31", YearState::Closed);
    }
    // The creation form as the page sends it.
    Json form(Json changes = Json::object()) const {
        // These defaults form a valid expense, so a refusal in a test comes from the fields that
        // the test changed.
        Json f = {{"yearId", year},        {"expense_date", "2025-10-03"}, {"category", "Fonctionnement"},
                  {"description", "Eau"},  {"amount", 45000},              {"reference", ""}};
        // A key given in changes replaces the default even when its value is null: {"amount",
        // nullptr} sends a null amount, it does not drop the field.
        f.update(changes);
        return f;
    }
    // For creations that must succeed; a test that expects a refusal passes form() to refusal
    // instead.
    std::int64_t create(Json changes = Json::object()) {
        return ok("expenses.create", form(std::move(changes)))["id"].get<std::int64_t>();
    }
    std::int64_t stored() { return count("SELECT COUNT(*) FROM expenses"); }
};

TEST_F(ExpensesCommands, CreatesAnExpenseWithTrimmedTextsAndListsTheYearNewestFirst) {
    const std::int64_t water = create({{"description", "  Facture d’eau  "}, {"reference", "   "}});
    const std::int64_t paper = create({{"expense_date", "2025-11-20"}, {"category", "Fournitures"},
                                      {"description", "Ramettes"}, {"amount", 60000}, {"reference", " F-12 "}});
    // Shares its date with the expense before it to exercise the ordering by id, and gives its
    // amount as text to show that it is stored as a number.
    const std::int64_t sameDay = create({{"expense_date", "2025-11-20"}, {"description", "Craies"}, {"amount", "7500"}});
    // Dated outside its year: accepted and kept in that year.
    const std::int64_t early = create({{"expense_date", "2024-01-05"}, {"description", "Report"}});
    // This row belongs to the other year, so its absence from the list below shows that the list
    // filters by year.
    insert("INSERT INTO expenses (academic_year_id,expense_date,category,description,amount) VALUES ($1,'2025-01-01','Autre','Ancienne',1)",
           Json::array({closedYear}));

    const Json list = ok("expenses.list", {{"yearId", year}});
    std::vector<std::int64_t> ids;
    for (const Json& row : list) ids.push_back(row["id"]);
    // The two expenses of 2025-11-20 come first, the later id leading, then the one of 2025-10-03,
    // then the one of 2024-01-05.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{sameDay, paper, water, early}));

    const Json waterRow = list[2];
    EXPECT_EQ(waterRow["description"], "Facture d’eau");
    // A reference of blanks only is trimmed to an empty text and accepted, unlike a blank
    // description.
    EXPECT_EQ(waterRow["reference"], "");
    EXPECT_EQ(waterRow["category"], "Fonctionnement");
    EXPECT_EQ(waterRow["amount"], 45000);
    EXPECT_EQ(waterRow["academic_year_id"], year);
    EXPECT_EQ(list[1]["reference"], "F-12");
    EXPECT_EQ(list[0]["amount"], 7500);
}

// Several cases hold more than one fault, and the message expected is that of the first check to
// fail. Moving a check in createExpense therefore breaks this test even if each form is still
// refused.
TEST_F(ExpensesCommands, RefusesAFormInTheOrderOfItsChecksAndStoresNothing) {
    const struct {
        Json changes;
        std::string message;
    } cases[] = {
        // The year comes first, before any field.
        {{{"yearId", nullptr}, {"expense_date", ""}}, "Année scolaire introuvable."},
        {{{"yearId", 999}, {"description", ""}}, "Année scolaire introuvable."},
        {{{"yearId", closedYear}, {"expense_date", ""}}, kClosed},
        {{{"expense_date", ""}, {"description", " "}, {"amount", 0}}, "Saisissez la date de la dépense."},
        {{{"description", " \t "}, {"amount", 0}}, "Saisissez la description de la dépense."},
        {{{"amount", 0}}, "Le montant doit être supérieur à zéro."},
        {{{"amount", -5}}, "Le montant doit être supérieur à zéro."},
        {{{"amount", ""}}, "Le montant doit être supérieur à zéro."},
        {{{"amount", "beaucoup"}}, "Le montant doit être supérieur à zéro."},
        {{{"amount", nullptr}}, "Le montant doit être supérieur à zéro."},
    };
    for (const auto& c : cases) {
        // The changes are printed on failure, as the message alone would not tell which of the
        // amount cases failed.
        EXPECT_EQ(refusal("expenses.create", form(c.changes)), c.message) << c.changes.dump();
    }
    EXPECT_EQ(stored(), 0);
}

TEST_F(ExpensesCommands, DeletesAnExpenseOfAnOpenYearOnly) {
    const std::int64_t water = create();
    const std::int64_t kept = create({{"description", "Gardiennage"}});
    // Inserted directly, because the creation command would refuse the closed year.
    const std::int64_t old = insert(
        "INSERT INTO expenses (academic_year_id,expense_date,category,description,amount) VALUES ($1,'2025-01-01','Autre','Ancienne',1)",
        Json::array({closedYear}));

    EXPECT_EQ(ok("expenses.delete", {{"id", water}}), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE id=$1", Json::array({water})), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE id=$1", Json::array({kept})), 1);

    // The expense's own year decides, whatever year the page shows.
    EXPECT_EQ(refusal("expenses.delete", {{"id", old}}), kClosed);
    // Deleting the same id a second time is refused, not silently accepted.
    EXPECT_EQ(refusal("expenses.delete", {{"id", water}}), "Dépense introuvable.");
    // The two rows left are the one kept in the open year and the one the closed year protects.
    EXPECT_EQ(stored(), 2);
}

TEST_F(ExpensesCommands, EveryCommandIsTheDirectorsAlone) {
    // Must be created before the secretary signs in, since the creation itself is reserved to the
    // director.
    const std::int64_t water = create();
    signInAs("secretaire");
    EXPECT_EQ(refusal("expenses.list", {{"yearId", year}}), kDirectorOnly);
    EXPECT_EQ(refusal("expenses.create", form()), kDirectorOnly);
    // The id exists and its year is open, so the role is the only ground for this refusal.
    EXPECT_EQ(refusal("expenses.delete", {{"id", water}}), kDirectorOnly);
    EXPECT_EQ(stored(), 1);
}

}  // namespace
}  // namespace tavelune::school
