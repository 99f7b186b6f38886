#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelune::school {

// The placeholders a template body may hold, in the order of their buttons and of filling.
inline constexpr std::array<const char*, 13> kCertificatePlaceholders{
    "{{NOM_ELEVE}}",   "{{MATRICULE}}",        "{{DATE_NAISSANCE}}",   "{{LIEU_NAISSANCE}}", "{{CLASSE}}",
    "{{SALLE}}",       "{{ANNEE_SCOLAIRE}}",   "{{DATE_INSCRIPTION}}", "{{DATE_DELIVRANCE}}",
    "{{NUMERO_CERTIFICAT}}", "{{ECOLE}}",      "{{DIRECTEUR}}",        "{{VILLE}}",
};

// Each placeholder with the text that replaces it, in kCertificatePlaceholders order.
using PlaceholderValues = std::vector<std::pair<std::string, std::string>>;

// What a certificate is made of: the pupil's enrolment row (registration_number, last_name,
// first_name, birth_date, birth_place, class_name, room, enrollment_date), the school's name,
// director and address as stored, the year's label, the issue date and the certificate number.
struct CertificateFacts {
    nlohmann::json enrollment;
    std::string schoolName, directorName, schoolAddress;
    std::string yearLabel, issueDate, number;
};

// Last name, blank, first name, trimmed.
std::string pupilName(const nlohmann::json& enrollment);

// "CERT-" + the digits of the year label + "-" + the registration number made file-safe + "-" +
// the issue date without its dashes: the same pupil, year and date always give the same number.
std::string automaticCertificateNumber(std::string_view yearLabel, std::string_view registrationNumber,
                                       std::string_view issueDate);

PlaceholderValues placeholderValues(const CertificateFacts& facts);

// Every occurrence of each placeholder replaced by its value, placeholder after placeholder (a
// value holding a later placeholder is filled in its turn); other "{{…}}" texts stay as typed.
std::string fillTemplate(std::string body, const PlaceholderValues& values);

}  // namespace tavelune::school
