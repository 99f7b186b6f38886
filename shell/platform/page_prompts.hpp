#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tavelune::shell {

// Who the page's prompts belong to: the window they sit on and the title they carry.
struct PromptOwner {
    GtkWindow* parent = nullptr;
    std::string title;
};

// For the view's "script-dialog" signal: the page's messages and yes/no questions drawn as the
// program's own dialogs, titled with its name, with French buttons ("OK"; "Non" and "Oui"). The
// page waits for the answer as it would for the engine's own dialog. Other kinds (text prompts,
// leaving the page) are left to the engine. `data` is the PromptOwner, which outlives the view.
gboolean onPageScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);

}  // namespace tavelune::shell
