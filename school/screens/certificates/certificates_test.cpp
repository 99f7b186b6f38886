/*
 * Runs the template commands by name, as the page does, and checks both the JSON they return and
 * the rows they leave. The fixture provides a seeded template, an open year with two pupils and
 * another year with one. Tests go through ok when a command should succeed and through refusal
 * when its message matters, then count the templates to show that a refused call stored nothing.
 * Uploaded files are built in memory and sent in base64.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/certificates/certificates_test_school.hpp"
#include "school/screens/certificates/docx_test_support.hpp"
#include "school/screens/certificates/template_file.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::HasSubstr;
using Certificates = testing::CertificateSchool;

std::string base64(const std::vector<std::uint8_t>& bytes) { return pdf::testing::base64Of(bytes); }

// Arguments of a valid new template, with the given keys replacing the defaults. There is no
// yearId by default, so a test that expects a save to succeed has to add one. The body is padded
// with blanks to exercise trimming.
Json form(Json changes = Json::object()) {
    Json args = {{"id", nullptr}, {"name", "Attestation de réussite"}, {"title", "ATTESTATION"},
                 {"body", "  {{NOM_ELEVE}} a réussi.  "}, {"source_file_name", ""}};
    args.update(changes);
    return args;
}

TEST_F(Certificates, ListsTemplatesByNameIgnoringCaseWithTheSeedFirst) {
    addTemplate("attestation de fréquentation", "ATTESTATION", "x");
    addTemplate("Zèbre", "Z", "x");
    const Json templates = ok("certificates.templates");
    ASSERT_EQ(templates.size(), 3u);
    // In plain byte order the lowercase a would sort after both C and Z, so this first place
    // proves that case is ignored. The seeded template, id 1, comes second.
    EXPECT_EQ(templates[0]["name"], "attestation de fréquentation");
    EXPECT_EQ(templates[1]["name"], "Certificat de scolarité");
    EXPECT_EQ(templates[1]["id"], 1);
    EXPECT_EQ(templates[1]["title"], "CERTIFICAT DE SCOLARITÉ");
    EXPECT_THAT(templates[1]["body"].get<std::string>(), HasSubstr("{{NOM_ELEVE}}"));
    EXPECT_EQ(templates[2]["name"], "Zèbre");
}

TEST_F(Certificates, ListsThePupilsOfTheYearByClassAndName) {
    const Json pupils = ok("certificates.enrollments", {{"yearId", year}});
    ASSERT_EQ(pupils.size(), 2u);
    // Comparing the whole object also pins the set of columns: an added or renamed one fails here.
    // Class 5e B sorts before 6e A, which puts Bema first.
    EXPECT_EQ(pupils[0], (Json{{"enrollment_id", bema}, {"enrollment_date", "2025-09-10"}, {"registration_number", "E-02"},
                               {"last_name", "Andria"}, {"first_name", "Bema"}, {"class_name", "5e B"}, {"room", ""}}));
    EXPECT_EQ(pupils[1]["class_name"], "6e A");
    EXPECT_EQ(pupils[1]["room"], "Salle 3");
    EXPECT_EQ(ok("certificates.enrollments", {{"yearId", otherYear}}).size(), 1u);
}

TEST_F(Certificates, CreatesThenUpdatesATemplateWithTrimmedValues) {
    const Json created = ok("certificates.save", form({{"yearId", year}}));
    EXPECT_EQ(created["created"], true);
    const Json id = created["id"];
    Json row = db->selectOne("SELECT * FROM certificate_templates WHERE id=$1", Json::array({id}));
    EXPECT_EQ(row["name"], "Attestation de réussite");
    // The form's body has two blanks on both sides; only the inner text is stored.
    EXPECT_EQ(row["body"], "{{NOM_ELEVE}} a réussi.");
    EXPECT_EQ(row["source_file_name"], "");

    // The stamp is moved far back because an update within the same second as the insert could
    // otherwise leave it unchanged and hide a missing refresh.
    insert("UPDATE certificate_templates SET updated_at='2000-01-01 00:00:00' WHERE id=$1", Json::array({id}));
    const Json updated = ok("certificates.save", form({{"id", id}, {"yearId", year}, {"title", " ATTESTATION DE RÉUSSITE "},
                                                       {"source_file_name", "Réussite.docx"}}));
    EXPECT_EQ(updated, (Json{{"id", id}, {"created", false}}));
    row = db->selectOne("SELECT * FROM certificate_templates WHERE id=$1", Json::array({id}));
    EXPECT_EQ(row["title"], "ATTESTATION DE RÉUSSITE");
    EXPECT_EQ(row["source_file_name"], "Réussite.docx");
    EXPECT_NE(row["updated_at"], "2000-01-01 00:00:00");
    // The seed and the created template: the update added no third row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 2);
}

TEST_F(Certificates, RefusesASaveInOrderOfItsChecks) {
    struct Case {
        Json args;
        std::string message;
    };
    // The first, third and fourth cases hold two faults at once, and the message shows which check
    // comes first: year, then name, then title, then body. The unknown id comes last, since it is
    // noticed only when the update touches no row.
    const std::vector<Case> cases = {
        {form({{"yearId", nullptr}, {"name", ""}}), "Année scolaire introuvable."},
        {form({{"yearId", 999}}), "Année scolaire introuvable."},
        {form({{"yearId", year}, {"name", " \n "}, {"title", ""}}), "Saisissez le nom du modèle."},
        {form({{"yearId", year}, {"title", "  "}, {"body", ""}}), "Saisissez le titre du certificat."},
        {form({{"yearId", year}, {"body", "\n\t "}}), "Le contenu du modèle est vide."},
        {form({{"yearId", year}, {"id", 999}}), "Le modèle de certificat est introuvable."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal("certificates.save", c.args), c.message) << c.args.dump();
    // Closed only after the loop, because a closed year would be refused before the field checks
    // are reached.
    school.closeYear(year);
    EXPECT_EQ(refusal("certificates.save", form({{"yearId", year}})), "Cette année est clôturée et ne peut plus être modifiée.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 1);
}

TEST_F(Certificates, ANameDifferingOnlyInAsciiCaseCollides) {
    // Only the first letter differs from the seeded name, c against C, so the two count as the
    // same name.
    EXPECT_EQ(refusal("certificates.save", form({{"yearId", year}, {"name", "certificat de scolarité"}})),
              "Valeur déjà utilisée pour le champ « Nom du modèle ».");
    // Accented letters compare exactly: "É" and "é" differ.
    EXPECT_EQ(ok("certificates.save", form({{"yearId", year}, {"name", "CERTIFICAT DE SCOLARITÉ"}}))["created"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 2);
}

TEST_F(Certificates, DeletesATemplateOnlyWhileTheViewedYearIsOpen) {
    const std::int64_t other = addTemplate("Attestation", "ATTESTATION", "x");
    // Without a yearId the delete is refused, although the template itself belongs to no year.
    EXPECT_EQ(refusal("certificates.delete", {{"id", other}}), "Année scolaire introuvable.");
    // Closing the other year leaves the first one open for the delete that must succeed at the
    // end.
    school.closeYear(otherYear);
    EXPECT_EQ(refusal("certificates.delete", {{"id", other}, {"yearId", otherYear}}),
              "Cette année est clôturée et ne peut plus être modifiée.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 2);
    EXPECT_EQ(ok("certificates.delete", {{"id", other}, {"yearId", year}}), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates WHERE id=$1", Json::array({other})), 0);
}

TEST_F(Certificates, ReadsAnUploadedFileSentInBase64) {
    // The file name has two dots to show that the last one decides the format. The two Word
    // paragraphs come back as two lines.
    const auto word = testing::docx(dir.path(), testing::paragraph("Je certifie que {{NOM_ELEVE}}") +
                                                    testing::paragraph("est inscrit(e)."));
    EXPECT_EQ(ok("certificates.readFile", {{"fileName", "Attestation.finale.docx"}, {"content", base64(word)}}),
              (Json{{"text", "Je certifie que {{NOM_ELEVE}}\nest inscrit(e)."}}));
    // The Markdown marks and the empty line are kept as text; only the line break at the end is
    // dropped.
    const std::string text = "# Certificat\n\nTexte.\n";
    EXPECT_EQ(ok("certificates.readFile", {{"fileName", "modele.md"}, {"content", base64({text.begin(), text.end()})}}),
              (Json{{"text", "# Certificat\n\nTexte."}}));
    // These bytes start like a ZIP archive but stop right after the signature, so the refusal has
    // to come from reading the archive.
    EXPECT_EQ(refusal("certificates.readFile", {{"fileName", "casse.docx"}, {"content", base64({'P', 'K', 3, 4, 0})}}),
              "Fichier DOCX illisible : ce n’est pas une archive ZIP.");
    // The content is empty as well, yet the message is about the format: the extension is judged
    // first.
    EXPECT_EQ(refusal("certificates.readFile", {{"fileName", "ancien.doc"}, {"content", ""}}), kUnsupportedTemplateFormat);
    EXPECT_EQ(refusal("certificates.readFile", Json::object()), kNoTemplateFile);
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 1);  // reading stores nothing
}

// A template from Notepad (Windows-1252) and one from Word with its tracked changes, a date field
// and a text box, read through the command as the page sends them, then saved and printed.
TEST_F(Certificates, ImportsANotepadFileAndARevisedWordFileAsTheyRead) {
    // In Windows-1252, C9 is É, 92 is the curly apostrophe, E9 is é and E8 is è. A hex escape in
    // C++ swallows any hex digits after it, so a letter from a to f straight after one would
    // change the byte. The CRLF is expected back unchanged.
    const std::string notepad = "CERTIFICAT DE SCOLARIT\xC9\r\nL\x92\xE9l\xE8ve {{NOM_ELEVE}} est inscrit(e).";
    const Json text = ok("certificates.readFile", {{"fileName", "Scolarite.txt"},
                                                   {"content", base64({notepad.begin(), notepad.end()})}});
    EXPECT_EQ(text, (Json{{"text", "CERTIFICAT DE SCOLARITÉ\r\nL’élève {{NOM_ELEVE}} est inscrit(e)."}}));

    // The deleted M. Rabe disappears and the inserted le directeur stays. The non-breaking hyphen
    // turns into a plain one, and the date field gives its last shown result, not its instruction.
    // The text box is stored twice, as a choice and as a fallback, but Cachet must be read once,
    // on a line of its own.
    const auto word = testing::docx(
        dir.path(),
        "<w:p><w:r><w:t xml:space=\"preserve\">Je soussigné, </w:t></w:r><w:del w:id=\"1\" w:author=\"A\"><w:r>"
        "<w:delText>M. Rabe</w:delText></w:r></w:del><w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>le directeur</w:t></w:r>"
        "</w:ins></w:p><w:p><w:r><w:t xml:space=\"preserve\">certifie que Jean</w:t><w:noBreakHyphen/><w:t>Pierre, le </w:t>"
        "</w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DATE \\@ \"d MMMM yyyy\" </w:instrText>"
        "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>6 janvier 2027</w:t></w:r><w:r>"
        "<w:fldChar w:fldCharType=\"end\"/></w:r></w:p><w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
        "<w:txbxContent><w:p><w:r><w:t>Cachet</w:t></w:r></w:p></w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent>"
        "<w:p><w:r><w:t>Cachet</w:t></w:r></w:p></w:txbxContent></mc:Fallback></mc:AlternateContent></w:r></w:p>");
    EXPECT_EQ(ok("certificates.readFile", {{"fileName", "Attestation.docx"}, {"content", base64(word)}}),
              (Json{{"text", "Je soussigné, le directeur\ncertifie que Jean-Pierre, le 6 janvier 2027\nCachet"}}));

    // E9 followed by a space is not valid UTF-8, and 81 has no character in Windows-1252, so
    // neither reading works and the file is refused instead of being imported with wrong letters.
    const std::string refused = "caf\xE9 \x81";
    EXPECT_EQ(refusal("certificates.readFile", {{"fileName", "casse.txt"}, {"content", base64({refused.begin(), refused.end()})}}),
              kTemplateTextEncoding);
}

TEST_F(Certificates, SignedOutCallersAreRefused) {
    session.signOut();
    EXPECT_FALSE(call("certificates.templates").ok);
    // The arguments would be accepted from a signed-in user, so the failure comes from the missing
    // session and not from the form.
    EXPECT_FALSE(call("certificates.save", form({{"yearId", year}})).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM certificate_templates"), 1);
}

}  // namespace
}  // namespace tavelune::school
