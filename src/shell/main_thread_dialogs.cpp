/*
 * Lets worker threads show file dialogs: ask posts the request to the main context, where opener_
 * shows the dialog, and blocks on the request's condition variable until answer or close marks it
 * answered. mutex_ guards both pending_, the requests still waiting, and closed_. After close,
 * every waiting ask returns nullopt, and so does every later one, without posting anything.
 */
#include "shell/main_thread_dialogs.h"

namespace qv::shell {

// The idle source owns a heap copy of `action` and deletes it through the destroy notify once the
// source is gone. G_SOURCE_REMOVE makes it run once. g_source_unref only drops this function's
// reference; the attached context keeps its own.
void post_to_context(GMainContext* context, std::function<void()> action) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(action)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

struct MainThreadFileDialogs::Pending {
  DialogRequest request;
  bool answered = false;
  DialogAnswer answer;
  std::condition_variable ready;
};

MainThreadFileDialogs::MainThreadFileDialogs(GMainContext* main_context, DialogOpener opener)
    : main_context_(main_context != nullptr ? main_context : g_main_context_default()), opener_(std::move(opener)) {}

std::optional<std::filesystem::path> MainThreadFileDialogs::save_file(const std::string& default_name,
                                                                      const FileFilter& filter) {
  return ask({DialogRequest::Kind::save, default_name, filter});
}

std::optional<std::filesystem::path> MainThreadFileDialogs::open_file(const FileFilter& filter) {
  return ask({DialogRequest::Kind::open, {}, filter});
}

// Only the first answer counts. A `done` that comes after close, or a second call, finds answered
// set and is ignored.
void MainThreadFileDialogs::answer(const std::shared_ptr<Pending>& pending, DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  if (pending->answered) return;
  pending->answered = true;
  pending->answer = std::move(answer);
  pending_.erase(pending);
  pending->ready.notify_all();
}

DialogAnswer MainThreadFileDialogs::ask(DialogRequest request) {
  auto pending = std::make_shared<Pending>();
  pending->request = std::move(request);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    pending_.insert(pending);
  }
  post_to_context(main_context_, [this, pending] {
    {
      std::lock_guard lock(mutex_);
      if (pending->answered) return;  // cancelled before the main loop got to it
    }
    opener_(pending->request, [this, pending](DialogAnswer chosen) { answer(pending, std::move(chosen)); });
  });

  std::unique_lock lock(mutex_);
  // The predicate covers an answer that comes before this wait starts, as well as spurious
  // wakeups.
  pending->ready.wait(lock, [&] { return pending->answered; });
  return pending->answer;
}

void MainThreadFileDialogs::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // Each waiting ask wakes and returns nullopt. The opener's later `done` for these requests
  // returns early in answer.
  for (const auto& pending : pending_) {
    pending->answered = true;
    pending->answer = std::nullopt;
    pending->ready.notify_all();
  }
  pending_.clear();
}

}  // namespace qv::shell
