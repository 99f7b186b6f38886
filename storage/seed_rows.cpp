/*
 * Writes the starting rows that a new database needs, in a way that can be repeated without
 * overwriting values edited since. The functions share only the connection and can run in any
 * order once their tables exist.
 */
#include "storage/seed_rows.hpp"

namespace tavelune::storage {

void seedCertificateTemplate(Connection& c) {
    c.execute("INSERT OR IGNORE INTO certificate_templates (id,name,title,body) VALUES (1,$1,$2,$3)",
              Json::array({kSeedCertificateName, kSeedCertificateTitle, kSeedCertificateBody}));
}

void seedSchoolSettings(Connection& c) {
    c.execute("INSERT OR IGNORE INTO school_settings (id, name) VALUES (1, 'Mon établissement')");
}

void seedPayrollRates(Connection& c, const PayrollRatesSeed& d) {
    // The array must follow the column list, from $1 for effective_date to $11 for source_note;
    // two swapped rates would still bind.
    c.execute(
        "INSERT OR IGNORE INTO payroll_rates (id,effective_date,cnaps_employee,cnaps_employer,ostie_employee,"
        "ostie_employer,contribution_ceiling,family_reduction,family_reduction_limit,irsa_minimum,irsa_brackets,"
        "source_note) VALUES (1,$1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
        Json::array({d.effective_date, d.cnaps_employee, d.cnaps_employer, d.ostie_employee, d.ostie_employer,
                     d.contribution_ceiling, d.family_reduction, d.family_reduction_limit, d.irsa_minimum,
                     d.irsa_brackets, d.source_note}));
}

}  // namespace tavelune::storage
