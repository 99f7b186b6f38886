/*
 * Runs the dialogs against a real web view in a GTK window. Each test loads a page whose script
 * asks something and then writes the outcome in its title; the test finds the open box, answers or
 * destroys it, and waits for that title. Loading and answering are asynchronous, so each step
 * turns the main loop through runUntil.
 */
#include "shell/platform/page_prompts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tavelune::shell {
namespace {

// Runs the main loop until the condition holds (or a generous limit passes: the test then fails).
bool runUntil(const std::function<bool()>& condition) {
    // The clock is in microseconds, so this allows sixty seconds.
    const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!condition()) {
        if (g_get_monotonic_time() > end) return false;
        // Does not block when nothing is pending, so the time limit is still checked; the short
        // sleep below keeps the loop from spinning.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Looks among all top-level windows, as the handler does not hand out its box. The result is
// borrowed: only the list is freed here.
GtkMessageDialog* openMessageDialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkMessageDialog* found = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_MESSAGE_DIALOG(w->data);
    g_list_free(windows);
    return found;
}

// The labels of the "no" and "yes" buttons ("" for a button that is not there).
std::vector<std::string> buttonLabels(GtkMessageDialog* dialog) {
    std::vector<std::string> labels;
    // The order fixes the result: "no" first, "yes" second. An alert, with its OK button alone,
    // gives {"", "_OK"}.
    for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        labels.emplace_back(button ? gtk_button_get_label(GTK_BUTTON(button)) : "");
    }
    return labels;
}

std::string messageOf(GtkMessageDialog* dialog) {
    gchar* text = nullptr;
    // Reading a string property gives a copy that the caller must free.
    g_object_get(dialog, "text", &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// A real web view whose page asks: the question is the program's own dialog, titled with its name,
// with French buttons, and the page gets the answer given.
class PagePromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skipped set-up leaves window_ null, which TearDown checks for.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        owner_ = {window_, "Tavelune"};
        // The handler gets the address of owner_, a member of the fixture, so it stays valid while
        // the window and its view are in use.
        g_signal_connect(view_, "script-dialog", G_CALLBACK(&onPageScriptDialog), &owner_);
        gtk_widget_show_all(GTK_WIDGET(window_));
    }
    void TearDown() override {
        if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
        // Handles what the destruction left pending, so that it does not run into the next test.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // The script runs while the page is being parsed, so the question comes without any further
    // action.
    void load(const char* script) {
        const std::string html = std::string("<!doctype html><meta charset=utf-8><script>") + script + "</script>";
        webkit_web_view_load_html(view_, html.c_str(), "about:blank");
    }
    std::string pageTitle() {
        const char* title = webkit_web_view_get_title(view_);
        return title ? title : "";
    }

    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    PromptOwner owner_;
};

TEST_F(PagePromptsTest, AYesNoQuestionIsTheProgramsOwnAndAnswersThePage) {
    // The two rounds expect different titles, so the "oui" left by the first cannot pass for the
    // answer of the second.
    for (const auto& [response, answer] : {std::pair{GTK_RESPONSE_OK, "oui"}, std::pair{GTK_RESPONSE_CANCEL, "non"}}) {
        load("document.title = confirm('Supprimer le modèle « Réussite » ?') ? 'oui' : 'non';");
        GtkMessageDialog* dialog = nullptr;
        // The condition also stores the box found, for the checks that follow.
        ASSERT_TRUE(runUntil([&] { return (dialog = openMessageDialog()) != nullptr; })) << "no dialog opened";
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tavelune");
        EXPECT_EQ(messageOf(dialog), "Supprimer le modèle « Réussite » ?");
        EXPECT_EQ(buttonLabels(dialog), (std::vector<std::string>{"_Non", "_Oui"}));
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        // confirm() holds the script until it is answered, so the title shows the value the page
        // received.
        ASSERT_TRUE(runUntil([&] { return pageTitle() == answer; })) << "the page got " << pageTitle();
        EXPECT_EQ(openMessageDialog(), nullptr);
    }
}

TEST_F(PagePromptsTest, AMessageHasOneButtonAndAQuestionClosedWithoutAnswerIsANo) {
    load("alert('Sauvegarde terminée.'); document.title = 'lu';");
    GtkMessageDialog* dialog = nullptr;
    ASSERT_TRUE(runUntil([&] { return (dialog = openMessageDialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tavelune");
    EXPECT_EQ(buttonLabels(dialog), (std::vector<std::string>{"", "_OK"}));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The title is set after alert() returns, so "lu" proves that the page went on.
    ASSERT_TRUE(runUntil([&] { return pageTitle() == "lu"; }));

    load("document.title = confirm('Restaurer ?') ? 'oui' : 'non';");
    ASSERT_TRUE(runUntil([&] { return (dialog = openMessageDialog()) != nullptr; }));
    // Destroying the box sends no response; the "no" comes from the function that frees the
    // prompt.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    ASSERT_TRUE(runUntil([&] { return pageTitle() == "non"; }));
}

}  // namespace
}  // namespace tavelune::shell
