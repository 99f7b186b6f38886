/*
 * Builds the text of a certificate from a pupil's enrolment row and the school's data.
 * placeholderValues pairs each placeholder with its display text, reading the row through textOf,
 * and fillTemplate then writes those texts into a template body. Nothing is kept between calls:
 * each result depends on the arguments alone.
 */
#include "school/screens/certificates/template_fill.hpp"

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/shared/blank_text.hpp"

namespace tavelune::school {
namespace {

std::string textOf(const nlohmann::json& row, const char* key) {
    // An absent key and a null both give an empty text. A value that is not a string is written as
    // JSON, so the number 12 becomes "12".
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string orDash(std::string value) { return value.empty() ? "-" : value; }

}  // namespace

std::string pupilName(const nlohmann::json& enrollment) {
    return trimBlanks(textOf(enrollment, "last_name") + " " + textOf(enrollment, "first_name"));
}

std::string automaticCertificateNumber(std::string_view yearLabel, std::string_view registrationNumber,
                                       std::string_view issueDate) {
    // Works byte by byte and keeps ASCII digits only: "2025–2026" gives "20252026", the bytes of
    // the long dash being dropped.
    std::string yearDigits;
    for (char c : yearLabel)
        if (c >= '0' && c <= '9') yearDigits.push_back(c);
    std::string date;
    for (char c : issueDate)
        if (c != '-') date.push_back(c);
    return "CERT-" + yearDigits + "-" + pdf::safeFileName(registrationNumber) + "-" + date;
}

PlaceholderValues placeholderValues(const CertificateFacts& facts) {
    const nlohmann::json& e = facts.enrollment;
    // The order must stay that of kCertificatePlaceholders, since fillTemplate works through the
    // pairs in turn. The address has no fallback: when empty, {{VILLE}} simply disappears.
    return {
        {"{{NOM_ELEVE}}", pupilName(e)},
        {"{{MATRICULE}}", orDash(textOf(e, "registration_number"))},
        {"{{DATE_NAISSANCE}}", formatLongDate(textOf(e, "birth_date"))},
        {"{{LIEU_NAISSANCE}}", orDash(textOf(e, "birth_place"))},
        {"{{CLASSE}}", orDash(textOf(e, "class_name"))},
        {"{{SALLE}}", orDash(textOf(e, "room"))},
        {"{{ANNEE_SCOLAIRE}}", facts.yearLabel},
        {"{{DATE_INSCRIPTION}}", formatLongDate(textOf(e, "enrollment_date"))},
        {"{{DATE_DELIVRANCE}}", formatLongDate(facts.issueDate)},
        {"{{NUMERO_CERTIFICAT}}", facts.number},
        {"{{ECOLE}}", facts.schoolName.empty() ? pdf::kDefaultSchoolName : facts.schoolName},
        {"{{DIRECTEUR}}", facts.directorName.empty() ? "la Direction" : facts.directorName},
        {"{{VILLE}}", facts.schoolAddress},
    };
}

std::string fillTemplate(std::string body, const PlaceholderValues& values) {
    for (const auto& [placeholder, value] : values) {
        std::string filled;
        std::size_t at = 0;
        // The search resumes after the placeholder in the old body, not in the inserted value, so
        // a value that holds its own placeholder cannot loop.
        for (std::size_t found; (found = body.find(placeholder, at)) != std::string::npos;
             at = found + placeholder.size()) {
            filled.append(body, at, found - at).append(value);
        }
        body = filled.append(body, at);
    }
    return body;
}

}  // namespace tavelune::school
