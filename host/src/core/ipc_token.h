#pragma once

#include <string>
#include <string_view>

namespace velumo {

// The answer of `get_ipc_token`: the token, or one of the two error texts.
struct TokenResult {
  bool ok = false;
  std::string text;
};

// Reads the agent's token file afresh on every call (no cache: the agent may rewrite it).
// The token is never part of an error text.
TokenResult read_ipc_token(const std::string& path);

// Helpers of the token rules, exposed for the tests and the fuzz target.
bool is_valid_utf8(std::string_view text);
std::string_view trim_unicode_whitespace(std::string_view utf8);
bool is_token_form(std::string_view text);

}  // namespace velumo
