#pragma once
// The web view's context menu. The page is an application, not a document to browse: a reload or
// a step back would throw away what the manager is doing, and links, images and frames have no
// business opening elsewhere. Only the editing items stay.

#include <webkit/webkit.h>

namespace qv::shell {

// True for the items kept: cut, copy, paste (also as plain text), delete, select all, the spelling
// suggestions and commands, input methods, Unicode control characters and emoji.
bool is_editing_action(WebKitContextMenuAction action);

// Removes every other item from `menu`, and the separators left at either end or doubled. Returns
// false when nothing is left, so the caller shows no menu at all.
bool keep_editing_items(WebKitContextMenu* menu);

}  // namespace qv::shell
