/*
 * Turns a token path into a command handler that keeps its own copy of the path and calls
 * read_ipc_token again for each request.
 */
#include "core/token_command.h"

#include "core/ipc_token.h"

namespace velumo {

CommandHandler make_token_command_handler(std::string token_path) {
  return [path = std::move(token_path)](std::string_view command,
                                        const nlohmann::json&) -> std::optional<InvokeReply> {
    // An empty optional means "not mine", which differs from a rejection.
    if (command != kTokenCommand) return std::nullopt;
    auto result = read_ipc_token(path);
    return result.ok ? InvokeReply::resolve(std::move(result.text))
                     : InvokeReply::reject(std::move(result.text));
  };
}

}  // namespace velumo
