/*
 * Runs whole message texts through the decoder and checks which alternative of the variant comes
 * back: a BridgeCall, or an InvokeReply with its exact refusal text. One table holds messages that
 * must decode, another those that must be refused, and a third test builds messages that sit on a
 * limit or just past it, which also fixes the order of the checks. The last test goes the other
 * way, from a reply to the JSON text that the page receives.
 */
#include "core/bridge_message.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

// Passed as both caller and page origin wherever a message is meant to get past the origin check.
constexpr std::string_view kApp = "velumo://localhost";

TEST(BridgeMessage, DecodesCallsOfTheApplicationsOwnOrigin) {
  const struct {
    const char* message;
    const char* command;
    // Tells absent args from null ones: a message without the member decodes to an empty object,
    // while an explicit null stays null, because the decoder asks whether the member exists and
    // not what it holds.
    nlohmann::json args;
  } cases[] = {
      {R"({"command":"get_ipc_token","args":{"a":[1,2]}})", "get_ipc_token", {{"a", {1, 2}}}},
      {R"({"command":"get_ipc_token"})", "get_ipc_token", nlohmann::json::object()},
      {R"({"command":"plugin:updater|check","args":null})", "plugin:updater|check", nullptr},
      {R"({"command":"","args":"text","extra":1})", "", "text"},
      {"  {\"command\":\"x\"}\n", "x", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto decoded = decode_bridge_message(c.message, kApp, kApp);
    // An ASSERT, because std::get below would throw if the message had been refused.
    ASSERT_TRUE(std::holds_alternative<BridgeCall>(decoded));
    EXPECT_EQ(std::get<BridgeCall>(decoded).command, c.command);
    EXPECT_EQ(std::get<BridgeCall>(decoded).args, c.args);
  }
}

TEST(BridgeMessage, RefusesMalformedMessagesAndOtherOrigins) {
  const struct {
    std::string_view message;
    std::string_view origin;
    const char* refusal;
  } cases[] = {
      {"", kApp, "Malformed bridge message"},
      {"{", kApp, "Malformed bridge message"},
      {"[\"get_ipc_token\"]", kApp, "Malformed bridge message"},
      {R"("get_ipc_token")", kApp, "Malformed bridge message"},
      {R"({"args":{}})", kApp, "Malformed bridge message"},
      {R"({"command":7})", kApp, "Malformed bridge message"},
      {R"({"command":null})", kApp, "Malformed bridge message"},
      {R"({"command":"get_ipc_token"} trailing)", kApp, "Malformed bridge message"},
      // Another origin is refused before its message is read at all.
      {R"({"command":"get_ipc_token"})", "http://127.0.0.1:19480",
       "Commands not allowed on origin http://127.0.0.1:19480"},
      {R"({"command":"get_ipc_token"})", "velumo://localhost:8080",
       "Commands not allowed on origin velumo://localhost:8080"},
      {R"({"command":"get_ipc_token"})", "", "Commands not allowed on origin "},
      {"{", "http://127.0.0.1:19480", "Commands not allowed on origin http://127.0.0.1:19480"},
  };
  // The row with "{" from a foreign origin shows the order of the checks: the same text from kApp
  // is malformed, but here the origin's refusal must win.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " from " + std::string(c.origin));
    const auto decoded = decode_bridge_message(c.message, c.origin, kApp);
    ASSERT_TRUE(std::holds_alternative<InvokeReply>(decoded));
    EXPECT_FALSE(std::get<InvokeReply>(decoded).ok);
    EXPECT_EQ(std::get<InvokeReply>(decoded).value, c.refusal);
  }
}

// Wraps `inner` in `depth` arrays, so nested(2) gives [[1]].
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(BridgeMessage, SizeAndDepthAreLimitedBeforeParsing) {
  const auto call = [](const std::string& args) {
    return R"({"command":"get_ipc_token","args":)" + args + "}";
  };
  // The call's own object is one level, so args may nest one less than the limit.
  const std::string deepest = call(nested(kBridgeDepthLimit - 1));
  // The envelope with an empty string as args takes 37 bytes, so the padding is 65536 - 37 = 65499
  // characters and `largest` lands exactly on the limit, which is still accepted.
  const std::string padding(kBridgeMessageLimit - call(R"("")").size(), 'x');
  const std::string largest = call('"' + padding + '"');
  ASSERT_EQ(largest.size(), kBridgeMessageLimit);
  // In the third message the scan must skip the escaped quote and then take the two backslashes as
  // one complete escape, so that the quote after them really closes the string. Losing track there
  // would count the brackets and refuse the call.
  for (const auto& accepted : {deepest, largest,
                               // Brackets inside strings, escaped quotes among them, do not nest.
                               call('"' + std::string(1000, '[') + R"(\"{{{{\\)" + '"')}) {
    // Cuts the trace to 60 characters, since these messages run up to 64 KiB.
    SCOPED_TRACE(accepted.substr(0, 60));
    const auto decoded = decode_bridge_message(accepted, kApp, kApp);
    ASSERT_TRUE(std::holds_alternative<BridgeCall>(decoded));
    EXPECT_EQ(std::get<BridgeCall>(decoded).command, "get_ipc_token");
  }

  // The first two rows both reach depth 33: the call's object plus 32 arrays, or two objects plus
  // 31 arrays. The 30000 arrays take 60001 bytes and so pass the size check, as do exactly 65536
  // brackets; depth refuses them. One byte more, and size answers first.
  const std::pair<std::string, const char*> refused[] = {
      {call(nested(kBridgeDepthLimit)), "Bridge message nested too deeply"},
      {call(R"({"a":)" + nested(kBridgeDepthLimit - 1) + "}"), "Bridge message nested too deeply"},
      {nested(30000), "Bridge message nested too deeply"},
      {std::string(kBridgeMessageLimit, '['), "Bridge message nested too deeply"},
      {call('"' + padding + "x\""), "Bridge message too large"},
      {std::string(kBridgeMessageLimit + 1, ' '), "Bridge message too large"},
  };
  for (const auto& [message, refusal] : refused) {
    SCOPED_TRACE(message.substr(0, 60));
    const auto decoded = decode_bridge_message(message, kApp, kApp);
    ASSERT_TRUE(std::holds_alternative<InvokeReply>(decoded));
    EXPECT_EQ(std::get<InvokeReply>(decoded).value, refusal);
  }
}

TEST(BridgeMessage, RepliesAreJsonTheWebViewCanAlwaysRead) {
  // The texts can be compared literally because nlohmann::json keeps object members sorted by key,
  // which puts "ok" before "value".
  EXPECT_EQ(encode_bridge_reply(InvokeReply::resolve("abc")), R"({"ok":true,"value":"abc"})");
  EXPECT_EQ(encode_bridge_reply(InvokeReply::reject("Command x not found")),
            R"({"ok":false,"value":"Command x not found"})");
  // A text with bytes that are not UTF-8 (a path from the file system, say) still makes JSON.
  const auto reply = nlohmann::json::parse(
      encode_bridge_reply(InvokeReply::reject("Cannot read token file /tmp/\xff\xfe: x")));
  // Each of the two bad bytes becomes its own U+FFFD, written here as EF BF BD, and the text
  // around them survives.
  EXPECT_EQ(reply["value"], "Cannot read token file /tmp/\xEF\xBF\xBD\xEF\xBF\xBD: x");
}

}  // namespace
}  // namespace velumo
