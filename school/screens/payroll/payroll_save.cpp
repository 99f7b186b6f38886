/*
 * Turns the payroll page's arguments into a form, computes the pay from it and stores the result
 * in SQLite. Parsing tolerates missing fields, so the refusals sit in savePayroll rather than in
 * fromArgs. computeFormPay gets the dependants and the rates from its caller and touches no
 * database, so a form can be computed without being saved. savePayroll reads the teacher, the
 * year's bounds and the rates inside one transaction and computes only once its checks have
 * passed. A row is keyed by year, teacher and month, and a new save replaces the inputs and the
 * computed figures together.
 */
#include "school/screens/payroll/payroll_save.hpp"

#include <regex>

#include "school/shared/formatting.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

double amountArg(const Json& args, const char* key) {
    const auto found = args.find(key);
    return found == args.end() ? 0 : numberOrZero(*found);
}

// On unless the page sends the JSON boolean false: a missing key, null, 0 or the text "false" all
// count as on. The type test comes first because get<bool>() throws on another type.
bool switchArg(const Json& args, const char* key) {
    const auto found = args.find(key);
    return found == args.end() || !found->is_boolean() || found->get<bool>();
}

Json valueOrNull(const Json& args, const char* key) {
    const auto found = args.find(key);
    return found == args.end() ? Json(nullptr) : *found;
}

// A month as the month input gives it: four digits, a hyphen, 01 to 12.
bool isPayMonth(const std::string& month) {
    // The fixed width also serves savePayroll, which compares months as text: "2026-7" would sort
    // after "2026-12".
    static const std::regex form("^[0-9]{4}-(0[1-9]|1[0-2])$");
    return std::regex_match(month, form);
}

// $1 to $21 follow the column list, and the array in savePayroll must keep that order; paid_at
// takes the database clock. ON CONFLICT needs a unique index on these three columns. A column left
// out of the update list would keep its old value on a second save.
constexpr const char* kUpsert =
    "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,bonuses,allowances,use_cnaps,use_ostie,"
    "use_irsa,cnaps_employee,cnaps_employer,ostie_employee,ostie_employer,irsa,gross_salary,net_salary,"
    "employer_cost,other_earnings_json,other_earnings_total,other_deductions_json,other_deductions_total,paid_at) "
    "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21,CURRENT_TIMESTAMP) "
    "ON CONFLICT(academic_year_id,teacher_id,pay_month) DO UPDATE SET base_salary=excluded.base_salary,"
    "bonuses=excluded.bonuses,allowances=excluded.allowances,use_cnaps=excluded.use_cnaps,"
    "use_ostie=excluded.use_ostie,use_irsa=excluded.use_irsa,cnaps_employee=excluded.cnaps_employee,"
    "cnaps_employer=excluded.cnaps_employer,ostie_employee=excluded.ostie_employee,"
    "ostie_employer=excluded.ostie_employer,irsa=excluded.irsa,gross_salary=excluded.gross_salary,"
    "net_salary=excluded.net_salary,employer_cost=excluded.employer_cost,"
    "other_earnings_json=excluded.other_earnings_json,other_earnings_total=excluded.other_earnings_total,"
    "other_deductions_json=excluded.other_deductions_json,other_deductions_total=excluded.other_deductions_total,"
    "paid_at=CURRENT_TIMESTAMP";

}  // namespace

PayrollForm PayrollForm::fromArgs(const Json& args) {
    PayrollForm form;
    form.yearId = valueOrNull(args, "yearId");
    form.teacherId = valueOrNull(args, "teacherId");
    // A month that is not text becomes empty, which isPayMonth refuses later, instead of making
    // get<std::string>() throw here.
    const Json month = valueOrNull(args, "payMonth");
    form.payMonth = month.is_string() ? month.get<std::string>() : "";
    form.baseSalary = amountArg(args, "baseSalary");
    form.bonuses = amountArg(args, "bonuses");
    form.allowances = amountArg(args, "allowances");
    form.otherEarnings = cleanPayLines(valueOrNull(args, "otherEarnings"));
    form.otherDeductions = cleanPayLines(valueOrNull(args, "otherDeductions"));
    form.useCnaps = switchArg(args, "useCnaps");
    form.useOstie = switchArg(args, "useOstie");
    form.useIrsa = switchArg(args, "useIrsa");
    return form;
}

double teacherDependents(const Json& teacherRows) {
    return teacherRows.empty() ? 0 : numberOrZero(teacherRows.front()["dependents"]);
}

PayrollComputation computeFormPay(const PayrollForm& form, double dependents, const PayrollRates& rates) {
    return computePayroll({.baseSalary = form.baseSalary,
                           .bonuses = form.bonuses,
                           .allowances = form.allowances,
                           .otherEarnings = payLinesTotal(form.otherEarnings),
                           .otherDeductions = payLinesTotal(form.otherDeductions),
                           .dependents = dependents,
                           .useCnaps = form.useCnaps,
                           .useOstie = form.useOstie,
                           .useIrsa = form.useIrsa,
                           .rates = rates});
}

std::int64_t savePayroll(storage::Database& db, const PayrollForm& form) {
    return db.transaction([&](storage::Connection& c) -> std::int64_t {
        storage::assertYearOpen(db, form.yearId);
        // A null id skips the query and gives the same empty result as an unknown teacher, so both
        // end in kChooseTeacher.
        const Json teacher =
            form.teacherId.is_null() ? Json::array() : c.select(kSelectDependents, Json::array({form.teacherId}));
        if (teacher.empty()) throw AppError(kChooseTeacher);
        if (!isPayMonth(form.payMonth)) throw AppError(kChoosePayMonth);
        if (form.baseSalary < 0 || form.bonuses < 0 || form.allowances < 0) throw AppError(kNegativeAmount);
        if (c.select("SELECT id FROM teachers WHERE id=$1 AND active=1", Json::array({form.teacherId})).empty()) {
            throw AppError(kArchivedTeacher);
        }
        // The first seven characters cut a date down to its month: 2025-09-01 gives 2025-09, in
        // the same form as payMonth.
        const Json year = c.select("SELECT substr(start_date,1,7) AS first, substr(end_date,1,7) AS last "
                                   "FROM academic_years WHERE id=$1",
                                   Json::array({form.yearId}));
        // Both bounds are included, so a year ending on 2026-07-15 still takes 2026-07. A bound
        // that is null skips the whole check.
        if (!year.empty() && year.front()["first"].is_string() && year.front()["last"].is_string() &&
            (form.payMonth < year.front()["first"].get<std::string>() ||
             form.payMonth > year.front()["last"].get<std::string>())) {
            throw AppError(kMonthOutsideYear);
        }
        PayrollRates rates;
        // Replaces the rates' own error with one message about the pay.
        try {
            rates = getPayrollRates(c);
        } catch (const AppError&) {
            throw AppError(kComputationNotReady);
        }
        const PayrollComputation pay = computeFormPay(form, teacherDependents(teacher), rates);
        c.execute(kUpsert,
                  Json::array({form.yearId, form.teacherId, form.payMonth, form.baseSalary, form.bonuses,
                               form.allowances, form.useCnaps ? 1 : 0, form.useOstie ? 1 : 0, form.useIrsa ? 1 : 0,
                               pay.cnapsEmployee, pay.cnapsEmployer, pay.ostieEmployee, pay.ostieEmployer, pay.irsa,
                               pay.gross, pay.net, pay.employerCost, payLinesJson(form.otherEarnings),
                               pay.otherEarnings, payLinesJson(form.otherDeductions), pay.otherDeductions}));
        // The id is looked up by key because an upsert that ends in an update does not set
        // SQLite's last insert rowid.
        const Json saved = c.select(
            "SELECT id FROM payrolls WHERE academic_year_id=$1 AND teacher_id=$2 AND pay_month=$3 LIMIT 1",
            Json::array({form.yearId, form.teacherId, form.payMonth}));
        if (saved.empty()) throw AppError(kSavedPayMissing);
        return saved.front()["id"].get<std::int64_t>();
    });
}

}  // namespace tavelune::school
