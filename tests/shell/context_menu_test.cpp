// The web view's context menu keeps its editing items and loses the browser's ones.

#include <gtest/gtest.h>

#include <vector>

#include "shell/context_menu.h"

using namespace qv::shell;

namespace {

// NO_ACTION stands for a separator in these lists.
constexpr WebKitContextMenuAction kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// Builds a fresh menu from a list of actions, turning each `kSeparator` into a real separator item
// and every other action into its stock item. The caller owns the returned menu and must release
// it.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : actions) {
    webkit_context_menu_append(menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                                          : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

// Reverses `menu_of`: each separator reads back as `kSeparator`, so an expected list can be
// compared directly with what is left in the menu after filtering.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    actions.push_back(webkit_context_menu_item_is_separator(entry) ? kSeparator
                                                                  : webkit_context_menu_item_get_stock_action(entry));
  }
  return actions;
}

// One right-click situation. `offered` is the menu as the web view builds it, and `shown` is what
// should remain after filtering, in order.
struct MenuCase {
  const char* where;
  std::vector<WebKitContextMenuAction> offered;
  std::vector<WebKitContextMenuAction> shown;
};

}  // namespace

// The expected lists show more than which actions are kept. Separators next to dropped items go
// too. In the link case, the one kept Copy survives without the separators around it, including
// the doubled pair and the trailing one. In the text-field case, the final separator before
// Inspect Element disappears along with it.
TEST(ContextMenu, KeepsOnlyTheEditingItems) {
  const std::vector<MenuCase> cases = {
      {"the page itself",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {}},
      {"a text field with a misspelt word",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE}},
      {"selected text on a link",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"the logo",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {"a menu the page left empty", {}, {}},
  };
  // Each case gets its own menu, so what one case filters out cannot leak into the next.
  for (const MenuCase& test : cases) {
    WebKitContextMenu* menu = menu_of(test.offered);
    // The return value says whether anything is left to show: true only when the expected list is
    // non-empty, including the page-level and logo menus, which lose every item.
    EXPECT_EQ(keep_editing_items(menu), !test.shown.empty()) << test.where;
    EXPECT_EQ(actions_of(menu), test.shown) << test.where;
    // Releases the menu created by `menu_of` once both checks are done.
    g_object_unref(menu);
  }
}
