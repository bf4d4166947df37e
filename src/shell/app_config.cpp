/*
 * Points the configuration at the embedded file table, and throws at once when that table lacks
 * the start page under a leading slash.
 */
#include "shell/app_config.h"

#include <stdexcept>

namespace qv::shell {

AppConfig create_generated_context(const EmbeddedWebFiles& web_files) {
  AppConfig config;
  config.web_files = &web_files;
  if (web_files.find("/" + config.window.start_page) == nullptr) {
    throw std::runtime_error("the embedded web files have no /" + config.window.start_page);
  }
  return config;
}

}  // namespace qv::shell
