#include "school/documents/save_pdf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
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
    std::deque<std::filesystem::path> nextAnswers;  // taken first, one per call, before `answer`
    bool fail = false;
    std::string title, defaultName;
    std::vector<std::string> defaultNames;
    std::vector<shell::FileFilter> filters;
    int calls = 0;
    std::deque<bool> replaceAnswers;  // one per question; none left: keep the file
    std::vector<std::filesystem::path> replaceQuestions;

    std::optional<std::filesystem::path> saveFile(const std::string& t, const std::string& name,
                                                  const std::vector<shell::FileFilter>& f) override {
        ++calls;
        title = t;
        defaultName = name;
        defaultNames.push_back(name);
        filters = f;
        if (fail) throw AppError("La boîte de dialogue n’a pas pu s’ouvrir.");
        if (!nextAnswers.empty()) {
            auto next = nextAnswers.front();
            nextAnswers.pop_front();
            return next;
        }
        return answer;
    }
    bool confirmReplace(const std::filesystem::path& existing) override {
        replaceQuestions.push_back(existing);
        if (replaceAnswers.empty()) return false;
        const bool yes = replaceAnswers.front();
        replaceAnswers.pop_front();
        return yes;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<shell::FileFilter>&) override {
        return std::nullopt;
    }
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> pdfBytes(std::size_t size, char fill) {
    std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(fill));
    const std::string head = "%PDF-1.4\n";
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

// Saves `newer` over the earlier document in `folder`; the write must fail, say why in French,
// and leave the earlier document whole with nothing beside it.
void expectFailedSaveKeepsEarlier(const std::filesystem::path& folder, const std::vector<std::uint8_t>& newer,
                                  const char* cause) {
    const auto earlier = pdfBytes(2000, 'a');
    writeFile(folder / "recu.pdf", earlier);
    ScriptedDialogs dialogs;
    dialogs.answer = folder / "recu.pdf";
    try {
        savePdf(dialogs, newer, "recu.pdf");
        ADD_FAILURE() << "the write should fail";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Le PDF a été créé, mais son écriture a échoué : ") + cause + ".");
    }
    EXPECT_EQ(readFile(folder / "recu.pdf"), earlier);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"recu.pdf"});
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

// A write cut short (here by a size limit of the process, as a full disk would cut it) leaves the
// earlier document of that name whole: the new one goes to a file beside it first.
TEST(SavePdf, AWriteCutShortLeavesTheEarlierDocumentWhole) {
    tavelune::testing::TempDir folder;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 4096;
    auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    expectFailedSaveKeepsEarlier(folder.path(), pdfBytes(20000, 'b'), "fichier trop volumineux");
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previousHandler);
}

// A real full disk: a small file system of its own (needs root to mount one; skipped otherwise).
TEST(SavePdf, AFullDiskLeavesTheEarlierDocumentWhole) {
    tavelune::testing::TempDir folder;
    if (::geteuid() != 0 || ::mount("tavelune-test", folder.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root and permission to mount a small file system";
    expectFailedSaveKeepsEarlier(folder.path(), pdfBytes(200 * 1024, 'b'), "disque plein");
    EXPECT_EQ(::umount(folder.path().c_str()), 0);
}

TEST(SavePdf, ANameThatCannotBeReplacedKeepsWhatIsThereAndLeavesNothingBeside) {
    tavelune::testing::TempDir folder;
    std::filesystem::create_directories(folder / "recu.pdf" / "dedans");
    ScriptedDialogs dialogs;
    dialogs.answer = folder / "recu.pdf";
    try {
        savePdf(dialogs, pdfBytes(100, 'b'), "recu.pdf");
        ADD_FAILURE() << "the write should fail";
    } catch (const AppError& e) {
        EXPECT_THAT(e.what(), StartsWith("Le PDF a été créé, mais son écriture a échoué : "));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "recu.pdf" / "dedans"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"recu.pdf"});
}

TEST(SavePdf, ASuccessfulSaveOverAnEarlierFileLeavesOnlyTheNewDocument) {
    tavelune::testing::TempDir folder;
    writeFile(folder / "recu.pdf", pdfBytes(5000, 'a'));
    std::filesystem::create_symlink(folder / "recu.pdf", folder / "lien.pdf");
    ScriptedDialogs dialogs;
    dialogs.answer = folder / "lien.pdf";
    const auto newer = pdfBytes(300, 'b');
    EXPECT_TRUE(savePdf(dialogs, newer, "recu.pdf"));
    // Through the link, as writing in place did: the link stays and its file holds the new document.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "lien.pdf"));
    EXPECT_EQ(readFile(folder / "recu.pdf"), newer);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"lien.pdf", "recu.pdf"}));
}

// The dialog asks about the name as typed. A name typed without ".pdf" that, completed, names an
// existing file is asked about here; "no" goes back to the dialog in that folder.
TEST(SavePdf, ACompletedNameThatExistsIsAskedAboutBeforeItIsReplaced) {
    tavelune::testing::TempDir folder;
    const auto earlier = pdfBytes(2000, 'a');
    const auto newer = pdfBytes(300, 'b');

    {  // "no", then another name: the earlier file is kept, the new one goes under the other name
        writeFile(folder / "recu.pdf", earlier);
        ScriptedDialogs dialogs;
        dialogs.nextAnswers = {folder / "recu", folder / "autre"};
        dialogs.replaceAnswers = {false};
        EXPECT_TRUE(savePdf(dialogs, newer, "Recu_12.pdf"));
        EXPECT_EQ(dialogs.replaceQuestions, std::vector<std::filesystem::path>{folder / "recu.pdf"});
        EXPECT_EQ(dialogs.defaultNames, (std::vector<std::string>{"Recu_12.pdf", (folder / "recu.pdf").string()}));
        EXPECT_EQ(readFile(folder / "recu.pdf"), earlier);
        EXPECT_EQ(readFile(folder / "autre.pdf"), newer);
    }
    {  // "no", then cancel: nothing written
        ScriptedDialogs dialogs;
        dialogs.nextAnswers = {folder / "recu"};
        EXPECT_FALSE(savePdf(dialogs, newer, "Recu_12.pdf"));
        EXPECT_EQ(dialogs.calls, 2);
        EXPECT_EQ(readFile(folder / "recu.pdf"), earlier);
    }
    {  // "yes": replaced
        ScriptedDialogs dialogs;
        dialogs.answer = folder / "recu";
        dialogs.replaceAnswers = {true};
        EXPECT_TRUE(savePdf(dialogs, newer, "Recu_12.pdf"));
        EXPECT_EQ(readFile(folder / "recu.pdf"), newer);
    }
    {  // a name typed with its extension was asked about by the dialog; a new name needs no question
        ScriptedDialogs dialogs;
        dialogs.nextAnswers = {folder / "recu.pdf", folder / "nouveau"};
        EXPECT_TRUE(savePdf(dialogs, earlier, "Recu_12.pdf"));
        EXPECT_TRUE(savePdf(dialogs, earlier, "Recu_12.pdf"));
        EXPECT_TRUE(dialogs.replaceQuestions.empty());
        EXPECT_EQ(readFile(folder / "recu.pdf"), earlier);
        EXPECT_EQ(readFile(folder / "nouveau.pdf"), earlier);
    }
}

}  // namespace
}  // namespace tavelune::school::pdf
