#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "school/screens/certificates/docx_test_support.hpp"
#include "school/screens/certificates/docx_text.hpp"
#include "school/screens/certificates/template_file.hpp"
#include "storage/errors.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::school {
namespace {

using testing::docx;
using testing::paragraph;
using testing::zipArchive;

std::string refusalOf(const std::vector<std::uint8_t>& bytes, const DocxLimits& limits = {}) {
    try {
        extractDocxText(bytes, limits);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read)";
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

struct DocxText : ::testing::Test {
    tavelune::testing::TempDir dir;
};

TEST_F(DocxText, ReadsParagraphsRunsTabsBreaksAndEntities) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"three paragraphs, three lines", paragraph("Un") + paragraph("Deux") + paragraph("Trois"), "Un\nDeux\nTrois"},
        {"two empty paragraphs give one empty line",
         paragraph("Avant") + "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p><w:p></w:p>" + paragraph("Après"),
         "Avant\n\nAprès"},
        {"a placeholder split over runs and proofing marks",
         "<w:p><w:r><w:t>Élève : {{NOM_</w:t></w:r><w:proofErr w:type=\"spellStart\"/><w:r><w:rPr><w:b/></w:rPr>"
         "<w:t>ELEVE}}</w:t></w:r><w:r><w:t xml:space=\"preserve\"> (</w:t></w:r><w:r><w:t>{{MATRICULE}})</w:t></w:r></w:p>",
         "Élève : {{NOM_ELEVE}} ({{MATRICULE}})"},
        {"empty tabs become TABs, tab stops vanish",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>Nom</w:t><w:tab/>"
         "<w:t>Classe</w:t><w:tab /><w:t>Salle</w:t></w:r></w:p>",
         "Nom\tClasse\tSalle"},
        {"line breaks, with or without attributes",
         "<w:p><w:r><w:t>Ligne 1</w:t><w:br/><w:t>Ligne 2</w:t><w:br w:type=\"page\"/><w:t>Ligne 3</w:t></w:r></w:p>",
         "Ligne 1\nLigne 2\nLigne 3"},
        {"entities decoded once, left to right",
         paragraph("Sciences &amp; lettres &lt;b&gt; &quot;cité&quot; l&apos;école l&#39;élève") +
             paragraph("&amp;lt; reste &amp;lt; ; &#233; et &nbsp; aussi"),
         "Sciences & lettres <b> \"cité\" l'école l'élève\n&lt; reste &lt; ; &#233; et &nbsp; aussi"},
        {"blanks before a line end go, more than one empty line shrinks to one",
         paragraph("Fin   ") + "<w:p><w:r><w:tab/></w:r></w:p><w:p/><w:p></w:p><w:p></w:p>" + paragraph("Suite\r\n"),
         "Fin\n\nSuite"},
        {"only blanks around the text", "<w:p></w:p>" + paragraph("  Centre  ") + "<w:p></w:p>", "Centre"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extractDocxText(docx(dir.path(), c.body)), c.text) << c.what;
        EXPECT_EQ(extractDocxText(docx(dir.path(), c.body, false)), c.text) << c.what << " (stored)";
    }
}

TEST_F(DocxText, DecodesEntitiesWithoutReadingADecodedCharacterAgain) {
    EXPECT_EQ(decodeXmlEntities("&amp;lt;"), "&lt;");
    EXPECT_EQ(decodeXmlEntities("&amp;amp;"), "&amp;");
    EXPECT_EQ(decodeXmlEntities("a&lt;&gt;b&quot;&apos;&#39;"), "a<>b\"''");
    EXPECT_EQ(decodeXmlEntities("&#x27; &eacute; & &amp"), "&#x27; &eacute; & &amp");
    EXPECT_EQ(decodeXmlEntities(""), "");
}

TEST_F(DocxText, InvalidUtf8InTheDocumentReadsAsReplacementCharacters) {
    EXPECT_EQ(docxXmlToText("<w:p><w:t>caf\xE9</w:t></w:p>"), "caf\xEF\xBF\xBD");
}

TEST_F(DocxText, RefusesArchivesItCannotReadInFrench) {
    const std::vector<std::uint8_t> good = docx(dir.path(), paragraph("Bonjour"), false);

    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> crc = good;  // a stored letter changed: the checksum no longer fits
    const std::string marker = "Bonjour";
    auto at = std::search(crc.begin(), crc.end(), marker.begin(), marker.end());
    ASSERT_NE(at, crc.end());
    *at = 'b';

    EXPECT_EQ(refusalOf(bytesOf("PK ceci n’est pas une archive")), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    EXPECT_EQ(refusalOf({}), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    EXPECT_EQ(refusalOf(cut), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    EXPECT_EQ(refusalOf(crc), "Fichier DOCX illisible : le contrôle d’intégrité de l’archive a échoué.");
    if (zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
        EXPECT_EQ(refusalOf(zipArchive(dir.path(), {{"word/document.xml", testing::documentXml(paragraph("x")), true,
                                                     ZIP_CM_BZIP2}})),
                  "Fichier DOCX illisible : la méthode de compression n’est pas prise en charge.");
    }
    EXPECT_EQ(refusalOf(zipArchive(dir.path(), {{"word/styles.xml", "<w:styles/>"}, {"Word/Document.xml", "<x/>"}})),
              kDocxWithoutDocument);
}

TEST_F(DocxText, RefusesArchivesBeyondTheLimits) {
    const std::vector<std::uint8_t> file = docx(dir.path(), paragraph(std::string(5000, 'a')));
    EXPECT_EQ(refusalOf(file, {.maxEntries = 2}), kDocxTooManyEntries);
    EXPECT_EQ(refusalOf(file, {.maxEntries = 3, .maxDocumentBytes = 4096}), kDocxDocumentTooLarge);
    EXPECT_EQ(extractDocxText(file, {.maxEntries = 3, .maxDocumentBytes = 8192}), std::string(5000, 'a'));
}

TEST_F(DocxText, ReadsTemplateFilesByTheirExtension) {
    const std::vector<std::uint8_t> word = docx(dir.path(), paragraph("Du Word"));
    EXPECT_EQ(readTemplateFile("Attestation.finale.DOCX", word), "Du Word");
    EXPECT_EQ(readTemplateFile("modele.txt", bytesOf("\xEF\xBB\xBF\r\n  Ligne 1\r\nLigne 2 \n\n")), "Ligne 1\r\nLigne 2");
    EXPECT_EQ(readTemplateFile("modele.Md", bytesOf("# Titre\n\n**{{NOM_ELEVE}}**\n")), "# Titre\n\n**{{NOM_ELEVE}}**");
    EXPECT_EQ(readTemplateFile("vide.txt", {}), "");
    EXPECT_EQ(readTemplateFile("TXT", bytesOf("sans point")), "sans point");  // a name without "." is its extension
    EXPECT_EQ(readTemplateFile("latin1.txt", bytesOf("\xE9t\xE9")), "\xEF\xBF\xBDt\xEF\xBF\xBD");

    for (const char* refused : {"ancien.doc", "sans_extension", "modele.docx.pdf", "point."}) {
        try {
            readTemplateFile(refused, word);
            ADD_FAILURE() << refused << " was read";
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), kUnsupportedTemplateFormat) << refused;
        }
    }
    try {
        readTemplateFile("", word);
        ADD_FAILURE() << "no file was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kNoTemplateFile);
    }
    try {
        readTemplateFile("grand.txt", std::vector<std::uint8_t>(kMaxTemplateFileBytes + 1, 'a'));
        ADD_FAILURE() << "a file beyond the size limit was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kTemplateFileTooLarge);
    }
}

TEST_F(DocxText, DecodesTheUploadedBase64BeforeReading) {
    EXPECT_EQ(readUploadedTemplate("a.txt", "ICBCb25qb3VyIMOgIHRvdXMgIA=="), "Bonjour à tous");
    EXPECT_EQ(readUploadedTemplate("a.txt", ""), "");
    try {
        readUploadedTemplate("a.txt", "pas du base64 !");
        ADD_FAILURE() << "bad base64 was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kTemplateFileUnreadable);
    }
    try {  // the format is refused before the content is looked at
        readUploadedTemplate("a.odt", "pas du base64 !");
        ADD_FAILURE() << "an odt file was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kUnsupportedTemplateFormat);
    }
}

}  // namespace
}  // namespace tavelune::school
