#pragma once
// The application's configuration: names, version, the one window, the page's security policy and
// the embedded web files. Fixed in the program; built once at start-up on the start-up thread.

#include "base/version.h"
#include "shell/embedded_files.h"

#include <string>
#include <string_view>

namespace qv::shell {

inline constexpr std::string_view kProductName = "Quorvale Schedule";
inline constexpr std::string_view kPackageName = "quorvale-schedule";
// Keys the single-instance guard and names the desktop entry and the icon.
inline constexpr std::string_view kApplicationId = "com.quorvale.Schedule";
// Sent with every file the program serves to its web view (the browser tests read this line). The
// page reaches the native side through a script message handler, never a network request, so it
// may connect nowhere: a source such as a local port would let a script in the page reach a server.
inline constexpr std::string_view kContentSecurityPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'none'; script-src 'self'";

struct WindowConfig {
  std::string label = "main";
  std::string title{kProductName};
  std::string start_page = "index.html";
  int width = 1440;
  int height = 900;
  int min_width = 1024;
  int min_height = 680;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
};

struct AppConfig {
  std::string product_name{kProductName};
  std::string version{kProgramVersion};
  std::string package_name{kPackageName};
  std::string identifier{kApplicationId};
  std::string content_security_policy{kContentSecurityPolicy};
  WindowConfig window;
  const EmbeddedWebFiles* web_files = nullptr;
};

// Builds the configuration around the embedded table; throws when the table cannot serve the
// window's start page.
AppConfig create_generated_context(const EmbeddedWebFiles& web_files);

}  // namespace qv::shell
