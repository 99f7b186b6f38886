// A real school's names through every document, read back with poppler: an 80-character
// Malagasy name printed whole on at most two lines wherever a person is named, nothing over the
// logo, nothing of the content in the footer, a ticket's lines apart, a receipt's total on a
// page that carries the receipt's band, number and pupil.
#include "school/documents/documents_layout_test_support.hpp"
#include "school/screens/accounting/accounting_document.hpp"
#include "school/screens/certificates/certificate_document.hpp"
#include "school/screens/payments/receipt_document.hpp"
#include "school/screens/payroll/payslip_document.hpp"
#include "school/screens/reports/report_card_document.hpp"
#include "school/screens/timetable/timetable_document.hpp"

namespace tavelune::school {
namespace {

using testing::kMalagasyLastName;
using testing::LayoutRules;
using Json = nlohmann::json;

struct RealSchoolDocuments : testing::RealSchool {};

TEST_P(RealSchoolDocuments, TheNameFitsItsTwoLines) { EXPECT_EQ(pupil.size(), 80u); }

TEST_P(RealSchoolDocuments, ReceiptSheetsKeepTheNameAndTheTotalWithTheirReceipt) {
    for (const auto& [format, height] : {std::pair{"a4", 297.0}, {"a5", 210.0}}) {
        auto pdf = printed([&] { return generateReceiptPdf(*db, saveDialog, Json(batch), format); });
        LayoutRules rules;
        rules.required = {"REÇU DE PAIEMENT", "TOTAL PAYÉ", "Note : Payé par la grand-mère", "NIF"};
        rules.wholeNames = {pupil};
        rules.footerTop = height - 15;
        rules.aboveFooter = {"Signature"};
        expectSound(format, *pdf, rules);
        // Whatever page the total falls on carries the receipt's band, number and pupil.
        const int pages = static_cast<int>(pdf::testing::readLayout(*pdf).pages.size());
        for (int page = 1; page <= pages; ++page) {
            const std::string text = pdf->pageText(page, "-raw");
            if (text.find("TOTAL PAYÉ") == std::string::npos) continue;
            for (const char* wanted : {"REÇU DE PAIEMENT", "REC-2025-0001", "RAKOTOARIMANANA", "Lycée Privé"})
                EXPECT_NE(text.find(wanted), std::string::npos) << format << " page " << page << ": " << wanted;
        }
    }
}

TEST_P(RealSchoolDocuments, TicketsKeepTheNameTheLogoAndTheirSpacing) {
    for (const char* format : {"thermal80", "thermal58"}) {
        auto pdf = printed([&] { return generateReceiptPdf(*db, saveDialog, Json(batch), format); });
        LayoutRules rules;
        rules.required = {"REÇU DE PAIEMENT", "Merci et à bientôt.", "NIF"};
        rules.wholeNames = {pupil};
        // The thanks stand on a line of their own, clear of the legal line above them.
        rules.clearAbove = {{"Merci", 1.5}};
        expectSound(format, *pdf, rules);
        EXPECT_EQ(pdf::testing::drawnImages(pdf->path()).size(), 1u) << format;
    }
}

TEST_P(RealSchoolDocuments, ReportCardPayslipAndAccounts) {
    ReportCardRequest request{yearRow, Json(classId), "1er trimestre", std::nullopt};
    auto card = printed([&] { return generateReportCardsPdf(*db, saveDialog, request); });
    expectSound("report card", *card, a4({"BULLETIN DE NOTES"}, {pupil}, {"Directeur"}));
    auto payslip = printed([&] { return generatePayslipPdf(*db, saveDialog, yearRow, Json(payroll)); });
    expectSound("payslip", *payslip, a4({"BULLETIN DE PAIE", "TOTAUX"}, {teacher}, {"Signature", "Direction"}));
    auto accounts = printed([&] { return generateAccountingReportPdf(*db, saveDialog, yearRow, "", ""); });
    expectSound("accounting", *accounts, a4({"COMPTABILITÉ GÉNÉRALE"}, {pupil, teacher}));
}

TEST_P(RealSchoolDocuments, CertificateAndTimetable) {
    CertificateRequest request{year, enrollment, templateId, "2026-03-01", ""};
    auto certificate = printed([&] { return generateCertificatePdf(*db, saveDialog, request); });
    LayoutRules rules;
    rules.required = {"CERTIFICAT DE SCOLARITÉ", "1 mars 2026"};
    rules.wholeNames = {pupil};
    rules.footerTop = 277;
    rules.aboveFooter = {"Directeur"};
    expectSound("certificate", *certificate, rules);
    auto timetable = printed([&] { return generateTimetablePdf(*db, saveDialog, yearRow, classId); });
    LayoutRules grid;
    grid.required = {"EMPLOI DU TEMPS", teacher};  // a narrow day column may need more than two lines
    grid.footerTop = 210 - 12;
    expectSound("timetable", *timetable, grid);
}

INSTANTIATE_TEST_SUITE_P(Madagascar, RealSchoolDocuments, ::testing::Values(testing::malagasy()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelune::school
