/*
 * Gives the director's rates screen its four commands: read the rates, save them, check the
 * official sites, and ask whether a check is running. Reading and saving go straight to the
 * database, while the check is handed to checkOfficialRates with the local date. The check and the
 * status question share one atomic flag, which is held for as long as the check lasts.
 */
#include "school/screens/rates/rates.hpp"

#include <atomic>

#include "school/shared/payroll_rates.hpp"
#include "school/screens/rates/rate_check.hpp"
#include "school/screens/rates/rates_form.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// The arguments rates.save declares, named like the nine columns saveRates writes. A new field
// needs an entry here as well as a column, a placeholder and a value there.
constexpr const char* kFormKeys[] = {
    "effective_date",     "cnaps_employee",   "cnaps_employer",         "ostie_employee", "ostie_employer",
    "contribution_ceiling", "family_reduction", "family_reduction_limit", "irsa_minimum",
};

// The values the screen shows; the bookkeeping columns of the row stay in the database.
Json getRates(const Json&, CommandEnv& env) {
    PayrollRates rates = getPayrollRates(env.db);
    rates.stored.reset();
    return toJson(rates);
}

Json saveRates(const Json& args, CommandEnv& env) {
    // The form is read in full before the row is touched.
    const RatesForm form = readRatesForm(args);
    // Values are bound by position, so the array must keep the order of $1 to $9. The brackets,
    // the source note and the check's stamp are not in the list and keep their values.
    env.db.execute(
        "UPDATE payroll_rates SET effective_date=$1,cnaps_employee=$2,cnaps_employer=$3,ostie_employee=$4,"
        "ostie_employer=$5,contribution_ceiling=$6,family_reduction=$7,family_reduction_limit=$8,irsa_minimum=$9 "
        "WHERE id=1",
        Json::array({form.effective_date, form.cnaps_employee, form.cnaps_employer, form.ostie_employee,
                     form.ostie_employer, form.contribution_ceiling, form.family_reduction,
                     form.family_reduction_limit, form.irsa_minimum}));
    return nullptr;
}

// One check at a time for the whole program, whatever the screens do: a screen shown again while a
// check waits for the sites asks here whether one runs, since its button no longer knows.
std::atomic<bool>& checkRunning() {
    static std::atomic<bool> running{false};
    return running;
}

Json checkRates(const Json&, CommandEnv& env) {
    bool idle = false;
    // Tests and sets the flag in one step, so of two calls arriving together just one goes on and
    // the other gets the error. The flag is expected to be false; `idle` exists because the
    // exchange needs a variable to compare with.
    if (!checkRunning().compare_exchange_strong(idle, true)) throw AppError(kCheckAlreadyRunning);
    // Clears the flag on every way out, including a check that throws; otherwise one failure would
    // block later checks until the program restarts. It is created after the flag is taken, so a
    // refused call does not release the check that is running.
    struct Release {
        ~Release() { checkRunning() = false; }
    } release;
    const RateCheckResult result = checkOfficialRates(env.db, env.http, localShortDate());
    return {{"status", result.status},
            {"effective_date", result.effective_date},
            {"reached", result.reached},
            {"warnings", result.warnings}};
}

// Reads the flag and nothing else, so it can answer without waiting for the check.
Json checkStatus(const Json&, CommandEnv&) { return {{"running", checkRunning().load()}}; }

// Each field is declared as text, numbers included; readRatesForm makes the typed form out of
// them.
std::vector<shell::ArgSpec> formArgs() {
    std::vector<shell::ArgSpec> specs;
    for (const char* key : kFormKeys) specs.push_back(arg::text(key));
    return specs;
}

}  // namespace

void registerRatesCommands(shell::CommandTable& table) {
    table.add({"rates.get", Access::Director, Runs::Read, {}, getRates});
    table.add({"rates.save", Access::Director, Runs::Write, formArgs(), saveRates});
    table.add({"rates.check", Access::Director, Runs::Read, {}, checkRates});
    table.add({"rates.check_status", Access::Director, Runs::Main, {}, checkStatus});
}

}  // namespace tavelune::school
