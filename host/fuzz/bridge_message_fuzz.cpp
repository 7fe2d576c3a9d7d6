// Fuzzes the bridge's message decoding, command admission and reply encoding with arbitrary
// messages: the first byte picks the calling document's origin, the rest is the message text.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge_message.h"
#include "core/command_admission.h"
#include "core/desktop_notification.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The reply must reach the page as JSON whatever it carries. Checked with the parser's
// validator and the encoder's fixed key order, not by building the document again: a parse per
// reply doubled the time of every run.
std::string encode_checked(const velumo::InvokeReply& reply) {
  auto text = velumo::encode_bridge_reply(reply);
  require(text.starts_with(reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)") &&
          nlohmann::json::accept(text));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kApp = "velumo://localhost";
  static constexpr std::string_view kOrigins[] = {kApp, "http://127.0.0.1:19480", "",
                                                  "velumo://localhost:1"};
  if (size == 0) return 0;
  const std::string_view origin = kOrigins[data[0] % std::size(kOrigins)];
  const std::string_view message(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto decoded = velumo::decode_bridge_message(message, origin, kApp);
  if (origin != kApp) {
    // Refused unread.
    const auto* refusal = std::get_if<velumo::InvokeReply>(&decoded);
    require(refusal != nullptr && !refusal->ok &&
            refusal->value == "Commands not allowed on origin " + std::string(origin));
    encode_checked(*refusal);
    return 0;
  }
  if (const auto* refusal = std::get_if<velumo::InvokeReply>(&decoded)) {
    require(!refusal->ok);
    if (message.size() > velumo::kBridgeMessageLimit) {
      require(refusal->value == "Bridge message too large");
    } else if (refusal->value == "Malformed bridge message") {
      const auto parsed = nlohmann::json::parse(message, nullptr, false);
      require(!parsed.is_object() || !parsed.contains("command") ||
              !parsed["command"].is_string());
    } else {
      require(refusal->value == "Bridge message nested too deeply");
    }
    encode_checked(*refusal);
    return 0;
  }

  const auto& call = std::get<velumo::BridgeCall>(decoded);
  require(message.size() <= velumo::kBridgeMessageLimit);
  const auto parsed = nlohmann::json::parse(message);  // throws (and fails) if it does not parse
  require(parsed.at("command") == call.command &&
          call.args == (parsed.contains("args") ? parsed["args"] : nlohmann::json::object()));

  // Admission with the product's empty grants: plugin commands are refused, the token and the
  // notification are answered, anything else is not found.
  static const velumo::ResolvedGrants no_grants;
  static const velumo::Plugin plugins[] = {{"updater", {"check"}, nullptr, nullptr}};
  static const velumo::CommandHandler handler = [](std::string_view command,
                                                   const nlohmann::json&)
      -> std::optional<velumo::InvokeReply> {
    if (command != "get_ipc_token") return std::nullopt;
    return velumo::InvokeReply::resolve(std::string(64, 'a'));
  };
  static std::optional<velumo::DesktopNotification> shown;
  static const velumo::NotificationSink sink = [](const velumo::DesktopNotification& n) {
    shown = n;
    return true;
  };
  shown.reset();
  const auto reply =
      velumo::admit_command(no_grants, plugins, handler, "main", call.command, call.args, sink);
  const auto text = encode_checked(reply);
  if (call.command == "get_ipc_token") {
    require(reply.ok && text == R"({"ok":true,"value":")" + std::string(64, 'a') + R"("})");
  } else if (call.command == velumo::kNotifyCommand) {
    // Shown only when its arguments are sound, and then exactly as the page sent it.
    if (reply.ok) {
      require(text == R"({"ok":true,"value":true})" && shown && shown->window == "main" &&
              !shown->id.empty() && call.args.at("title") == shown->title);
    } else {
      require(!shown && reply.value.is_string() &&
              reply.value.get_ref<const std::string&>().starts_with("show_notification: "));
    }
  } else if (call.command.starts_with("plugin:") && call.command.find('|') != std::string::npos) {
    require(!reply.ok && reply.value == "Command " + call.command + " not allowed by ACL");
  } else {
    require(!reply.ok && reply.value == "Command " + call.command + " not found");
  }
  // Arguments of any shape can be sent back.
  encode_checked(velumo::InvokeReply::resolve(call.args));
  return 0;
}
