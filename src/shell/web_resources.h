#pragma once
// What the web view is given for an app:// address, and where it may navigate. Kept free of
// WebKit so it can be tested on its own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_files.h"

namespace qv::shell {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kStartUri = "app://localhost/";

struct WebResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  // Content-Type included: WebKit takes the type from these headers once any are set.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The MIME type the page needs for a file, chosen by its extension.
std::string_view content_type_for(std::string_view path);

// True for addresses of the program's own origin (app://localhost/...).
bool is_app_uri(std::string_view uri);

// The path part of an app:// address ("/" for the origin itself), or "" for any other address.
std::string app_path(std::string_view uri);

// Serves an app:// address from the embedded files: "/" is the page, a known path its decoded
// file, anything else 404. Every answer carries the content security policy.
WebResponse serve_app_request(const EmbeddedWebFiles& files, std::string_view uri);

enum class Navigation {
  allow,            // the program's own page
  open_externally,  // mailto: goes to the desktop's mail program
  refuse,           // everything else
};
Navigation classify_navigation(std::string_view uri);

}  // namespace qv::shell
