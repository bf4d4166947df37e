/*
 * Holds the two injected scripts, and turns the channel's JSON text into a call and the answer
 * back into reply text. The page script numbers each invoke, keeps its promise in a map and fires
 * a call event. The channel script posts that event's text to the handler and fires a reply event
 * with the answer. Natively, read_bridge_call parses the message and run_bridge_call runs it. The
 * reply writers then frame either the ok value or an error around the echoed id.
 */
#include "shell/bridge.h"

#include "lib/router.h"

namespace qv::shell {

// A reply that is not JSON, or whose id has no pending call, is dropped. Any reply with an error
// key rejects, even a null error.
const char* const kBridgePageScript = R"JS((() => {
  const pending = new Map();
  let next = 0;
  document.addEventListener("quorvale-bridge-reply", (event) => {
    if (typeof event.detail !== "string") return;
    let reply;
    try { reply = JSON.parse(event.detail); } catch { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (Object.prototype.hasOwnProperty.call(reply, "error")) call.reject(reply.error);
    else call.resolve(reply.ok);
  });
  const invoke = (command, args) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    let detail;
    try { detail = JSON.stringify({ id, command, args: args === undefined ? {} : args }); }
    catch (error) { pending.delete(id); reject(String(error)); return; }
    document.dispatchEvent(new CustomEvent("quorvale-bridge-call", { detail }));
  });
  Object.defineProperty(window, "__QUORVALE_SHELL__", { value: Object.freeze({ invoke }), enumerable: false });
})();)JS";

// A rejected post still answers. The id is read back from the call text so the page can settle the
// right promise, or it stays null when that text is unreadable.
const char* const kBridgeChannelScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.dispatch;
  document.addEventListener("quorvale-bridge-call", (event) => {
    if (typeof event.detail !== "string") return;
    const answer = (text) => document.dispatchEvent(new CustomEvent("quorvale-bridge-reply", { detail: text }));
    channel.postMessage(event.detail).then(answer, (error) => {
      let id = null;
      try { id = JSON.parse(event.detail).id; } catch {}
      answer(JSON.stringify({ id, error: String(error && error.message ? error.message : error) }));
    });
  });
})();)JS";

std::optional<BridgeCall> read_bridge_call(std::string_view message) {
  auto parsed = parse_json(message);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto command = text_key(*parsed, "command");
  if (!command) return std::nullopt;
  // Moved out, not copied: a copy recurses as deep as the message nests.
  auto take = [&parsed](const char* key) {
    auto found = parsed->find(key);
    return found == parsed->end() ? Json(nullptr) : std::move(*found);
  };
  std::string name(*command);
  // A missing id or args becomes JSON null rather than failing the read.
  Json id = take("id");
  return BridgeCall{std::move(id), std::move(name), take("args")};
}

namespace {
std::string error_reply(const Json& id, const std::string& error) { return dump_json(Json{{"id", id}, {"error", error}}); }
// Left open on purpose: the caller appends the ok value and the closing brace.
std::string reply_start(const Json& id) { return "{\"id\":" + dump_json(id) + ",\"ok\":"; }
}  // namespace

std::string bridge_reply(const Json& id, const Result& result) {
  if (!result) return error_reply(id, result.error());
  return reply_start(id) + dump_json(*result) + "}";
}

std::string run_bridge_call(SharedState& shared, const BridgeCall& call) {
  if (call.command != "dispatch") return error_reply(call.id, "Unknown command: " + call.command);
  // {"id", "ok"} written around the answer's own text: the answer, a whole week at times, is
  // neither copied nor put into a second tree.
  std::string reply = reply_start(call.id);
  // The answer is appended to reply. On failure the partial text is discarded and an error reply
  // is built instead.
  auto answered = dispatch_command_text(shared, call.args, reply);
  if (!answered) return error_reply(call.id, answered.error());
  reply += '}';
  return reply;
}

}  // namespace qv::shell
