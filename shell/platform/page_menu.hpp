#pragma once
#include <webkit2/webkit2.h>

namespace tavelune::shell {

// The web view's context menu keeps what edits text and nothing else: no reload (which would
// leave the page signed out of a session the host still holds), no navigation, links, images,
// media, spelling, input methods or inspector.
bool keptInPageMenu(WebKitContextMenuAction action);

// Removes every other item, and the separators left at the ends or side by side. True when
// nothing is left, and no menu should open.
bool keepEditingItems(WebKitContextMenu* menu);

// For the view's "context-menu" signal.
gboolean onPageContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                           gpointer data);

}  // namespace tavelune::shell
