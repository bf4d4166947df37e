#pragma once
// The page's side of `dispatch`: the scripts the shell puts into its web view, and the messages
// that pass between them and the native side.
//
// The page calls window.__QUORVALE_SHELL__.invoke(command, args). That function lives in the page's
// own script world and hands the call, as JSON text in a DOM event, to a second script in an
// isolated world of the top frame; only that world can post to the native message handler. So
// frames and scripts of other origins, which never get the isolated script, cannot reach it.

#include <optional>
#include <string>
#include <string_view>

#include "db/json_args.h"
#include "lib/shared_state.h"

namespace qv::shell {

inline constexpr const char* kBridgeWorld = "quorvale-bridge";
inline constexpr const char* kBridgeHandler = "dispatch";

// Runs in the page's world: defines the global invoke function.
extern const char* const kBridgePageScript;
// Runs in the isolated world: forwards calls to the message handler and answers back.
extern const char* const kBridgeChannelScript;

struct BridgeCall {
  Json id;  // echoed in the reply so the page can match it
  std::string command;
  Json args;
};

// {"id", "command", "args"} as the channel script sends it; nullopt for anything else.
std::optional<BridgeCall> read_bridge_call(std::string_view message);

// The reply text: {"id", "ok": value} or {"id", "error": text}.
std::string bridge_reply(const Json& id, const Result& result);

// Runs one call on the calling (worker) thread: the command `dispatch` under the state lock; any
// other command answers the shell's own error. Answers the reply text, the answer written into it
// as text once.
std::string run_bridge_call(SharedState& shared, const BridgeCall& call);

}  // namespace qv::shell
