/*
 * Issues certificates to a PDF on disk and checks what a reader of that file would see: metadata,
 * text, word positions in millimetres and the colours of rendered pages. The shared fixture holds
 * the school's data and a scripted save dialog; a test adjusts the settings or adds a template,
 * builds the arguments with issue, then prints them or expects a refusal. The expected positions
 * repeat the layout's own distances, so moving a block on the page means changing the numbers here
 * as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "school/screens/certificates/certificate_document.hpp"
#include "school/screens/certificates/certificates_test_school.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;
using pdf::testing::PdfFile;
using CertificatePdf = testing::CertificateSchool;

// The bottoms of every word with that text on the page, top to bottom.
std::vector<double> baselinesOf(const PdfFile& file, const std::string& word, int page) {
    // Only whole words count: a name followed by a comma in the same word is not a match. The
    // result is empty when the word is not on that page, so callers check before taking an
    // element.
    std::vector<double> found;
    for (const auto& w : file.words())
        if (w.page == page && w.text == word) found.push_back(w.bottom);
    return found;
}

// The limit is strict on purpose of the pale fills: the identity box colour 240, 249, 255 does not
// count as white, because its red is not above 240.
bool isWhite(const std::array<int, 3>& colour) { return colour[0] > 240 && colour[1] > 240 && colour[2] > 240; }

TEST_F(CertificatePdf, PrintsTheSeededCertificateWithTheSchoolHeaderAndSignature) {
    // The insert helper simply runs the statement it is given, here an update of the single
    // settings row. The values set here come back in the header, the body, the signature and the
    // footer below.
    insert("UPDATE school_settings SET name='École Les Flamboyants', slogan='Apprendre pour grandir', "
           "address='Antsirabe', phone='034 00 000 01', email='contact@flamboyants.mg', director_name='Mme Rasoa', "
           "nif='NIF-42', stat='STAT-7' WHERE id=1");
    const auto file = printed(issue());
    // The suggested name joins the template name, the pupil and the year. Spaces and the dash of
    // 2025–2026 become underscores while accented letters stay.
    EXPECT_EQ(saveDialog.defaultName, "Certificat_Certificat_de_scolarité_Rakoto_Aina_2025_2026.pdf");

    const std::string info = file->info();
    EXPECT_THAT(info, HasSubstr("Title:           CERTIFICAT DE SCOLARITÉ - Rakoto Aina\n"));
    EXPECT_THAT(info, HasSubstr("Subject:         Certificat scolaire\n"));
    EXPECT_THAT(info, HasSubstr("Author:          École Les Flamboyants\n"));
    EXPECT_THAT(info, HasSubstr("Creator:         Tavelune\n"));
    EXPECT_THAT(info, ContainsRegex("Pages: +1\n"));
    EXPECT_THAT(info, HasSubstr("Page size:       595.28 x 841.89 pts (A4)"));
    const std::string fonts = file->fonts();
    EXPECT_THAT(fonts, HasSubstr("Helvetica-Oblique"));  // the slogan
    EXPECT_THAT(fonts, Not(HasSubstr(" yes ")));

    const std::string text = file->text();
    // The automatic number is built from the year's digits, the registration number and the issue
    // date: 2025–2026 gives 20252026, MAT 2025/014 gives MAT_2025_014 and 30 June 2026 gives
    // 20260630.
    for (const char* expected :
         {"École Les Flamboyants", "Apprendre pour grandir", "Antsirabe\n034 00 000 01 · contact@flamboyants.mg",
          "CERTIFICAT DE SCOLARITÉ", "N° CERT-20252026-MAT_2025_014-20260630", "Rakoto Aina",
          "Matricule : MAT 2025/014 · Classe : 6e A · Salle : Salle 3 · Année : 2025–2026",
          "Je soussigné(e), Mme Rasoa, Directeur/Directrice de École Les Flamboyants, certifie que",
          "Rakoto Aina, matricule MAT 2025/014, né(e) le 1 mars 2014 à Antsirabe",
          "en classe de 6e A au titre de l'année scolaire 2025–2026.",
          "Le présent certificat est délivré", "Fait à Antsirabe, le 30 juin 2026", "Le Directeur / La Directrice",
          "Mme Rasoa", "NIF : NIF-42 · STAT : STAT-7"}) {
        EXPECT_THAT(text, HasSubstr(expected)) << expected;
    }
    EXPECT_THAT(text, Not(HasSubstr("{{")));
    EXPECT_THAT(text, Not(HasSubstr("Page 1")));

    // Places: the title at y 61, the first body line at 117, the second paragraph 6.2 × lines + 5 below,
    // the closing at 232 ending at x 178, the signature centred on x 155, 14 and 34 mm lower.
    const auto title = file->word("SCOLARITÉ", 1);
    EXPECT_NEAR(title.bottom, 61, 1.5);
    const auto first = file->word("Je", 1);
    EXPECT_NEAR(first.left, 26, 0.3);
    EXPECT_NEAR(first.bottom, 117, 1.2);
    const auto second = file->word("présent", 1);
    // The number of wrapped lines is derived from the measured gap instead of being fixed, so the
    // check holds for other wordings. Two lines give 6.2 × 2 + 5 = 17.4 mm; a gap that is not a
    // whole number of lines plus 5 misses by up to 3.1 mm, beyond the tolerance of 1.2.
    const int firstLines = static_cast<int>(std::lround((second.bottom - first.bottom - 5) / 6.2));
    EXPECT_NEAR(second.bottom - first.bottom, 6.2 * firstLines + 5, 1.2);
    const auto place = file->word("Fait", 1);
    EXPECT_NEAR(place.bottom, 232, 1.2);
    // The year is the last word of the closing line, so its right edge is where that line ends.
    const auto date = file->word("2026", 1);
    EXPECT_NEAR(date.right, 178, 0.3);
    const auto signature = file->word("Directeur", 1);
    EXPECT_NEAR(signature.bottom, 246, 1.2);
    // The last entry is the lowest on the page, which is the signature even if the body names the
    // director too. The assertion comes first because back() on an empty vector is undefined.
    const auto director = baselinesOf(*file, "Rasoa", 1);
    ASSERT_FALSE(director.empty());
    EXPECT_NEAR(director.back(), 266, 1.2);
    EXPECT_NEAR(file->word("NIF", 1).bottom, 280, 1.2);

    // The frame and the identity box.
    const auto page = file->render(1, 150);
    // Both frame lines are sampled on the left side, the outer one at x 9 and the inner one at x
    // 12. The inner one is expected on the first page only.
    EXPECT_FALSE(isWhite(page.colour(9, 150)));
    EXPECT_FALSE(isWhite(page.colour(12, 150)));
    EXPECT_EQ(page.colour(100, 80), (std::array<int, 3>{240, 249, 255}));
}

TEST_F(CertificatePdf, PrintsTheStoredTitleAndGivenNumberWithDefaultsForMissingSchoolData) {
    // An empty school name has two different fallbacks: the header prints Mon établissement, while
    // the PDF author becomes Tavelune.
    insert("UPDATE school_settings SET name='' WHERE id=1");
    // The title is put in capitals, accents included, but its placeholder is left unfilled; only
    // the body is filled. There an empty room prints as a dash and an empty town as nothing, hence
    // the space before the full stop.
    const std::int64_t attestation = addTemplate("Attestation d'été", "attestation {{ANNEE_SCOLAIRE}} d'été",
                                                 "Première ligne {{SALLE}}\nDeuxième ligne\n\n\nTroisième ligne {{VILLE}}.");
    const auto file = printed(issue({{"templateId", attestation}, {"enrollmentId", bema}, {"certificateNumber", "N-7"}}));
    EXPECT_EQ(saveDialog.defaultName, "Certificat_Attestation_d_été_Andria_Bema_2025_2026.pdf");
    EXPECT_THAT(file->info(), HasSubstr("Author:          Tavelune\n"));

    const std::string text = file->text("-layout");  // without -layout, a line ending in "-" is joined to the next
    for (const char* expected : {"Mon établissement", "ATTESTATION {{ANNEE_SCOLAIRE}} D'ÉTÉ", "N° N-7",
                                 "Matricule : E-02 · Classe : 5e B · Année : 2025–2026", "Première ligne -",
                                 "Troisième ligne .", "Fait à ........................, le 30 juin 2026"}) {
        EXPECT_THAT(text, HasSubstr(expected)) << expected;
    }
    // The identity box drops the room entry when the class has none, unlike the body, which prints
    // a dash for it.
    EXPECT_THAT(text, Not(HasSubstr("Salle :")));
    EXPECT_THAT(text, Not(HasSubstr("NIF")));
    // One paragraph per line, 6.2 + 5 mm apart.
    const double one = file->word("Première", 1).bottom, two = file->word("Deuxième", 1).bottom,
                 three = file->word("Troisième", 1).bottom;
    // The two empty lines before the third paragraph add no height: both gaps are one line of 6.2
    // plus 5.
    EXPECT_NEAR(two - one, 11.2, 0.3);
    EXPECT_NEAR(three - two, 11.2, 0.3);
}

TEST_F(CertificatePdf, AnEmptyIssueDatePrintsADashAndEndsTheNumberWithADash) {
    const std::int64_t dated = addTemplate("Daté", "DATÉ", "Délivré le {{DATE_DELIVRANCE}} sous le n° {{NUMERO_CERTIFICAT}}.");
    const auto file = printed(issue({{"templateId", dated}, {"issueDate", ""}}));
    const std::string text = file->text();
    // The dash before the full stop belongs to the number, whose date part is empty after the last
    // separator.
    EXPECT_THAT(text, HasSubstr("Délivré le - sous le n° CERT-20252026-MAT_2025_014-."));
    EXPECT_THAT(text, HasSubstr("N° CERT-20252026-MAT_2025_014-\n"));
    EXPECT_THAT(text, HasSubstr(", le -"));
}

TEST_F(CertificatePdf, ALongBodyGoesOnToPagesFramedByTheOuterRectangleOnly) {
    insert("UPDATE school_settings SET director_name='Mme Rasoa', nif='NIF-42' WHERE id=1");
    std::string body;
    // At two lines each, fourteen paragraphs take about 14 × 17.4 = 243.6 mm, more than what is
    // left below y 117 on a 297 mm page.
    for (int i = 1; i <= 14; ++i)
        body += "Paragraphe " + std::to_string(i) + " : " + std::string("texte assez long pour tenir deux lignes ") +
                "dans la largeur du corps du certificat, avec encore quelques mots.\n\n";
    const std::int64_t longOne = addTemplate("Long", "LONG", body);
    const auto file = printed(issue({{"templateId", longOne}}));
    EXPECT_THAT(file->info(), ContainsRegex("Pages: +2\n"));
    const std::string firstPage = file->pageText(1), secondPage = file->pageText(2);
    EXPECT_THAT(firstPage, HasSubstr("Paragraphe 1 :"));
    EXPECT_THAT(firstPage, Not(HasSubstr("Fait à")));
    EXPECT_THAT(firstPage, Not(HasSubstr("NIF")));
    EXPECT_THAT(secondPage, HasSubstr("Paragraphe 14 :"));
    EXPECT_THAT(secondPage, HasSubstr("Fait à"));
    EXPECT_THAT(secondPage, HasSubstr("Mme Rasoa"));
    EXPECT_THAT(secondPage, HasSubstr("NIF : NIF-42"));
    EXPECT_EQ(countOf(file->text(), "Le Directeur / La Directrice"), 1);

    // Every paragraph stays whole on its page; page 2 starts at y 25.
    const auto words = file->words();
    // The word Paragraphe marks the first line of a paragraph, so this keeps those lines above y
    // 229, clear of the closing line's place at 232.
    for (const auto& w : words) {
        if (w.page == 1 && w.text == "Paragraphe") {
            EXPECT_LT(w.bottom, 222 + 7);
        }
    }
    // Starts beyond the height of any A4 page, so a second page without paragraphs fails the check
    // below instead of passing it.
    double topOfSecond = 1000;
    for (const auto& w : words)
        if (w.page == 2 && w.text == "Paragraphe") topOfSecond = std::min(topOfSecond, w.bottom);
    EXPECT_NEAR(topOfSecond, 25, 1.2);

    const auto page = file->render(2, 150);
    EXPECT_FALSE(isWhite(page.colour(9, 150)));
    EXPECT_TRUE(isWhite(page.colour(12, 150)));
}

TEST_F(CertificatePdf, RefusesAnIncompleteOrForeignSelectionAndWritesNothingWhenCancelled) {
    EXPECT_EQ(printRefusal(issue({{"yearId", nullptr}})), kChooseTemplateAndPupil);
    EXPECT_EQ(printRefusal(issue({{"enrollmentId", nullptr}})), kChooseTemplateAndPupil);
    EXPECT_EQ(printRefusal(issue({{"templateId", nullptr}})), kChooseTemplateAndPupil);
    EXPECT_EQ(printRefusal(issue({{"templateId", 999}})), kTemplateNotFound);
    EXPECT_EQ(printRefusal(issue({{"enrollmentId", oldPupil}})), kCertificatePupilNotInYear);
    // The selection is checked before the dialog opens, so a refused request does not ask the user
    // for a path.
    EXPECT_EQ(saveDialog.calls, 0);

    // With no answer the dialog counts as cancelled. That is a successful call returning false,
    // not an error, and it leaves no file behind.
    saveDialog.answer.reset();
    const shell::Outcome cancelled = print(issue());
    EXPECT_TRUE(cancelled.ok) << cancelled.error;
    EXPECT_EQ(cancelled.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "certificat.pdf"));

    // A closed year still issues: nothing is written to the database.
    school.closeYear(year);
    printed(issue());
}

}  // namespace
}  // namespace tavelune::school
