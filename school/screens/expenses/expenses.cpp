/*
 * Serves the expense screen's three commands, each bound by registerExpensesCommands to its
 * argument rules and its handler. Nothing is kept between calls: a handler reads its arguments,
 * works on the database in env and returns JSON. Creation and deletion each run in one transaction
 * that checks the year before changing a row. A refusal is an AppError thrown inside that
 * transaction, whose French text says what to correct.
 */
#include "school/screens/expenses/expenses.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "school/shared/formatting.hpp"
#include "shell/arg_rules.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// The expense categories, each stored as shown.
const std::vector<std::string> kCategories = {"Fonctionnement", "Fournitures", "Entretien",
                                              "Équipement",     "Transport",   "Autre"};

// A missing key and a value that is not text both give an empty text, so the checks in
// createExpense need only test for empty.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// The amount as the form reads it: a number, or a numeric text; anything else is not a number.
double amountOf(const Json& args) {
    // An absent amount and an explicit null take the same path to the NaN below, which
    // createExpense then refuses.
    const Json value = args.value("amount", Json(nullptr));
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return numberFromText(value.get<std::string>());
    return std::numeric_limits<double>::quiet_NaN();
}

Json listExpenses(const Json& args, CommandEnv& env) {
    // Expenses of the same date are ordered by id, the latest recorded first, so the order is the
    // same at each reading.
    return env.db.select("SELECT * FROM expenses WHERE academic_year_id=$1 ORDER BY expense_date DESC,id DESC",
                         Json::array({args["yearId"]}));
}

// The year guard runs inside the write, so the year it finds open is the year the insert changes.
Json createExpense(const Json& args, CommandEnv& env) {
    const Json yearId = args.value("yearId", Json(nullptr));
    const std::string date = optionalText(args, "expense_date");
    const std::string category = optionalText(args, "category");
    const std::string description = trimBlanks(optionalText(args, "description"));
    const std::string reference = trimBlanks(optionalText(args, "reference"));
    return env.db.transaction([&](storage::Connection& c) -> Json {
        storage::assertYearOpen(env.db, yearId);
        const double amount = amountOf(args);
        if (date.empty()) throw AppError("Saisissez la date de la dépense.");
        if (description.empty()) throw AppError("Saisissez la description de la dépense.");
        // NaN <= 0 is false, so without isfinite an unreadable amount would get past this line and
        // be refused with the whole-number message instead.
        if (!std::isfinite(amount) || amount <= 0) throw AppError("Le montant doit être supérieur à zéro.");
        // Only whole amounts pass: 45000.5 has the floor 45000, differs from it and is refused.
        if (amount != std::floor(amount) || amount > static_cast<double>(shell::rule::kMaxAriary)) {
            throw AppError("Le montant doit être un nombre entier d’ariary, au plus 999 999 999 999 Ar.");
        }
        const auto written = c.execute(
            "INSERT INTO expenses (academic_year_id,expense_date,category,description,amount,reference) "
            "VALUES ($1,$2,$3,$4,$5,$6)",
            Json::array({yearId, date, category, description, amount, reference}));
        if (written.rowsAffected == 0) throw AppError("La dépense n’a pas été enregistrée.");
        return {{"id", written.lastInsertId}};
    });
}

// The request gives only an id, so the row is read first to learn its year; the year check must
// come before the DELETE.
Json deleteExpense(const Json& args, CommandEnv& env) {
    env.db.transaction([&](storage::Connection& c) {
        const Json found =
            c.select("SELECT id,academic_year_id FROM expenses WHERE id=$1", Json::array({args["id"]}));
        if (found.empty()) throw AppError("Dépense introuvable.");
        storage::assertYearOpen(env.db, found.front()["academic_year_id"]);
        c.execute("DELETE FROM expenses WHERE id=$1", Json::array({found.front()["id"]}));
    });
    return nullptr;
}

}  // namespace

void registerExpensesCommands(shell::CommandTable& table) {
    table.add({"expenses.list", Access::Director, Runs::Read, {arg::integer("yearId")}, listExpenses});
    // The fields are optional here so that a missing one reaches createExpense and gets its
    // message, in the order of its checks. The amount accepts any value because amountOf reads
    // both numbers and texts.
    table.add({"expenses.create", Access::Director, Runs::Write,
               {arg::optional(arg::integer("yearId")),
                arg::optional(arg::text("expense_date").with(shell::rule::date("Date de la dépense"))),
                arg::optional(arg::text("category").with(shell::rule::oneOf("Catégorie", kCategories, false))),
                arg::optional(arg::text("description")), arg::optional(arg::any("amount")),
                arg::optional(arg::name("reference", "Référence"))},
               createExpense});
    table.add({"expenses.delete", Access::Director, Runs::Write, {arg::integer("id")}, deleteExpense});
}

}  // namespace tavelune::school
