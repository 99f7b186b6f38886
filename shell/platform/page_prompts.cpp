/*
 * Shows a page's alert or confirm as a GTK dialog without blocking the signal handler. The handler
 * keeps a reference to the engine's dialog in an OpenPrompt tied to the box; the button pressed,
 * or the box's end, then sends the answer back and releases that reference.
 */
#include "shell/platform/page_prompts.hpp"

#include <memory>

namespace tavelune::shell {
namespace {

// The page's question, answered once: by a button, or "no" when the dialog goes without one.
struct OpenPrompt {
    WebKitScriptDialog* dialog;
    bool answered = false;

    // An answered prompt comes here twice, from onResponse and again when the box frees its data;
    // the flag keeps the dialog from being closed and released a second time.
    void answer(bool yes) {
        if (answered) return;
        answered = true;
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, yes ? TRUE : FALSE);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
};

void onResponse(GtkDialog* box, gint response, gpointer data) {
    // Closing the box from its title bar gives another response than OK, so it counts as no.
    static_cast<OpenPrompt*>(data)->answer(response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace

gboolean onPageScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    const auto* owner = static_cast<const PromptOwner*>(data);

    // The page's text is passed as an argument to "%s", so a percent sign in it is shown as it is.
    GtkWidget* box = gtk_message_dialog_new(owner->parent, GTK_DIALOG_MODAL,
                                            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), owner->title.c_str());
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
        gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
    } else {
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_Non", GTK_RESPONSE_CANCEL, "_Oui", GTK_RESPONSE_OK, nullptr);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

    // The reference keeps the question open after this handler returns; answer() gives it back.
    auto prompt = std::make_unique<OpenPrompt>(OpenPrompt{webkit_script_dialog_ref(dialog)});
    g_signal_connect(box, "response", G_CALLBACK(onResponse), prompt.get());
    // The prompt lives as long as its dialog; one destroyed unanswered (its window gone) says no.
    g_object_set_data_full(G_OBJECT(box), "tavelune-prompt", prompt.release(), [](gpointer p) {
        std::unique_ptr<OpenPrompt> open(static_cast<OpenPrompt*>(p));
        open->answer(false);
    });
    gtk_widget_show(box);
    return TRUE;
}

}  // namespace tavelune::shell
