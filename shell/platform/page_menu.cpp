/*
 * Trims the web view's context menu in place: the signal handler hands it to one walk that checks
 * items against an allow-list, and an empty result becomes TRUE, which tells WebKit to show no
 * menu.
 */
#include "shell/platform/page_menu.hpp"

#include <vector>

namespace tavelune::shell {

bool keptInPageMenu(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return true;
        default:
            return false;
    }
}

bool keepEditingItems(WebKitContextMenu* menu) {
    // Removal waits for the second loop, since taking an item out here could free the list node
    // the walk stands on.
    std::vector<WebKitContextMenuItem*> remove;
    bool previousWasSeparator = true;  // no separator first
    WebKitContextMenuItem* trailingSeparator = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            if (previousWasSeparator) {
                remove.push_back(item);
            } else {
                previousWasSeparator = true;
                // Stays set only if no kept item follows: in Copy, separator, Reload, the
                // separator is still held at the end and goes too.
                trailingSeparator = item;
            }
        } else if (webkit_context_menu_item_get_submenu(item) ||
                   !keptInPageMenu(webkit_context_menu_item_get_stock_action(item))) {
            remove.push_back(item);
        } else {
            previousWasSeparator = false;
            trailingSeparator = nullptr;
        }
    }
    if (trailingSeparator) remove.push_back(trailingSeparator);
    for (WebKitContextMenuItem* item : remove) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean onPageContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return keepEditingItems(menu) ? TRUE : FALSE;
}

}  // namespace tavelune::shell
