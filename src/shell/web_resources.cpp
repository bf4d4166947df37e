/*
 * Answers the web view's requests for the program's own origin from the embedded files, and sorts
 * every other address into allowed, opened elsewhere or refused. is_app_uri matches the origin
 * without regard to ASCII case and requires it to end at a path, query or fragment. app_path
 * removes the query and fragment from what follows. serve_app_request maps "/" to the page,
 * decodes a found file, and gives every answer, error or not, its type and policy headers.
 */
#include "shell/web_resources.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "shell/app_config.h"

namespace qv::shell {
namespace {

// The length check comes first, so a text shorter than the head fails before substr. Only the
// head's length is compared, so "MAILTO:x" matches "mailto:".
bool starts_with_ignoring_case(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && equal_ignoring_ascii_case(text.substr(0, head.size()), head);
}

WebResponse with_headers(WebResponse response) {
  // Any headers already given are replaced by exactly these two.
  response.headers = {{"Content-Type", response.content_type},
                      {"Content-Security-Policy", std::string(kContentSecurityPolicy)}};
  return response;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
  }};
  // The match is case-sensitive, so "logo.PNG" falls through to application/octet-stream.
  for (const auto& [extension, type] : kTypes) {
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) return type;
  }
  return "application/octet-stream";
}

bool is_app_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  // "app://localhost.evil/" and "app://localhost:8080/" are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string app_path(std::string_view uri) {
  if (!is_app_uri(uri)) return {};
  std::string_view rest = uri.substr(kAppOrigin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

WebResponse serve_app_request(const EmbeddedWebFiles& files, std::string_view uri) {
  std::string path = app_path(uri);
  if (path == "/") path = "/index.html";
  // An address of another origin gives an empty path and is answered 404 without a lookup.
  const EmbeddedFile* file = path.empty() ? nullptr : files.find(path);
  if (file != nullptr) {
    if (auto body = decode_embedded_file(files, *file)) {
      return with_headers({200, std::string(content_type_for(path)), std::move(*body), {}});
    }
    return with_headers({500, "text/plain; charset=utf-8", "Damaged embedded file", {}});
  }
  return with_headers({404, "text/plain; charset=utf-8", "Not found", {}});
}

Navigation classify_navigation(std::string_view uri) {
  if (is_app_uri(uri)) return Navigation::allow;
  if (starts_with_ignoring_case(uri, "mailto:")) return Navigation::open_externally;
  return Navigation::refuse;
}

}  // namespace qv::shell
