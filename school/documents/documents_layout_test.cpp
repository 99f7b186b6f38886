// Every document of the school, from a real database, read back with poppler: no word off its
// page, none printed over another, and the texts each must hold all there, for an ordinary
// school and for a hostile one.
#include "school/documents/documents_layout_test_support.hpp"
#include "school/screens/accounting/accounting_document.hpp"
#include "school/screens/activities/activities_report.hpp"
#include "school/screens/certificates/certificate_document.hpp"
#include "school/screens/payments/receipt_document.hpp"
#include "school/screens/payroll/payslip_document.hpp"
#include "school/screens/reports/report_card_document.hpp"
#include "school/screens/timetable/timetable_document.hpp"

namespace tavelune::school {
namespace {

using testing::DocumentsLayout;
using Json = nlohmann::json;

TEST_P(DocumentsLayout, ReceiptsInEveryFormat) {
    // The fixture's payment lines share one batch, so each format prints the same receipt: one
    // line for the ordinary school, six for the hostile one.
    for (const char* format : {"a4", "a5", "thermal80", "thermal58"}) {
        auto pdf = printed([&] { return generateReceiptPdf(*db, saveDialog, Json(batch), format); });
        // The formats starting with 't' are tickets and end with thanks; the a4 and a5 sheets
        // carry a place for the signature instead.
        expectSound(format, *pdf, {"REÇU DE PAIEMENT", "Ariary", "NIF", format[0] == 't' ? "Merci et à bientôt." : "Signature de l’établissement"});
    }
}

TEST_P(DocumentsLayout, PayslipAndAccountingReport) {
    auto payslip = printed([&] { return generatePayslipPdf(*db, saveDialog, yearRow, Json(payroll)); });
    // The amount in words is the stored net salary, 395000, and not the gross of 420000. Changing
    // the payroll row in the fixture means changing this text.
    expectSound("payslip", *payslip,
                {"Arrêté le présent bulletin à la somme de :", "trois cent quatre-vingt-quinze mille Ariary",
                 "Signature du personnel", "Direction", "TOTAUX"});
    auto accounts = printed([&] { return generateAccountingReportPdf(*db, saveDialog, yearRow, "", ""); });
    expectSound("accounting", *accounts, {"COMPTABILITÉ GÉNÉRALE", "Paiements des personnels"});
}

TEST_P(DocumentsLayout, ReportCards) {
    // The period is the one the fixture gives its grade, and both must be spelled alike.
    ReportCardRequest request{yearRow, Json(classId), "1er trimestre", std::nullopt};
    auto pdf = printed([&] { return generateReportCardsPdf(*db, saveDialog, request); });
    expectSound("report cards", *pdf, {"BULLETIN DE NOTES", "Moyenne générale", "Le Directeur / La Directrice"});
}

TEST_P(DocumentsLayout, ActivitiesReportKeepsTheWholeDescription) {
    auto pdf = printed([&] { return generateActivitiesReportPdf(*db, saveDialog, yearRow); });
    // The marker closes the stored description, so finding it shows that even the hostile text of
    // some 9000 bytes was printed to its end.
    expectSound("activities", *pdf, {"ACTIVITÉS PARASCOLAIRES", "FIN-DE-DESCRIPTION", "Participant"});
}

TEST_P(DocumentsLayout, TimetableAndCertificate) {
    // "Lundi" comes from the slot's day_of_week 1, "Mathématiques" from its subject.
    auto timetable = printed([&] { return generateTimetablePdf(*db, saveDialog, yearRow, classId); });
    expectSound("timetable", *timetable, {"EMPLOI DU TEMPS", "Lundi", "Mathématiques"});
    CertificateRequest request{year, enrollment, templateId, "2026-03-01", ""};
    auto certificate = printed([&] { return generateCertificatePdf(*db, saveDialog, request); });
    // The description is part of the template's body here, so its end marker must come out again.
    // The date given as 2026-03-01 is printed in French, without a leading zero.
    expectSound("certificate", *certificate,
                {"CERTIFICAT DE SCOLARITÉ", "Le Directeur / La Directrice", "Mme Directrice", "FIN-DE-DESCRIPTION",
                 "1 mars 2026"});
}

// The parameter's name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SchoolDocuments, DocumentsLayout, ::testing::Values(testing::ordinary(), testing::hostile()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelune::school
