#include "school/documents/save_pdf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "school/documents/document_kit.hpp"
#include "storage/errors.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::school::pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A save dialog that answers what the test tells it and remembers what it was asked.
class ScriptedDialogs final : public shell::Dialogs {
public:
    std::optional<std::filesystem::path> answer;
    bool fail = false;
    std::string title, defaultName;
    std::vector<shell::FileFilter> filters;
    int calls = 0;

    std::optional<std::filesystem::path> saveFile(const std::string& t, const std::string& name,
                                                  const std::vector<shell::FileFilter>& f) override {
        ++calls;
        title = t;
        defaultName = name;
        filters = f;
        if (fail) throw AppError("La boîte de dialogue n’a pas pu s’ouvrir.");
        return answer;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<shell::FileFilter>&) override {
        return std::nullopt;
    }
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PdfWriter sampleDocument() {
    PdfWriter doc = newPdfDocument();
    drawHeaderBand(doc, {}, "REÇU DE PAIEMENT", "N° 12");
    return doc;
}

TEST(SavePdf, WritesTheDocumentWhereTheUserChose) {
    tavelune::testing::TempDir folder;
    ScriptedDialogs dialogs;
    dialogs.answer = folder / "mon reçu.pdf";
    PdfWriter doc = sampleDocument();
    EXPECT_TRUE(savePdf(dialogs, doc, "Recu_REC-12_A4.pdf"));
    EXPECT_EQ(dialogs.defaultName, "Recu_REC-12_A4.pdf");
    ASSERT_EQ(dialogs.filters.size(), 1u);
    EXPECT_EQ(dialogs.filters[0].name, "Document PDF");
    EXPECT_EQ(dialogs.filters[0].extensions, (std::vector<std::string>{"pdf"}));
    EXPECT_FALSE(dialogs.title.empty());
    auto written = readFile(*dialogs.answer);
    ASSERT_GT(written.size(), 100u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 5), "%PDF-");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1);

    // Saving over an existing file replaces it.
    std::vector<std::uint8_t> bytes = {'%', 'P', 'D', 'F', '-', '1'};
    EXPECT_TRUE(savePdf(dialogs, bytes, "autre.pdf"));
    EXPECT_EQ(readFile(*dialogs.answer), bytes);
}

TEST(SavePdf, AddsTheExtensionToANameChosenWithoutIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"recu", "recu.pdf"},           {"recu.PDF", "recu.PDF"},         {"recu.pdf", "recu.pdf"},
        {"mon reçu", "mon reçu.pdf"},   {"bulletin.2026", "bulletin.2026.pdf"}, {"notes.txt", "notes.txt.pdf"},
    };
    for (const auto& [chosen, written] : cases) {
        tavelune::testing::TempDir folder;
        ScriptedDialogs dialogs;
        dialogs.answer = folder / chosen;
        PdfWriter doc = sampleDocument();
        EXPECT_TRUE(savePdf(dialogs, doc, "document.pdf")) << chosen;
        EXPECT_TRUE(std::filesystem::exists(folder / written)) << chosen;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
                  1) << chosen;
    }
}

TEST(SavePdf, CancellingWritesNothing) {
    tavelune::testing::TempDir folder;
    ScriptedDialogs dialogs;
    PdfWriter doc = sampleDocument();
    EXPECT_FALSE(savePdf(dialogs, doc, "document.pdf"));
    EXPECT_EQ(dialogs.calls, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(SavePdf, AFailedWriteSaysSoAndADialogFailurePassesThrough) {
    tavelune::testing::TempDir folder;
    ScriptedDialogs dialogs;
    dialogs.answer = folder / "dossier absent" / "recu.pdf";
    PdfWriter doc = sampleDocument();
    try {
        savePdf(dialogs, doc, "recu.pdf");
        FAIL() << "the write should fail";
    } catch (const AppError& e) {
        EXPECT_THAT(e.what(), StartsWith("Le PDF a été créé, mais son écriture a échoué : "));
        EXPECT_STREQ(e.what(), "Le PDF a été créé, mais son écriture a échoué : fichier ou dossier introuvable.");
    }
    dialogs.fail = true;
    try {
        savePdf(dialogs, doc, "recu.pdf");
        FAIL() << "the dialog failure should pass through";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "La boîte de dialogue n’a pas pu s’ouvrir.");
    }
}

}  // namespace
}  // namespace tavelune::school::pdf
