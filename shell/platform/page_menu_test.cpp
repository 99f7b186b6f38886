/*
 * Builds real WebKit menus from lists of actions, filters them and reads them back as lists to
 * compare with what should remain. Both helpers share one marker value for separators. A table
 * covers menus of stock actions, and a second test adds what such a list cannot express: a custom
 * action and a submenu.
 */
#include "shell/platform/page_menu.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tavelune::shell {
namespace {

// Separators come back as the marker menuOf accepts, so their places are compared along with the
// actions.
std::vector<WebKitContextMenuAction> actionsOf(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        actions.push_back(webkit_context_menu_item_is_separator(item) ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                                                      : webkit_context_menu_item_get_stock_action(item));
    }
    return actions;
}

WebKitContextMenu* menuOf(const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto action : actions) {
        // New items are floating references: the append takes them over, and nothing is left to
        // unref here.
        webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

class PageMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the tests are skipped; with one, a GTK that cannot start is a failure.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
};

// The menus the engine builds: on the page, on a selection, in a field, on a link or a picture.
TEST_F(PageMenuTest, KeepsOnlyWhatEditsTextAndNeverReload) {
    struct Case {
        const char* where;
        std::vector<WebKitContextMenuAction> offered, kept;
    };
    // In the field case the first separator goes because only the removed spelling guess precedes
    // it, and the second stays between Paste and Select all. The third is held as trailing; the
    // fourth goes as its neighbour once the three items between them are dropped. The third then
    // goes at the end, leaving five of fourteen items.
    const Case cases[] = {
        {"the page", {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                      WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}, {}},
        {"a selection", {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
        {"a field",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
          kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
          WEBKIT_CONTEXT_MENU_ACTION_UNICODE, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
        {"a link or a picture",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
         {}},
    };
    for (const auto& c : cases) {
        WebKitContextMenu* menu = menuOf(c.offered);
        const bool nothingLeft = keepEditingItems(menu);
        // Reads the menu as changed in place; the handler below filters it a second time and must
        // reach the same verdict.
        EXPECT_EQ(actionsOf(menu), c.kept) << c.where;
        EXPECT_EQ(nothingLeft, c.kept.empty()) << c.where;
        // Shown or not as the view's handler answers: an empty menu does not open.
        EXPECT_EQ(onPageContextMenu(nullptr, menu, nullptr, nullptr, nullptr), c.kept.empty() ? TRUE : FALSE) << c.where;
        g_object_unref(menu);
    }
}

// The two items go for different reasons: the custom one has no stock action on the allow-list,
// while the submenu goes whole, although the Copy inside it would be kept at the top level.
TEST_F(PageMenuTest, AnItemOfThePagesOwnOrASubmenuGoesToo) {
    WebKitContextMenu* menu = menuOf({WEBKIT_CONTEXT_MENU_ACTION_PASTE});
    GSimpleAction* custom = g_simple_action_new("recharger", nullptr);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(custom), "Recharger", nullptr));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu("Police", menuOf({WEBKIT_CONTEXT_MENU_ACTION_COPY})));
    EXPECT_FALSE(keepEditingItems(menu));
    EXPECT_EQ(actionsOf(menu), std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_PASTE});
    g_object_unref(menu);
    g_object_unref(custom);
}

}  // namespace
}  // namespace tavelune::shell
