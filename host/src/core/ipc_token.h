#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velumo {

// The answer of `get_ipc_token`: the token, or one of the two error texts.
struct TokenResult {
  bool ok = false;
  std::string text;
};

// The largest token file read: the 64-digit token with white space around it, and room to spare
// for a writer that pads the file. Anything longer is refused rather than read whole, which
// would hold up the window.
inline constexpr std::size_t kTokenFileLimit = 64 * 1024;

// Reads the agent's token file afresh on every call (no cache: the agent may rewrite it).
// Only a regular file of at most kTokenFileLimit bytes is read, and opening it never waits (a
// FIFO or a device at the path is refused). The token is never part of an error text.
TokenResult read_ipc_token(const std::string& path);

// Helpers of the token rules, exposed for the tests and the fuzz target.
bool is_valid_utf8(std::string_view text);
std::string_view trim_unicode_whitespace(std::string_view utf8);
bool is_token_form(std::string_view text);

}  // namespace velumo
