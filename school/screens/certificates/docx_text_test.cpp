/*
 * Feeds small DOCX archives and raw text bytes to the template readers and compares the exact
 * text, or the exact French refusal, that comes back. The helpers write each archive into the
 * fixture's temporary folder and return its bytes, so the readers see only memory. Extraction
 * tests call extractDocxText or one of its text steps; the later tests enter through
 * readTemplateFile and readUploadedTemplate, where the file name decides how the bytes are read.
 * Refusals arrive as AppError, and the message is compared because it tells which check stopped
 * the file.
 */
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

// Turns the thrown message into a return value so a refusal fits in one EXPECT_EQ. The extracted
// text is dropped, and a file that is read gives "(read)", which matches none of the expected
// messages. An exception of another type passes through and fails the test.
std::string refusalOf(const std::vector<std::uint8_t>& bytes, const DocxLimits& limits = {}) {
    try {
        extractDocxText(bytes, limits);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read)";
}

// Copies by length, not up to a zero, so embedded zero bytes survive; a char such as '\xE9'
// arrives as the byte 0xE9 even where char is signed.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// GoogleTest builds a new fixture for each test, so each has its own folder; within a test, the
// counter in zipArchive keeps the file names apart.
struct DocxText : ::testing::Test {
    tavelune::testing::TempDir dir;
};

TEST_F(DocxText, ReadsParagraphsRunsTabsBreaksAndEntities) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    // The cases depend on the order of the steps. Two empty paragraphs after "Avant" make three
    // line feeds in a row, and tidyLines drops the third. A tab stop has attributes, so it stays a
    // tag and goes with the other tags, while "<w:tab />" has already become a TAB. Entities are
    // decoded after the tags are removed, so "&lt;b&gt;" survives as "<b>". "<w:p/>" adds no line,
    // since only "</w:p>" becomes a line feed.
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
        // The same body with uncompressed entries: the text must not depend on which of the two
        // accepted methods the archive uses.
        EXPECT_EQ(extractDocxText(docx(dir.path(), c.body, false)), c.text) << c.what << " (stored)";
    }
}

// What Word keeps in the file but does not show: tracked deletions and moves, field codes, the
// second copy of a text box. And the marks it shows as characters: hyphens and tabs.
TEST_F(DocxText, ReadsTheTextAsWordShowsIt) {
    // The reader drops this attribute with its tag and keeps the blanks either way; only those
    // before a line end or around the whole text are trimmed.
    const std::string run = "<w:r><w:t xml:space=\"preserve\">";
    const std::string endRun = "</w:t></w:r>";
    // Both arguments are inserted as raw markup, so one field can be built inside another. The
    // result must therefore bring its own runs, and an empty one gives a field that prints
    // nothing.
    const auto field = [](const std::string& instruction, const std::string& result) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + instruction +
               "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result +
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    };
    // This goes into both the choice and the fallback, so reading both branches would print the
    // placeholder twice. Its paragraph ends inside the outer one, giving two line feeds after the
    // text: that is the empty line before "Après" in the expected result.
    const std::string box = "<w:txbxContent><w:p><w:r><w:t>Cadre : {{CLASSE}}</w:t></w:r></w:p></w:txbxContent>";
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    // A self-closing "w:del" in paragraph properties marks the paragraph's end as deleted, so its
    // "</w:p>" gives no line feed; one with content is skipped up to its matching end. In the
    // nested field, the inner "w:instrText" raises the depth from 1 to 2, so the skip runs to the
    // outer closing tag and the inner result "F" is never printed. The optional hyphen is tested
    // both as a tag and as the character U+00AD, which are dropped in different steps.
    const std::vector<Case> cases = {
        {"a tracked deletion is left out, the insertion kept",
         "<w:p>" + run + "Né le " + endRun +
             "<w:del w:id=\"1\" w:author=\"Secrétariat\" w:date=\"2026-05-02T10:00:00Z\"><w:r><w:delText>12 mars 2014"
             "</w:delText></w:r></w:del><w:ins w:id=\"2\" w:author=\"Secrétariat\"><w:r><w:t>{{DATE_NAISSANCE}}</w:t>"
             "</w:r></w:ins></w:p>",
         "Né le {{DATE_NAISSANCE}}"},
        {"moved text is read where it went",
         "<w:p><w:moveFromRangeStart w:id=\"5\" w:name=\"move1\"/><w:moveFrom w:id=\"6\"><w:r><w:t>en classe de </w:t>"
         "</w:r></w:moveFrom><w:moveFromRangeEnd w:id=\"5\"/>" + run + "inscrit(e) " + endRun +
             "<w:moveTo w:id=\"7\"><w:r><w:t>en classe de </w:t></w:r></w:moveTo>" + run + "{{CLASSE}}" + endRun + "</w:p>",
         "inscrit(e) en classe de {{CLASSE}}"},
        {"a deleted paragraph mark joins the paragraph to the next",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"3\" w:author=\"A\" w:date=\"2026-05-02T10:00:00Z\"/></w:rPr></w:pPr>" + run +
             "Je certifie que" + endRun + "</w:p><w:p>" + run + " {{NOM_ELEVE}}" + endRun + "</w:p>" + paragraph("Fin"),
         "Je certifie que {{NOM_ELEVE}}\nFin"},
        {"a field gives its result, not its code",
         "<w:p>" + run + "Fait le " + endRun + field(" DATE \\@ \"d MMMM yyyy\" ", "<w:r><w:t>6 janvier 2027</w:t></w:r>") +
             "</w:p>",
         "Fait le 6 janvier 2027"},
        {"a field inside a field's code, and a field without a result",
         "<w:p>" +
             field(" IF " + field(" MERGEFIELD Sexe ", "<w:r><w:t>F</w:t></w:r>") + " = \"F\" \"née\" \"né\" ",
                   "<w:r><w:t>née</w:t></w:r>") +
             run + " le" + endRun + field(" PAGE ", "") + "</w:p>",
         "née le"},
        {"a simple field keeps its result", "<w:p><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>2</w:t></w:r></w:fldSimple></w:p>",
         "2"},
        {"a text box once, from its first choice",
         paragraph("Avant") + "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
         "<a:graphic><a:graphicData><wps:wsp><wps:txbx>" + box + "</wps:txbx></wps:wsp></a:graphicData></a:graphic>"
         "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>" + box +
             "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>" + paragraph("Après"),
         "Avant\nCadre : {{CLASSE}}\n\nAprès"},
        {"the fallback when there is no choice",
         "<w:p><w:r><mc:AlternateContent><mc:Fallback><w:t>Seul</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>", "Seul"},
        {"non-breaking hyphens print as hyphens, optional ones vanish",
         "<w:p><w:r><w:t>Jean</w:t><w:noBreakHyphen/><w:t>Pierre, certi</w:t><w:softHyphen/><w:t>ficat, attes\xC2\xADtation</w:t>"
         "</w:r></w:p>",
         "Jean-Pierre, certificat, attestation"},
        {"tabs stay, inserted or not", "<w:p>" + run + "Nom" + endRun + "<w:ins w:id=\"9\"><w:r><w:tab/><w:t>Classe</w:t></w:r>"
         "</w:ins><w:r><w:tab /><w:t>Salle</w:t></w:r></w:p>",
         "Nom\tClasse\tSalle"},
    };
    for (const Case& c : cases) EXPECT_EQ(extractDocxText(docx(dir.path(), c.body)), c.text) << c.what;
}

TEST_F(DocxText, DecodesEntitiesWithoutReadingADecodedCharacterAgain) {
    EXPECT_EQ(decodeXmlEntities("&amp;lt;"), "&lt;");
    // After "&amp;" gives "&", reading resumes past its five characters, so the remaining "amp;"
    // is plain text.
    EXPECT_EQ(decodeXmlEntities("&amp;amp;"), "&amp;");
    EXPECT_EQ(decodeXmlEntities("a&lt;&gt;b&quot;&apos;&#39;"), "a<>b\"''");
    // Nothing here is one of the six known entities: the hexadecimal form of the apostrophe is
    // not, and "&amp" lacks its semicolon. Each stays as written.
    EXPECT_EQ(decodeXmlEntities("&#x27; &eacute; & &amp"), "&#x27; &eacute; & &amp");
    EXPECT_EQ(decodeXmlEntities(""), "");
}

TEST_F(DocxText, InvalidUtf8InTheDocumentReadsAsReplacementCharacters) {
    // 0xE9 would start a three-byte UTF-8 sequence, but "<" follows. Only the bad byte may be
    // replaced: if the "<" went with it, "/w:t>" would be left in the text.
    EXPECT_EQ(docxXmlToText("<w:p><w:t>caf\xE9</w:t></w:p>"), "caf\xEF\xBF\xBD");
}

TEST_F(DocxText, RefusesArchivesItCannotReadInFrench) {
    // Stored rather than deflated, so that the word "Bonjour" appears as such in the archive bytes
    // and can be altered below.
    const std::vector<std::uint8_t> good = docx(dir.path(), paragraph("Bonjour"), false);

    // A ZIP archive keeps its directory at the end, so the first half alone is not recognised as
    // an archive at all.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> crc = good;  // a stored letter changed: the checksum no longer fits
    const std::string marker = "Bonjour";
    auto at = std::search(crc.begin(), crc.end(), marker.begin(), marker.end());
    // Stops the test here if the word is missing, since the next statement writes through the
    // iterator. Replacing one letter by another keeps all sizes and offsets right, leaving only
    // the checksum wrong.
    ASSERT_NE(at, crc.end());
    *at = 'b';

    EXPECT_EQ(refusalOf(bytesOf("PK ceci n’est pas une archive")), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    // Empty input is refused before libzip is called, with the same message as bytes that are no
    // archive.
    EXPECT_EQ(refusalOf({}), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    EXPECT_EQ(refusalOf(cut), "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    // The directory is intact, so this archive opens; the error comes up only while the entry is
    // being read.
    EXPECT_EQ(refusalOf(crc), "Fichier DOCX illisible : le contrôle d’intégrité de l’archive a échoué.");
    // Bzip2 is optional in libzip, and the 1 asks whether it can compress, which building the
    // archive needs. The reader refuses the method even where libzip supports it.
    if (zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
        EXPECT_EQ(refusalOf(zipArchive(dir.path(), {{"word/document.xml", testing::documentXml(paragraph("x")), true,
                                                     ZIP_CM_BZIP2}})),
                  "Fichier DOCX illisible : la méthode de compression n’est pas prise en charge.");
    }
    // The lookup is case-sensitive, so "Word/Document.xml" does not count as the document part.
    EXPECT_EQ(refusalOf(zipArchive(dir.path(), {{"word/styles.xml", "<w:styles/>"}, {"Word/Document.xml", "<x/>"}})),
              kDocxWithoutDocument);
}

TEST_F(DocxText, RefusesArchivesBeyondTheLimits) {
    // The helper writes three entries, the document part being the last. The repeated letter packs
    // very small, so the size limits below can only act on the inflated size.
    const std::vector<std::uint8_t> file = docx(dir.path(), paragraph(std::string(5000, 'a')));
    EXPECT_EQ(refusalOf(file, {.maxEntries = 2}), kDocxTooManyEntries);
    // Three entries meet a limit of 3, as only more are refused; the document part is then over
    // 4096 bytes from its 5000 letters alone. The limit counts markup too, and 8192 leaves room
    // for it.
    EXPECT_EQ(refusalOf(file, {.maxEntries = 3, .maxDocumentBytes = 4096}), kDocxDocumentTooLarge);
    EXPECT_EQ(extractDocxText(file, {.maxEntries = 3, .maxDocumentBytes = 8192}), std::string(5000, 'a'));
}

TEST_F(DocxText, ReadsTemplateFilesByTheirExtension) {
    const std::vector<std::uint8_t> word = docx(dir.path(), paragraph("Du Word"));
    EXPECT_EQ(readTemplateFile("Attestation.finale.DOCX", word), "Du Word");
    // The carriage return between the lines stays, unlike in DOCX text, where they are removed;
    // the byte order mark and the blanks around the text go.
    EXPECT_EQ(readTemplateFile("modele.txt", bytesOf("\xEF\xBB\xBF\r\n  Ligne 1\r\nLigne 2 \n\n")), "Ligne 1\r\nLigne 2");
    EXPECT_EQ(readTemplateFile("modele.Md", bytesOf("# Titre\n\n**{{NOM_ELEVE}}**\n")), "# Titre\n\n**{{NOM_ELEVE}}**");
    EXPECT_EQ(readTemplateFile("vide.txt", {}), "");
    EXPECT_EQ(readTemplateFile("TXT", bytesOf("sans point")), "sans point");  // a name without "." is its extension
    EXPECT_EQ(readTemplateFile("latin1.txt", bytesOf("\xE9t\xE9")), "été");  // not UTF-8: Windows-1252

    // The bytes are a readable DOCX each time, so only the name can cause the refusal. The last
    // extension decides: "modele.docx.pdf" counts as a PDF, and "point." has an empty one.
    for (const char* refused : {"ancien.doc", "sans_extension", "modele.docx.pdf", "point."}) {
        try {
            readTemplateFile(refused, word);
            // Without this line a file that is wrongly accepted would throw nothing, and the test
            // would pass unnoticed.
            ADD_FAILURE() << refused << " was read";
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), kUnsupportedTemplateFormat) << refused;
        }
    }
    try {
        // An empty name means that no file was chosen, which has its own message even when the
        // bytes are readable.
        readTemplateFile("", word);
        ADD_FAILURE() << "no file was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kNoTemplateFile);
    }
    try {
        // One byte over the limit, of plain letters that would otherwise be accepted. The
        // parentheses matter: braces would make a list of two elements.
        readTemplateFile("grand.txt", std::vector<std::uint8_t>(kMaxTemplateFileBytes + 1, 'a'));
        ADD_FAILURE() << "a file beyond the size limit was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), kTemplateFileTooLarge);
    }
}

// Notepad saves in Windows-1252: "É" as 0xC9, "’" as 0x92. A text that is UTF-8 stays as it is,
// its byte order mark dropped; one that is neither is refused, never imported garbled.
TEST_F(DocxText, ReadsATextFileThatIsNotUtf8AsWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    // Of the 32 bytes from 0x80 to 0x9F, the first case covers four and the second the other 23
    // that have a character; the five left over are refused further down. The literal is split
    // after "\xE9" because the "e" that follows would be read as another hexadecimal digit.
    const std::vector<Case> cases = {
        {"Notepad's Windows-1252", "CERTIFICAT DE SCOLARIT\xC9\r\nL\x92\xE9l\xE8ve {{NOM_ELEVE}} \x96 ann\xE9" "e \x80 \x85",
         "CERTIFICAT DE SCOLARITÉ\r\nL’élève {{NOM_ELEVE}} – année € …"},
        {"every high control-range character", "\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x93\x94\x95\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
         "‚ƒ„†‡ˆ‰Š‹ŒŽ‘“”•—˜™š›œžŸ"},
        {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" "CERTIFICAT DE SCOLARITÉ\nL’élève", "CERTIFICAT DE SCOLARITÉ\nL’élève"},
        {"UTF-8 without", "Année scolaire", "Année scolaire"},
        {"a byte order mark alone", "\xEF\xBB\xBF", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readTemplateFile("modele.txt", bytesOf(c.bytes)), c.text) << c.what;
    EXPECT_EQ(readTemplateFile("modele.md", bytesOf("# SCOLARIT\xC9")), "# SCOLARITÉ");

    // Bytes Windows-1252 leaves undefined, and a UTF-16 file with its zeros.
    for (const std::string refused : {std::string("caf\xE9 \x81"), std::string("\x8D"), std::string("\x8F\xE9"),
                                      std::string("\x90\xE9"), std::string("\x9D\xE9"),
                                      std::string("\xFF\xFE" "C\0E\0R\0T\0", 10)}) {
        // The last sample is given its length, 2 mark bytes and 8 of text, because a string built
        // without it would end at the first zero.
        try {
            readTemplateFile("modele.txt", bytesOf(refused));
            ADD_FAILURE() << "read: " << refused;
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), kTemplateTextEncoding);
        }
    }
}

TEST_F(DocxText, DecodesTheUploadedBase64BeforeReading) {
    EXPECT_EQ(readUploadedTemplate("a.txt", "ICBCb25qb3VyIMOgIHRvdXMgIA=="), "Bonjour à tous");
    // Empty content is an empty file, not a decoding failure.
    EXPECT_EQ(readUploadedTemplate("a.txt", ""), "");
    try {
        // Blanks and "!" are outside the Base64 alphabet, and the upload is refused as a whole
        // rather than decoded in part.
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
