#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velumo::sim {

// A fresh token: 32 bytes from the operating system's random source as 64 lower-case hex
// digits. Throws std::system_error when the random source fails (never falls back to a
// weaker one).
std::string make_token();

// Compares in time that depends only on the length of `expected`, so a caller cannot learn
// the token one character at a time from response times.
bool tokens_equal(std::string_view expected, std::string_view given);

// Writes the token and a line feed atomically, readable and writable by the owner only.
void write_token_file(const std::filesystem::path& path, const std::string& token);

// Removes the token file if it still holds `token` (another agent may have been started with
// the same file since); quietly leaves it otherwise.
void remove_token_file_if_ours(const std::filesystem::path& path, const std::string& token);

}  // namespace velumo::sim
