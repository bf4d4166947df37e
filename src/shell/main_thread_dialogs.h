#pragma once
// File dialogs for operations that run on worker threads: the dialog itself is opened on the main
// thread (where the toolkit lives) while the worker that asked waits for the answer.

#include <glib.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/file_dialogs.h"

namespace qv::shell {

// Runs `action` on the thread that iterates `context`. Always through an attached source, never
// g_main_context_invoke, which would run it on the calling thread whenever nobody iterates.
void post_to_context(GMainContext* context, std::function<void()> action);

struct DialogRequest {
  enum class Kind { save, open };
  Kind kind = Kind::open;
  std::string default_name;  // save only
  FileFilter filter;
};
using DialogAnswer = std::optional<std::filesystem::path>;

// Opens the dialog on the main thread and later calls `done` once, on the main thread, with the
// chosen path or nullopt for a cancel.
using DialogOpener = std::function<void(const DialogRequest&, std::function<void(DialogAnswer)> done)>;

class MainThreadFileDialogs final : public FileDialogs {
 public:
  // `main_context` is the context the main loop runs (nullptr: the default one).
  MainThreadFileDialogs(GMainContext* main_context, DialogOpener opener);

  std::optional<std::filesystem::path> save_file(const std::string& default_name, const FileFilter& filter) override;
  std::optional<std::filesystem::path> open_file(const FileFilter& filter) override;

  // The main loop has ended: every dialog still waiting is answered as cancelled, and so is any
  // asked for later; otherwise a dialog left open would keep its worker waiting forever.
  void close();

 private:
  struct Pending;
  DialogAnswer ask(DialogRequest request);
  void answer(const std::shared_ptr<Pending>& pending, DialogAnswer answer);

  GMainContext* main_context_;
  DialogOpener opener_;
  std::mutex mutex_;
  bool closed_ = false;
  std::set<std::shared_ptr<Pending>> pending_;
};

}  // namespace qv::shell
