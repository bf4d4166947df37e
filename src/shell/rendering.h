#pragma once
// How the window paints: the toolkit's renderer and the web view's settings, shared by the program
// and the benchmark windows that measure against it.
#include <webkit/webkit.h>

#include <vector>

namespace qv::shell {

// Sets the renderer variables the toolkit and WebKit read when they start, unless the environment
// names them already. Call before the toolkit starts and before any other thread runs.
void choose_rendering();

// Once the toolkit has started: without a GPU, scroll bars that stay where they are instead of
// overlay ones that fade in and out.
void choose_scroll_bars();

// The variables choose_rendering added, for programs started from this one to go without.
const std::vector<const char*>& rendering_variables();

// The web view's settings for the program's one local page.
WebKitSettings* create_web_settings();

}  // namespace qv::shell
