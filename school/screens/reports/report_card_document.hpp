#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "school/documents/pdf_writer.hpp"
#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kReportClassNotFound = "Classe introuvable pour l’année scolaire sélectionnée.";
inline constexpr const char* kReportClassEmpty = "Cette classe ne contient aucun élève inscrit.";
inline constexpr const char* kReportNoPupilSelected = "Aucun élève ne correspond à la sélection.";

// What to print: the year's row (`id`, `label`), a class of that year, a period, and one pupil's
// enrolment or, when empty, the whole class.
struct ReportCardRequest {
    nlohmann::json year;
    nlohmann::json classId;
    std::string period;
    std::optional<std::int64_t> enrollmentId;
};

struct ReportCardsDocument {
    pdf::PdfWriter document;
    std::string fileName;  // Bulletins_<class>[_<last>_<first>]_<period>_<year>.pdf
};

// The report cards of the request, one pupil after the other, each with the pupil's weighted
// average and rank among the whole class, and the stored entries of the period (or the
// defaults). Fails with kReportClassNotFound, kReportClassEmpty or kReportNoPupilSelected.
ReportCardsDocument buildReportCards(storage::Database& db, const ReportCardRequest& request);

// buildReportCards, then the save dialog: true when written, false when cancelled.
bool generateReportCardsPdf(storage::Database& db, shell::Dialogs& dialogs, const ReportCardRequest& request);

}  // namespace tavelune::school
