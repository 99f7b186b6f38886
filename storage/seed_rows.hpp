#pragma once
#include <string>

#include "storage/connection.hpp"

namespace tavelune::storage {

inline constexpr const char* kSeedCertificateName = "Certificat de scolarité";
inline constexpr const char* kSeedCertificateTitle = "CERTIFICAT DE SCOLARITÉ";
inline constexpr const char* kSeedCertificateBody =
    "Je soussigné(e), {{DIRECTEUR}}, Directeur/Directrice de {{ECOLE}}, certifie que l'élève {{NOM_ELEVE}}, "
    "matricule {{MATRICULE}}, né(e) le {{DATE_NAISSANCE}} à {{LIEU_NAISSANCE}}, est régulièrement inscrit(e) en "
    "classe de {{CLASSE}} au titre de l'année scolaire {{ANNEE_SCOLAIRE}}.\n\n"
    "Le présent certificat est délivré à l'intéressé(e) pour servir et valoir ce que de droit.";

inline constexpr const char* kSeedSchoolName = "Mon établissement";

// Row 1 of payroll_rates as a new database gets it. Its values are payroll's knowledge, so the
// school layer supplies them.
struct PayrollRatesSeed {
    std::string effective_date;
    double cnaps_employee = 0;
    double cnaps_employer = 0;
    double ostie_employee = 0;
    double ostie_employer = 0;
    double contribution_ceiling = 0;
    double family_reduction = 0;
    double family_reduction_limit = 0;
    double irsa_minimum = 0;
    std::string irsa_brackets;  // the stored JSON text
    std::string source_note;
};

// The seed values the open sequence receives from the layer that opens the database.
struct SeedRows {
    PayrollRatesSeed payrollRates;
};

// Each inserts its row 1 unless a row with that id (or a unique value it would repeat) exists.
void seedCertificateTemplate(Connection& c);
void seedSchoolSettings(Connection& c);
void seedPayrollRates(Connection& c, const PayrollRatesSeed& rates);

}  // namespace tavelune::storage
