/*
 * Creates the agent's access token, compares a presented one with it, and keeps it in a file.
 * make_token returns 64 hex digits; write_token_file stores them with a trailing line feed, and
 * remove_token_file_if_ours compares the whole file with that same form, so the two must agree on
 * the line feed. Nothing is remembered between calls: the caller holds the token and passes it in.
 */
#include "token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "atomic_file.h"

namespace velumo::sim {

std::string make_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked for, so the loop goes on behind what it has:
    // after 20 of 32 bytes it asks for 12 more.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot read random bytes");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (const unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes "a7".
    token += kHex[b >> 4];
    token += kHex[b & 0x0f];
  }
  return token;
}

bool tokens_equal(std::string_view expected, std::string_view given) {
  // Walk the expected length whatever the given one is; a length mismatch is folded into the
  // result instead of returning early.
  unsigned char diff = expected.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Past the end of a shorter input a zero stands in, so nothing is read out of bounds.
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(expected[i]) ^ g));
  }
  volatile unsigned char result = diff;
  return result == 0;
}

void write_token_file(const std::filesystem::path& path, const std::string& token) {
  write_file_atomically(path, token + "\n", 0600);
}

void remove_token_file_if_ours(const std::filesystem::path& path, const std::string& token) {
  // A missing or unreadable file reads as empty text, which never equals a token plus line feed,
  // so nothing is removed.
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content == token + "\n") {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

}  // namespace velumo::sim
