// File dialogs asked for on a worker and opened on the main thread, the release of a worker whose
// dialog is still open when the main loop ends, the worker pool and the bridge's messages.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "lib/router.h"
#include "shell/bridge.h"
#include "shell/main_thread_dialogs.h"
#include "shell/worker_pool.h"

using namespace qv::shell;

TEST(MainThreadDialogs, OpensOnTheMainThreadAndHandsTheAnswerToTheWorker) {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  const auto main_thread = std::this_thread::get_id();
  std::thread::id opened_on;
  DialogRequest seen;
  MainThreadFileDialogs dialogs(context, [&](const DialogRequest& request, std::function<void(DialogAnswer)> done) {
    opened_on = std::this_thread::get_id();
    seen = request;
    done(std::filesystem::path("/chosen/Quorvale-Report-2024-06-03.pdf"));
  });
  std::future<DialogAnswer> answer = std::async(std::launch::async, [&] {
    auto chosen = dialogs.save_file("Quorvale-Report-2024-06-03.pdf", {"Schedule", {"pdf"}});
    g_main_loop_quit(loop);
    return chosen;
  });
  g_main_loop_run(loop);
  EXPECT_EQ(answer.get(), std::filesystem::path("/chosen/Quorvale-Report-2024-06-03.pdf"));
  EXPECT_EQ(opened_on, main_thread);
  EXPECT_EQ(seen.kind, DialogRequest::Kind::save);
  EXPECT_EQ(seen.default_name, "Quorvale-Report-2024-06-03.pdf");
  EXPECT_EQ(seen.filter.name, "Schedule");
  EXPECT_EQ(seen.filter.extensions, std::vector<std::string>{"pdf"});
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

TEST(MainThreadDialogs, DialogStillOpenWhenTheLoopEndsAnswersCancelled) {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::atomic<int> opened = 0;
  // Like a dialog the user never closes: `done` is never called.
  MainThreadFileDialogs dialogs(context, [&](const DialogRequest&, std::function<void(DialogAnswer)>) {
    ++opened;
    g_main_loop_quit(loop);
  });
  std::future<DialogAnswer> answer = std::async(std::launch::async, [&] {
    return dialogs.open_file({"Quorvale backup", {"qvbk"}});
  });
  g_main_loop_run(loop);
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  dialogs.close();
  EXPECT_EQ(answer.get(), std::nullopt);
  EXPECT_EQ(opened, 1);
  // Asked after the end: cancelled at once, nothing opened.
  EXPECT_EQ(dialogs.open_file({"Quorvale backup", {"qvbk"}}), std::nullopt);
  while (g_main_context_iteration(context, FALSE)) {
  }
  EXPECT_EQ(opened, 1);
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

TEST(WorkerPool, StopFinishesTheRunningJobAndDropsTheQueued) {
  WorkerPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<int> finished = 0;
  pool.post([&] {
    started.set_value();
    release.get_future().wait();
    ++finished;
  });
  pool.post([&] { finished += 100; });
  started.get_future().wait();
  std::thread stopper([&] { pool.stop(); });
  // Release the running job only once the stop has begun (a refused post says so); a fixed pause
  // could end first on a busy machine and let the queued job run. The probes queue no-op jobs.
  while (pool.post([] {})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release.set_value();
  stopper.join();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(pool.post([] {}));
}

TEST(Bridge, ReadsCallsAndWritesRepliesWithSortedKeys) {
  auto call = read_bridge_call(R"({"id":7,"command":"dispatch","args":{"request":{"op":"load"}}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->command, "dispatch");
  EXPECT_EQ(call->args["request"]["op"], "load");
  EXPECT_FALSE(read_bridge_call(R"({"id":1})").has_value());
  EXPECT_FALSE(read_bridge_call("not json").has_value());
  EXPECT_EQ(bridge_reply(7, qv::Json{{"week", {{"status", "Draft"}}}}), R"({"id":7,"ok":{"week":{"status":"Draft"}}})");
  EXPECT_EQ(bridge_reply(7, qv::Json(nullptr)), R"({"id":7,"ok":null})");
  EXPECT_EQ(bridge_reply(8, std::unexpected(std::string("Unknown native operation"))),
            R"({"error":"Unknown native operation","id":8})");
}

TEST(Bridge, KnowsOnlyTheCommandDispatch) {
  auto folder = std::filesystem::temp_directory_path() / ("qv-bridge-" + std::to_string(getpid()));
  qv::ScriptedFileDialogs dialogs;
  qv::SharedState shared(folder, dialogs);
  EXPECT_EQ(run_bridge_call(shared, {1, "close_window", qv::Json::object()}),
            R"({"error":"Unknown command: close_window","id":1})");
  EXPECT_EQ(run_bridge_call(shared, {2, "dispatch", qv::Json{{"request", 5}}}),
            std::string(R"({"error":")") + qv::kInvalidRequest + R"(","id":2})");
  // An answer is written into the reply as the text of its value.
  EXPECT_EQ(run_bridge_call(shared, {3, "dispatch", qv::Json{{"request", {{"op", "settings_save"}}}}}),
            R"({"error":"Missing name","id":3})");
  EXPECT_EQ(run_bridge_call(shared, {"x", "dispatch", qv::Json{{"request", {{"op", "availability_get"},
                                                                            {"payload", {{"employeeId", "e"}}}}}}}),
            R"({"id":"x","ok":{"exceptions":[],"weekly":[]}})");
  std::filesystem::remove_all(folder);
}
