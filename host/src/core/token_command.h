#pragma once

#include <string>

#include "core/command.h"

namespace velumo {

inline constexpr std::string_view kTokenCommand = "get_ipc_token";

// The application's one command handler: `get_ipc_token` (exact name, arguments ignored) reads
// the token file at `token_path`; every other name is left unhandled.
CommandHandler make_token_command_handler(std::string token_path);

}  // namespace velumo
