#pragma once
#include <optional>
#include <string>

#include "school/documents/pdf_writer.hpp"
#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kChooseTemplateAndPupil = "Sélectionnez un modèle et un élève.";
inline constexpr const char* kTemplateNotFound = "Le modèle de certificat est introuvable.";
inline constexpr const char* kCertificatePupilNotInYear = "L’élève est introuvable dans l’année affichée.";

struct CertificateRequest {
    std::optional<std::int64_t> yearId, enrollmentId, templateId;
    std::string issueDate;          // ISO date, "" for none
    std::string certificateNumber;  // "" for the automatic number
};

// The certificate of one pupil of the year from a stored template: the school's header, the
// pupil's identity box, the filled body, the place and date and the director's signature, on A4
// portrait pages framed in dark green. Throws AppError when the selection is incomplete or not found.
pdf::PdfWriter layOutCertificate(storage::Database& db, const CertificateRequest& request, std::string& fileName);

// Lays out the certificate, asks for a path in the save dialog and writes it. True when written,
// false when the dialog was cancelled. Issued certificates are not recorded.
bool generateCertificatePdf(storage::Database& db, shell::Dialogs& dialogs, const CertificateRequest& request);

}  // namespace tavelune::school
