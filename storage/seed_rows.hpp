#pragma once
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
inline constexpr const char* kSeedPayrollRatesNote =
    "IRSA Loi de finances 2026 ; plafond CNaPS/OSTIE applicable au 01/03/2026. Valeurs modifiables.";

// Each inserts its row 1 unless a row with that id (or a unique value it would repeat) exists.
void seedCertificateTemplate(Connection& c);
void seedSchoolSettings(Connection& c);
void seedPayrollRates(Connection& c);

}  // namespace tavelune::storage
