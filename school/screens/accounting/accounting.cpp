/*
 * Answers the two accounting commands, both for the director only. Totals are worked out here by
 * reading all the year's rows and filtering them by date in C++. The report checks the year and
 * the bounds, then hands over to generateAccountingReportPdf, whose own queries filter in SQL, so
 * a change to which rows count must be made in both places.
 */
#include "school/screens/accounting/accounting.hpp"

#include <string>

#include "school/shared/formatting.hpp"
#include "school/screens/accounting/accounting_document.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// A missing, null or non-text argument becomes "", which Period reads as an open bound.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// Both ends are inclusive. Comparing as text gives calendar order only because dates are written
// year first with fixed widths.
struct Period {
    std::string from, to;
    bool holds(const std::string& date) const {
        return (from.empty() || date >= from) && (to.empty() || date <= to);
    }
};

// The sum of the rows' amounts whose date lies in the period.
double sumInPeriod(const Json& rows, const Period& period) {
    double total = 0;
    for (const Json& row : rows) {
        const Json& date = row["date"];
        // A row without a text date counts as "", which sorts before any date, so it is left out
        // as soon as `from` is set.
        if (period.holds(date.is_string() ? date.get<std::string>() : std::string())) total += numberOrZero(row["amount"]);
    }
    return total;
}

// A period whose start comes after its end holds no date and gives zeros, where printReport
// refuses it.
Json periodTotals(const Json& args, CommandEnv& env) {
    const Json year = Json::array({args["yearId"]});
    const Period period{optionalText(args, "from"), optionalText(args, "to")};
    const double receipts = sumInPeriod(
        env.db.select("SELECT payment_date AS date,amount FROM payments WHERE academic_year_id=$1", year), period);
    const double expenses = sumInPeriod(
        env.db.select("SELECT expense_date AS date,amount FROM expenses WHERE academic_year_id=$1", year), period);
    // A pay is dated by the day it was saved, or by the first day of its month without a saving time.
    const double salaries = sumInPeriod(
        env.db.select("SELECT substr(COALESCE(paid_at,pay_month||'-01'),1,10) AS date,net_salary AS amount "
                      "FROM payrolls WHERE academic_year_id=$1",
                      year),
        period);
    // The balance may be negative: 75000 - 105000 - 550000 gives -580000.
    return Json::array({{{"receipts", receipts},
                         {"expenses", expenses},
                         {"salaries", salaries},
                         {"balance", receipts - expenses - salaries}}});
}

Json printReport(const Json& args, CommandEnv& env) {
    const Json yearId = args.value("yearId", Json(nullptr));
    const std::string from = optionalText(args, "from");
    const std::string to = optionalText(args, "to");
    if (yearId.is_null()) throw AppError(kSelectAYear);
    if (!from.empty() && !to.empty() && from > to) throw AppError(kPeriodOutOfOrder);
    // An id that matches no row gets the same message as no id at all.
    const Json year = env.db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({yearId}));
    if (year.is_null()) throw AppError(kSelectAYear);
    return generateAccountingReportPdf(env.db, env.dialogs, year, from, to);
}

}  // namespace

void registerAccountingCommands(shell::CommandTable& table) {
    table.add({"accounting.totals", Access::Director, Runs::Read,
               {arg::integer("yearId"), arg::optional(arg::text("from")), arg::optional(arg::text("to"))},
               periodTotals});
    // yearId is optional here so that a missing one reaches printReport and gets its message.
    table.add({"accounting.report", Access::Director, Runs::Read,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::text("from")), arg::optional(arg::text("to"))},
               printReport});
}

}  // namespace tavelune::school
