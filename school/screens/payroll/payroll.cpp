/*
 * Serves the payroll commands: it checks the arguments, reads the database and hands the work to
 * the pay computation, the save and the payslip document. registerPayrollCommands binds each
 * command name to a handler and its argument rules. Preview and save share formArgs and
 * PayrollForm, so both read the form the same way, but save alone writes. The handlers keep no
 * state; what they need comes from the arguments and the environment.
 */
#include "school/screens/payroll/payroll.hpp"

#include <cmath>

#include "school/documents/french_texts.hpp"
#include "school/shared/payroll_rates.hpp"
#include "school/screens/payroll/payroll_save.hpp"
#include "school/screens/payroll/payslip_document.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

Json readRates(const Json&, CommandEnv& env) {
    return {{"rates", toJson(getPayrollRates(env.db))}, {"month", currentMonth()}};
}

Json listTeachers(const Json&, CommandEnv& env) {
    return env.db.select("SELECT * FROM teachers WHERE active=1 ORDER BY last_name");
}

Json listPays(const Json& args, CommandEnv& env) {
    // In SQL, joining a NULL to a text gives NULL, so without COALESCE a teacher with no first
    // name would lose the whole name.
    Json rows = env.db.select(
        "SELECT p.*,t.last_name||' '||COALESCE(t.first_name,'') AS teacher FROM payrolls p "
        "JOIN teachers t ON t.id=p.teacher_id WHERE p.academic_year_id=$1 ORDER BY p.pay_month DESC,t.last_name",
        Json::array({args["yearId"]}));
    for (Json& row : rows) {
        // A pay month that isn't text is passed on as an empty string, because get<std::string>()
        // would throw on it.
        row["month_label"] = monthLabel(row["pay_month"].is_string() ? row["pay_month"].get<std::string>() : "");
    }
    return rows;
}

// Computes the pay from the form and the stored rates without storing anything. A form with no
// teacher chosen yet gives an empty row list, so the preview still runs before that choice.
Json preview(const Json& args, CommandEnv& env) {
    const PayrollForm form = PayrollForm::fromArgs(args);
    const Json teacher =
        form.teacherId.is_null() ? Json::array() : env.db.select(kSelectDependents, Json::array({form.teacherId}));
    return toJson(computeFormPay(form, teacherDependents(teacher), getPayrollRates(env.db)));
}

Json save(const Json& args, CommandEnv& env) { return {{"id", savePayroll(env.db, PayrollForm::fromArgs(args))}}; }

Json payslip(const Json& args, CommandEnv& env) {
    const Json year = env.db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({args["yearId"]}));
    // The year is checked before the document is built, so an unknown yearId ends here with the
    // payslip-not-found error.
    if (year.is_null()) throw AppError(kPayslipNotFound);
    return generatePayslipPdf(env.db, env.dialogs, year, args["payrollId"]);
}

// A pay amount as typed: empty, or a whole number of ariary up to what the payslip prints exactly. A
// negative amount is left to the save, which refuses it in its own words.
shell::ArgRule payAmount(const std::string& label) {
    // The refusal text is built once and held by the lambda itself, so the rule stays valid after
    // the label is gone. An empty returned string means the value is accepted.
    return [refusal = label + " : saisissez un nombre entier d’ariary, au plus 999 999 999 999 Ar."](const Json& value) {
        if (value.is_null() || (value.is_string() && trimBlanks(value.get<std::string>()).empty())) return std::string();
        const auto number = shell::rule::numberOf(value);
        if (number && *number < 0) return std::string();
        // A value that can't be read as a number has no result and is refused, and so is a
        // fraction: for 1500.5 the floor is 1500, which differs.
        const bool fits = number && std::floor(*number) == *number &&
                          *number <= static_cast<double>(shell::rule::kMaxAriary);
        return fits ? std::string() : refusal;
    };
}

// Applies to every line of a list; the one label names the list in the refusals for both the text
// and the amount.
shell::ArgRule payLines(const std::string& label) {
    namespace rule = shell::rule;
    return rule::each(rule::fields({{"label", rule::text(label, rule::kNameLength)}, {"amount", payAmount(label)}}));
}

// Preview passes false and save passes true, since the year and the month matter only to a stored
// pay.
std::vector<shell::ArgSpec> formArgs(bool withYearAndMonth) {
    std::vector<shell::ArgSpec> specs;
    if (withYearAndMonth) specs.push_back(arg::optional(arg::integer("yearId")));
    specs.push_back(arg::optional(arg::integer("teacherId")));
    if (withYearAndMonth) specs.push_back(arg::optional(arg::text("payMonth")));
    const std::pair<const char*, const char*> amounts[] = {
        {"baseSalary", "Salaire de base"}, {"bonuses", "Primes"}, {"allowances", "Indemnités"}};
    // Amounts are declared as any type because they may arrive as numbers or typed text; payAmount
    // does the checking.
    for (const auto& [key, label] : amounts) specs.push_back(arg::optional(arg::any(key)).with(payAmount(label)));
    specs.push_back(arg::optional(arg::array("otherEarnings")).with(payLines("Autre gain")));
    specs.push_back(arg::optional(arg::array("otherDeductions")).with(payLines("Autre retenue")));
    for (const char* flag : {"useCnaps", "useOstie", "useIrsa"}) specs.push_back(arg::optional(arg::boolean(flag)));
    return specs;
}

}  // namespace

void registerPayrollCommands(shell::CommandTable& table) {
    table.add({"payroll.rates", Access::Director, Runs::Read, {}, readRates});
    table.add({"payroll.teachers", Access::Director, Runs::Read, {}, listTeachers});
    table.add({"payroll.list", Access::Director, Runs::Read, {arg::integer("yearId")}, listPays});
    table.add({"payroll.preview", Access::Director, Runs::Read, formArgs(false), preview});
    table.add({"payroll.save", Access::Director, Runs::Write, formArgs(true), save});
    table.add({"payroll.payslip", Access::Director, Runs::Read,
               {arg::integer("yearId"), arg::integer("payrollId")}, payslip});
}

}  // namespace tavelune::school
