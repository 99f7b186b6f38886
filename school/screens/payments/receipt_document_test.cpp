/*
 * Checks the printing of payment receipts from end to end: a receipt is recorded through
 * payments.record, printed through payments.receiptPdf, and the saved PDF is read back for its
 * text, page size, fonts, colours and images. The fixture's helpers share the school's database
 * and one fake save dialog, whose answer, call count and proposed file name the tests set or read.
 * The key that recording answers is what printing needs, so a receipt is recorded, or inserted by
 * SQL for old ones, before it is printed. The file name, ticket height, date and method texts are
 * also checked by calling their functions directly.
 */
#include "school/screens/payments/receipt_document.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/payments/payments_test_school.hpp"
#include "school/screens/students/documents/pupil_documents_test_support.hpp"

namespace tavelune::school::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;
using pdf::testing::PdfFile;

struct ReceiptDocument : PaymentsSchool {

    // Adds the document command to the inherited table once the base is set up; print calls it by
    // name through callDocument.
    void SetUp() override {
        PaymentsSchool::SetUp();
        registerReceiptDocumentCommands(table);
    }

    // Records a receipt through the payments command, as the screen does; answers its key and number.
    std::pair<std::string, std::string> recordReceipt(Json changes = Json::object()) {
        // The changes replace whole top-level values of the form: a "lines" array given by a test
        // takes the place of the default lines rather than adding to them. Unchanged, the form
        // makes two lines, 30.000 Ar of tuition for October 2025 and 20.000 Ar of enrolment fee,
        // in cash.
        Json request = form();
        request.update(changes);
        const Json recorded = ok("payments.record", request);
        return {recorded["batchId"].get<std::string>(), recorded["receiptNumber"].get<std::string>()};
    }
    // The column name goes into the SQL text itself, so it must be a literal of the test, while
    // the value is bound. Columns that are not named keep their value, so later calls in one test
    // build on earlier ones. With the settings row deleted the update matches nothing.
    void setSchool(const Json& columns) {
        for (const auto& [column, value] : columns.items())
            db->execute("UPDATE school_settings SET " + column + "=$1 WHERE id=1", Json::array({value}));
    }

    // Answers the raw outcome, for the tests of refusals and cancelling; printed is for those that
    // expect a file.
    shell::Outcome print(const Json& args) { return callDocument("payments.receiptPdf", args); }
    std::unique_ptr<PdfFile> printed(const std::string& key, const std::string& format) {
        return savedPdf("recu.pdf", [&] { return print({{"batchId", key}, {"format", format}}); });
    }

    // Width and height of page n in mm, from pdfinfo.
    static std::pair<double, double> pageSize(const PdfFile& pdf, int page = 1) {
        const std::string info = pdf.info("-f " + std::to_string(page) + " -l " + std::to_string(page));
        // The number follows the five characters of "size:", as "595.276 x 841.89"; the "x" is
        // read into a text and dropped.
        const auto at = info.find("size:");
        std::istringstream in(info.substr(at + 5));
        double width = 0, height = 0;
        std::string times;
        in >> width >> times >> height;
        // PDF points are 1/72 inch and an inch is 25.4 mm: 595.276 points make 595.276 * 25.4 / 72
        // = 210 mm.
        return {width * 25.4 / 72, height * 25.4 / 72};
    }
    // Where the amount that starts with `digits` ends (its " Ar" included), in mm from the left.
    static double amountRight(const PdfFile& pdf, const std::string& digits) {
        const auto words = pdf.words();
        // The thousands are parted by a dot, so "30.000" is one word and "Ar" the next. The first
        // match wins, whether it is a line's amount or a total. Comparing i + 1 with the size,
        // rather than i with size - 1, keeps an empty list from wrapping round.
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == digits && words[i + 1].text == "Ar") return words[i + 1].right;
        // Records the failure and goes on: the fatal assertions of GoogleTest need a function that
        // returns void. The 0 then fails the caller's comparison too.
        ADD_FAILURE() << "no amount " << digits;
        return 0;
    }
    static int pageCount(const PdfFile& pdf) { return PupilDocuments::pageCount(pdf); }
    // The text with every run of blanks and line breaks made one blank.
    static std::string flat(const std::string& text) {
        // Leading blanks are dropped and a run at the end leaves one blank: "\fTOTAL \n 50.000
        // Ar\n" becomes "TOTAL 50.000 Ar ". The form feed is the page break of the extracted text.
        // Tests can so look for a phrase without knowing where its line was broken.
        std::string out;
        for (char c : text) {
            const bool blank = c == ' ' || c == '\n' || c == '\f';
            if (!blank) out += c;
            else if (!out.empty() && out.back() != ' ') out += ' ';
        }
        return out;
    }
};

TEST_F(ReceiptDocument, RefusesAMissingOrUnknownReceiptWithoutOpeningTheDialog) {
    // A stored receipt makes sure that the unknown keys are refused for not matching, not because
    // there are no payments at all.
    recordReceipt();
    const struct {
        Json args;
        const char* message;
    } cases[] = {
        {Json::object(), kChooseReceipt},
        {{{"batchId", ""}, {"format", "a4"}}, kChooseReceipt},
        {{{"batchId", "aucun-lot"}, {"format", "thermal80"}}, kReceiptNotFound},
        {{{"batchId", "LEGACY-999"}}, kReceiptNotFound},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that the count checked below belongs to this call alone.
        saveDialog.calls = 0;
        const shell::Outcome outcome = print(c.args);
        EXPECT_FALSE(outcome.ok) << c.args.dump();
        EXPECT_EQ(outcome.error, c.message) << c.args.dump();
        EXPECT_EQ(saveDialog.calls, 0) << c.args.dump();
    }
}

TEST_F(ReceiptDocument, TheA4SheetPrintsTheSchoolThePupilTheLinesOldestFirstAndTheTotalInWords) {
    setSchool({{"name", "École Les Palmiers"}, {"address", "Lot II A 12, Antananarivo"}, {"phone", "034 00 111 22"},
               {"email", "contact@palmiers.mg"}, {"nif", "4001234567"}, {"stat", "85411 11 2010 0 00123"}});
    const auto [key, number] = recordReceipt({{"method", "Mobile Money"}, {"mobileOperator", "MVola"},
                                              {"reference", "MV-889"}, {"notes", "Réglé par la mère"}});
    const auto pdf = printed(key, "a4");
    EXPECT_EQ(saveDialog.defaultName, "Recu_" + number + "_A4.pdf");
    EXPECT_EQ(pageCount(*pdf), 1);
    const auto [width, height] = pageSize(*pdf);
    EXPECT_NEAR(width, 210, 0.01);
    EXPECT_NEAR(height, 297, 0.01);

    const std::string text = flat(pdf->text());
    for (const std::string& expected :
         {std::string("École Les Palmiers"), std::string("Lot II A 12, Antananarivo"),
          std::string("034 00 111 22 · contact@palmiers.mg"), std::string("REÇU DE PAIEMENT"),
          "N° " + number + " · 03/10/2025", std::string("Rakoto Hery"), std::string("Matricule : M001"),
          std::string("Classe : 6e A"), std::string("Année : 2025–2026"), std::string("Désignation"),
          std::string("TOTAL PAYÉ 50.000 Ar"), std::string("Montant en lettres : cinquante mille Ariary"),
          std::string("Mode de paiement : Mobile Money · MVola · Référence : MV-889"),
          std::string("Note : Réglé par la mère"), std::string("Signature de l’établissement"),
          std::string("NIF : 4001234567 · STAT : 85411 11 2010 0 00123")}) {
        EXPECT_THAT(text, HasSubstr(expected));
    }
    // The lines in the order they were written, a monthly one with " - " and its month.
    const std::string table = flat(pdf->text("-layout"));
    const auto tuition = table.find("Écolage - octobre 2025 30.000 Ar");
    const auto enrolment = table.find("Droit d'inscription 20.000 Ar");
    // Both must be found before they are compared: npos is the largest value, so a missing
    // enrolment line would otherwise pass as coming after the tuition.
    ASSERT_NE(tuition, std::string::npos) << table;
    ASSERT_NE(enrolment, std::string::npos) << table;
    EXPECT_LT(tuition, enrolment);
    // The amounts stand right-aligned in their column; the kit's page numbers are not there.
    EXPECT_NEAR(amountRight(*pdf, "30.000"), 210 - 14 - 3, 0.5);
    EXPECT_THAT(text, Not(HasSubstr("Page 1")));
    // The band is dark green across the sheet; the identity box pale blue.
    const auto raster = pdf->render(1, 72);
    EXPECT_EQ(raster.colour(2, 2), (std::array<int, 3>{11, 61, 46}));
    EXPECT_EQ(raster.colour(205, 26), (std::array<int, 3>{11, 61, 46}));
    EXPECT_EQ(raster.colour(100, 77), (std::array<int, 3>{240, 249, 255}));
    EXPECT_THAT(pdf->fonts(), Not(HasSubstr("Times")));
}

TEST_F(ReceiptDocument, TheA5SheetIsSmallerAndAMissingSettingsRowPrintsTheDefaultName) {
    // Without the row, the sheet must fall back on a default name instead of failing.
    db->execute("DELETE FROM school_settings");
    const auto [key, number] = recordReceipt();
    const auto pdf = printed(key, "a5");
    EXPECT_EQ(saveDialog.defaultName, "Recu_" + number + "_A5.pdf");
    const auto [width, height] = pageSize(*pdf);
    EXPECT_NEAR(width, 148, 0.01);
    EXPECT_NEAR(height, 210, 0.01);
    const std::string text = flat(pdf->text());
    EXPECT_THAT(text, HasSubstr("Mon établissement"));
    EXPECT_THAT(text, HasSubstr("Mode de paiement : Espèces"));
    // The form has no reference or note and the school no tax number: an empty value takes its
    // label away with it, rather than leaving the label alone.
    EXPECT_THAT(text, Not(HasSubstr("Référence")));
    EXPECT_THAT(text, Not(HasSubstr("Note :")));
    EXPECT_THAT(text, Not(HasSubstr("NIF")));
    // The amounts end at 148 - 10 - 3 = 135 mm here, against 193 mm on the A4 sheet.
    EXPECT_NEAR(amountRight(*pdf, "30.000"), 148 - 10 - 3, 0.5);
}

TEST_F(ReceiptDocument, ALongSheetReceiptPutsItsTotalOnANewPageRatherThanOverTheFoot) {
    setSchool({{"nif", "4001234567"}});
    // Eight months of 30.000 Ar make the 240.000 Ar expected below, and enough lines to fill an A5
    // page.
    Json lines = Json::array();
    for (const char* month : {"2025-09", "2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03", "2026-04"})
        lines.push_back(line(fee(tuition), month, "30000"));
    const auto [key, number] = recordReceipt({{"lines", lines}});
    const auto pdf = printed(key, "a5");
    // Fatal when it fails, since the checks below read the second page.
    ASSERT_EQ(pageCount(*pdf), 2);
    EXPECT_THAT(flat(pdf->pageText(1)), HasSubstr("Écolage - avril 2026"));
    // The lines all fit on the first page, down to April; the total, the words, the signature and
    // the legal text move together to the second.
    EXPECT_THAT(flat(pdf->pageText(1)), Not(HasSubstr("TOTAL PAYÉ")));
    EXPECT_THAT(flat(pdf->pageText(1)), Not(HasSubstr("NIF")));
    const std::string last = flat(pdf->pageText(2));
    EXPECT_THAT(last, HasSubstr("TOTAL PAYÉ 240.000 Ar"));
    EXPECT_THAT(last, HasSubstr("deux cent quarante mille Ariary"));
    EXPECT_THAT(last, HasSubstr("NIF : 4001234567"));
    EXPECT_LT(pdf->word("Signature", 2).bottom, 210 - 15);

    // Fewer lines keep everything on the one sheet, above the foot rule.
    lines = Json::array();
    // These months follow those of the first receipt, so that the two receipts pay for no month
    // twice.
    for (const char* month : {"2026-05", "2026-06", "2026-07"}) lines.push_back(line(fee(tuition), month, "30000"));
    const auto shortOne = printed(recordReceipt({{"lines", lines}}).first, "a5");
    EXPECT_EQ(pageCount(*shortOne), 1);
    EXPECT_LT(shortOne->word("Signature", 1).bottom, 210 - 15);
}

TEST_F(ReceiptDocument, ATicketIsNarrowAndAsHighAsItsContent) {
    setSchool({{"name", "École Les Palmiers"}, {"address", "Antananarivo"}, {"phone", "034 00 111 22"}});
    const auto [single, singleNumber] = recordReceipt({{"lines", Json::array({line(fee(enrolmentFee), "", "20000")})},
                                                       {"method", "Mobile Money"}, {"mobileOperator", "MVola"},
                                                       {"reference", "MV-1"}});
    auto pdf = printed(single, "thermal80");
    EXPECT_EQ(saveDialog.defaultName, "Recu_" + singleNumber + "_Thermique_80mm.pdf");
    // Not const, unlike in the other tests: std::tie writes the later tickets' sizes into the same
    // two names.
    auto [width, height] = pageSize(*pdf);
    EXPECT_NEAR(width, 80, 0.01);
    // One line and one text line of words need 102 + 9 + 4 = 115 mm, which the minimum raises to
    // 120.
    EXPECT_NEAR(height, 120, 0.01);  // one line, no note, no legal text: the minimum
    const std::string text = flat(pdf->text());
    for (const std::string& expected :
         {std::string("École Les Palmiers"), std::string("Antananarivo · 034 00 111 22"),
          std::string("REÇU DE PAIEMENT"), "N° " + singleNumber, std::string("Date : 03/10/2025"),
          std::string("Élève : Rakoto Hery"), std::string("Matricule : M001"), std::string("Classe : 6e A"),
          std::string("Année : 2025–2026"), std::string("Droit d'inscription 20.000 Ar"),
          std::string("TOTAL 20.000 Ar"), std::string("Montant en lettres : vingt mille Ariary"),
          std::string("Mode : Mobile Money · MVola"), std::string("Réf. : MV-1"), std::string("Merci et à bientôt.")}) {
        EXPECT_THAT(text, HasSubstr(expected));
    }
    EXPECT_NEAR(amountRight(*pdf, "20.000"), 76, 0.5);

    // Three lines and a legal text of 60 characters: 102 + 27 + 4 + 8.
    const std::string digits = "1234567890123456789012345678901234567890123456789012345678";
    // The name, address and phone set above stay on the ticket and add nothing to its computed
    // height.
    setSchool({{"nif", digits.substr(0, 54)}});  // "NIF : " and 54 digits: 60 characters
    const auto [three, threeNumber] = recordReceipt(
        {{"lines", Json::array({line(fee(tuition), "2025-11", "30000"), line(fee(enrolmentFee), "", "20000"),
                                line(activity(football), "", "5000")})},
         {"paymentDate", "2025-11-04"}});
    pdf = printed(three, "thermal80");
    std::tie(width, height) = pageSize(*pdf);
    EXPECT_NEAR(height, 141, 0.01);
    // Only the beginning is looked for: the legal text takes two lines, and flat leaves a blank
    // where it was broken.
    EXPECT_THAT(flat(pdf->text()), HasSubstr("NIF : 1234567890"));
    EXPECT_THAT(flat(pdf->text()), HasSubstr("Mode : Espèces"));
    EXPECT_LT(pdf->word("Merci", 1).bottom, 141);

    // On 58 mm paper a legal line of 64 characters takes three lines of 30 (two of 45 on 80 mm).
    setSchool({{"nif", digits}});
    // The same key prints on other paper: the format is chosen at each printing and is no part of
    // the recorded receipt.
    pdf = printed(three, "thermal58");
    EXPECT_EQ(saveDialog.defaultName, "Recu_" + threeNumber + "_Thermique_58mm.pdf");
    std::tie(width, height) = pageSize(*pdf);
    EXPECT_NEAR(width, 58, 0.01);
    EXPECT_NEAR(height, 102 + 27 + 4 + 12, 0.01);
    EXPECT_THAT(flat(pdf->text()), HasSubstr("cinquante-cinq mille Ariary"));
    EXPECT_EQ(countOf(flat(pdf->text()), "Merci et à bientôt."), 1);
}

TEST_F(ReceiptDocument, TicketHeightCountsTheNoteTheWordsAndTheLegalLineInCharacters) {
    const std::string words42(42, 'a'), words43(43, 'a'), legal60(60, 'n');
    // Each height is 102, 9 for each receipt line and 4 for each text line of the note, words and
    // legal text. On 80 mm, 42 characters of words fit one text line and 43 take two: 102 + 27 + 4
    // + 8 = 141 becomes 145. On 58 mm those 42 already take two. The last case has two text lines
    // of each: 102 + 36 + 8 + 8 + 8 = 162.
    const struct {
        ReceiptFormat format;
        std::size_t lines;
        std::string note, words, legal;
        double height;
    } cases[] = {
        {ReceiptFormat::Thermal80, 1, "", "vingt mille Ariary", "", 120},
        {ReceiptFormat::Thermal80, 3, "", words42, legal60, 141},
        {ReceiptFormat::Thermal80, 3, "", words43, legal60, 145},
        {ReceiptFormat::Thermal58, 3, "", words42, legal60, 145},
        {ReceiptFormat::Thermal80, 4, "Réglé", words42, legal60, 154},        // é counts once
        {ReceiptFormat::Thermal58, 4, std::string(29, 'x'), words42, legal60, 162},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(thermalTicketHeight(c.format, c.lines, c.note, c.words, c.legal), c.height)
            << c.lines << " " << c.note << " " << c.words.size();
}

TEST_F(ReceiptDocument, AnOldReceiptPrintsItsStoredNumberAndItsLegacyLabels) {
    const std::int64_t canteen =
        insert("INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'Cantine')", Json::array({closedYear}));
    // Inserted directly to get an empty batch, which a receipt recorded through the command does
    // not have; its key is then "LEGACY-" and the line's id.
    const std::int64_t old = insert(
        "INSERT INTO payments (academic_year_id,enrollment_id,category_id,batch_id,receipt_number,payment_date,amount,"
        "method,mobile_operator,notes) VALUES ($1,$2,$3,'','REC-ANCIEN-1','2025-02-01',12000,'Mobile Money','','Avance')",
        Json::array({closedYear, oldHery, canteen}));
    // The id is known only after the insert, so the number that holds it is set in a second step.
    db->execute("UPDATE payments SET receipt_number='REC-ANCIEN-'||id WHERE id=$1", Json::array({old}));
    const std::string number = "REC-ANCIEN-" + std::to_string(old);

    const auto sheet = printed("LEGACY-" + std::to_string(old), "a4");  // a closed year's receipt still prints
    EXPECT_EQ(saveDialog.defaultName, "Recu_" + number + "_A4.pdf");
    const std::string text = flat(sheet->text());
    EXPECT_THAT(text, HasSubstr("N° " + number + " · 01/02/2025"));
    EXPECT_THAT(text, HasSubstr("Classe : CM2"));
    EXPECT_THAT(text, HasSubstr("Année : 2024–2025"));
    EXPECT_THAT(text, HasSubstr("Cantine"));
    EXPECT_THAT(text, HasSubstr("Mode de paiement : Mobile Money"));
    EXPECT_THAT(text, Not(HasSubstr("Mobile Money ·")));  // no operator stored
    EXPECT_THAT(text, HasSubstr("Note : Avance"));

    // A line with neither fee, category nor activity is a "Paiement"; the ticket shows the note.
    db->execute("UPDATE payments SET category_id=NULL WHERE id=$1", Json::array({old}));
    // The key comes from the line's id, so it still finds the line after its category is removed.
    const std::string ticket = flat(printed("LEGACY-" + std::to_string(old), "thermal58")->text());
    EXPECT_THAT(ticket, HasSubstr("Paiement 12.000 Ar"));
    EXPECT_THAT(ticket, HasSubstr("Mode : Mobile Money"));
    EXPECT_THAT(ticket, HasSubstr("Note : Avance"));
}

TEST_F(ReceiptDocument, TheFileNameMakesTheNumberSafeWhileThePrintKeepsIt) {
    const auto [key, number] = recordReceipt();
    db->execute("UPDATE payments SET receipt_number='REC 2025/10 #1' WHERE batch_id=$1", Json::array({key}));
    const auto pdf = printed(key, "thermal80");
    // A run of unsafe characters becomes one underscore: the blank and the "#" before the last 1
    // give "10_1", not "10__1".
    EXPECT_EQ(saveDialog.defaultName, "Recu_REC_2025_10_1_Thermique_80mm.pdf");
    EXPECT_THAT(flat(pdf->text()), HasSubstr("N° REC 2025/10 #1"));
    // An empty number is replaced by "document", so the name keeps its three parts.
    EXPECT_EQ(receiptFileName("", ReceiptFormat::A5), "Recu_document_A5.pdf");
    EXPECT_EQ(receiptFormatOf("inconnu"), ReceiptFormat::A4);
}

TEST_F(ReceiptDocument, ALogoIsDrawnOnEachFormatAndADamagedOneIsLeftOut) {
    setSchool({{"logo_data", pdf::testing::kBluePng}});
    const std::string key = recordReceipt().first;
    for (const char* format : {"a4", "a5", "thermal80", "thermal58"}) {
        const auto pdf = printed(key, format);
        // The image listing starts with two heading rows, so three rows mean one image. The cast
        // comes before the subtraction because an unsigned size would wrap below zero.
        EXPECT_EQ(static_cast<int>(pdf::testing::rowsOf(pdf->images()).size()) - 2, 1) << format;
    }
    setSchool({{"logo_data", pdf::testing::kDamagedPng}});
    const auto pdf = printed(key, "thermal80");
    // A damaged logo costs the receipt its image, not the printing: the ticket is still saved with
    // its text.
    EXPECT_EQ(static_cast<int>(pdf::testing::rowsOf(pdf->images()).size()) - 2, 0);
    EXPECT_THAT(flat(pdf->text()), HasSubstr("REÇU DE PAIEMENT"));
}

TEST_F(ReceiptDocument, ACancelledDialogWritesNothingAndAnswersFalse) {
    const std::string key = recordReceipt().first;
    // An empty answer stands for a dialog that the user cancelled.
    saveDialog.answer.reset();
    const shell::Outcome outcome = print({{"batchId", key}, {"format", "a5"}});
    // Cancelling is a success whose value is false, not an error; the one dialog call shows that
    // the receipt was found and the path asked for.
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "recu.pdf"));
}

TEST(ReceiptTexts, DatesAndMethodsPrintAsTheReceiptShowsThem) {
    EXPECT_EQ(numericDate("2026-03-01"), "01/03/2026");
    EXPECT_EQ(numericDate(""), "-");
    EXPECT_EQ(numericDate("hier"), "hier");
    EXPECT_EQ(paymentMethodText("Mobile Money", "MVola"), "Mobile Money · MVola");
    EXPECT_EQ(paymentMethodText("Mobile Money", ""), "Mobile Money");
    // An operator stored beside another method is left out: it prints for Mobile Money alone.
    EXPECT_EQ(paymentMethodText("Virement", "MVola"), "Virement");
}

}  // namespace
}  // namespace tavelune::school::testing
