#include "shell/platform/gtk_dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>

namespace tavelune::shell {
namespace {

const std::vector<FileFilter> kPdf = {{"Document PDF", {"pdf"}}};

// The real native chooser on the test's own main loop: closing the window (closeAll) must answer
// "cancelled" to a command waiting for an open dialog, to one whose dialog has not opened yet, and
// to every later one, or that command's thread would wait forever.
class GtkDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }

    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
        g_main_context_wakeup(nullptr);
    }
    void runPosted() {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(posted_);
        }
        for (auto& w : work) w();
    }
    bool anyPosted() {
        std::lock_guard lock(mutex_);
        return !posted_.empty();
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};

TEST_F(GtkDialogsTest, ClosingTheWindowCancelsEveryDialog) {
    GtkDialogs dialogs([this](std::function<void()> w) { post(std::move(w)); }, false);

    auto shown = std::async(std::launch::async, [&] { return dialogs.saveFile("Enregistrer le bulletin", "b.pdf", kPdf); });
    while (dialogs.openCount() == 0) {
        runPosted();
        g_main_context_iteration(nullptr, FALSE);
    }
    auto notYetShown = std::async(std::launch::async, [&] { return dialogs.openFile("Ouvrir", kPdf); });
    while (!anyPosted()) g_main_context_iteration(nullptr, FALSE);

    dialogs.closeAll();
    EXPECT_EQ(shown.get(), std::nullopt);
    EXPECT_EQ(notYetShown.get(), std::nullopt);
    runPosted();  // the dialog that had not opened yet never opens
    EXPECT_EQ(dialogs.openCount(), 0u);
    EXPECT_EQ(dialogs.saveFile("Enregistrer", "c.pdf", kPdf), std::nullopt);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The question about replacing a file is answered "keep it" when the window goes, like the chooser.
TEST_F(GtkDialogsTest, ClosingTheWindowKeepsTheFileAskedAbout) {
    GtkDialogs dialogs([this](std::function<void()> w) { post(std::move(w)); }, false);
    auto asked = std::async(std::launch::async, [&] { return dialogs.confirmReplace("/tmp/recu.pdf"); });
    while (dialogs.openCount() == 0) {
        runPosted();
        g_main_context_iteration(nullptr, FALSE);
    }
    dialogs.closeAll();
    EXPECT_FALSE(asked.get());
    EXPECT_EQ(dialogs.openCount(), 0u);
    EXPECT_FALSE(dialogs.confirmReplace("/tmp/recu.pdf"));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace
}  // namespace tavelune::shell
