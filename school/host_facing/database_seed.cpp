/*
 * Turns the built-in payroll rates into storage's seed rows and runs storage's open sequence with
 * them, so that storage receives the school's values as plain data.
 */
#include "school/host_facing/database_seed.hpp"

#include "school/shared/payroll_rates.hpp"
#include "storage/open_sequence.hpp"

namespace tavelune::school {

storage::SeedRows schoolSeedRows() {
    const PayrollRates& d = defaultPayrollRates;
    // The brackets are passed as JSON text, the form in which the payroll_rates row holds them.
    return {.payrollRates = {
                .effective_date = d.effective_date,
                .cnaps_employee = d.cnaps_employee,
                .cnaps_employer = d.cnaps_employer,
                .ostie_employee = d.ostie_employee,
                .ostie_employer = d.ostie_employer,
                .contribution_ceiling = d.contribution_ceiling,
                .family_reduction = d.family_reduction,
                .family_reduction_limit = d.family_reduction_limit,
                .irsa_minimum = d.irsa_minimum,
                .irsa_brackets = irsaBracketsJson(d.irsa_brackets),
                .source_note = kSeedPayrollRatesNote,
            }};
}

void runSchoolOpenSequence(storage::Connection& c) {
    // Built at the first opening and shared by later ones; initialisation of a local static is
    // thread-safe.
    static const storage::SeedRows seed = schoolSeedRows();
    storage::runOpenSequence(c, seed);
}

}  // namespace tavelune::school
