#include "core/bridge_message.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

constexpr std::string_view kApp = "velumo://localhost";

TEST(BridgeMessage, DecodesCallsOfTheApplicationsOwnOrigin) {
  const struct {
    const char* message;
    const char* command;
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
      {R"({"command":"get_ipc_token"})", "http://127.0.0.1:19480",
       "Command get_ipc_token not allowed on origin http://127.0.0.1:19480"},
      {R"({"command":"get_ipc_token"})", "velumo://localhost:8080",
       "Command get_ipc_token not allowed on origin velumo://localhost:8080"},
      {R"({"command":"get_ipc_token"})", "", "Command get_ipc_token not allowed on origin "},
      {"{", "http://127.0.0.1:19480", "Malformed bridge message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " from " + std::string(c.origin));
    const auto decoded = decode_bridge_message(c.message, c.origin, kApp);
    ASSERT_TRUE(std::holds_alternative<InvokeReply>(decoded));
    EXPECT_FALSE(std::get<InvokeReply>(decoded).ok);
    EXPECT_EQ(std::get<InvokeReply>(decoded).value, c.refusal);
  }
}

TEST(BridgeMessage, RepliesAreJsonTheWebViewCanAlwaysRead) {
  EXPECT_EQ(encode_bridge_reply(InvokeReply::resolve("abc")), R"({"ok":true,"value":"abc"})");
  EXPECT_EQ(encode_bridge_reply(InvokeReply::reject("Command x not found")),
            R"({"ok":false,"value":"Command x not found"})");
  // A text with bytes that are not UTF-8 (a path from the file system, say) still makes JSON.
  const auto reply = nlohmann::json::parse(
      encode_bridge_reply(InvokeReply::reject("Cannot read token file /tmp/\xff\xfe: x")));
  EXPECT_EQ(reply["value"], "Cannot read token file /tmp/\xEF\xBF\xBD\xEF\xBF\xBD: x");
}

}  // namespace
}  // namespace velumo
