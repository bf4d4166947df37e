/*
 * Trims a web view context menu to its editing items by walking it from the end. It tracks whether
 * a separator, or the end of the menu, follows the current item. Other items go, and so does every
 * separator with nothing kept after it. A separator left in first place is removed afterwards.
 */
#include "shell/context_menu.h"

namespace qv::shell {

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return true;
    default:
      return false;
  }
}

bool keep_editing_items(WebKitContextMenu* menu) {
  // Walks from the end so removing an item leaves the positions still to visit unchanged.
  bool separator_follows = true;  // the end of the menu counts as one
  // The test comes before the decrement, so an empty menu skips the loop, and the last position
  // visited is 0.
  for (guint position = webkit_context_menu_get_n_items(menu); position-- > 0;) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
    if (webkit_context_menu_item_is_separator(item)) {
      // For example, with [Copy, separator, Reload]: Reload goes first, then the separator, since
      // only the end follows it. Copy stays.
      if (separator_follows) {
        webkit_context_menu_remove(menu, item);
      } else {
        separator_follows = true;
      }
    } else if (is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
      separator_follows = false;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  // The backward walk can leave a separator first. For example, [Reload, separator, Copy] becomes
  // [separator, Copy].
  if (webkit_context_menu_get_n_items(menu) > 0) {
    WebKitContextMenuItem* first = webkit_context_menu_get_item_at_position(menu, 0);
    if (webkit_context_menu_item_is_separator(first)) webkit_context_menu_remove(menu, first);
  }
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace qv::shell
