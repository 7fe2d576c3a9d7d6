#include "core/ipc_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace velumo {

namespace {

constexpr std::string_view kUtf8Error = "stream did not contain valid UTF-8";
constexpr std::string_view kNotRegular = "Not a regular file";

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `pos` of valid UTF-8; returns its length in bytes.
std::size_t decode_at(std::string_view s, std::size_t pos, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (pos + len > s.size()) {  // cut short: callers pass valid UTF-8, but never read past the end
    out = 0xFFFD;
    return 1;
  }
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i)
    c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  out = c;
  return len;
}

std::string read_error(const std::string& path, std::string_view description) {
  return "Cannot read token file " + path + ": " + std::string(description);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;  // no overlong forms
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (n - i < len) return false;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < lo || b1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

std::string_view trim_unicode_whitespace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t c;
    const std::size_t len = decode_at(s, begin, c);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    decode_at(s, start, c);
    if (!is_white_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool is_token_form(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

TokenResult read_ipc_token(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return {false, read_error(path, std::system_category().message(errno))};
  }
  struct ::stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return {false, read_error(path, std::system_category().message(err))};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder keeps the system's own wording; FIFOs, sockets and devices get one text.
    return {false, read_error(path, S_ISDIR(info.st_mode) ? std::system_category().message(EISDIR)
                                                          : std::string(kNotRegular))};
  }
  // One byte beyond the limit tells a file that is too long from one that just fits.
  std::string content(kTokenFileLimit + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      return {false, read_error(path, std::system_category().message(err))};
    }
  }
  ::close(fd);
  content.resize(filled);
  if (content.size() > kTokenFileLimit) {
    return {false, read_error(path, std::system_category().message(EFBIG))};
  }

  if (!is_valid_utf8(content)) return {false, read_error(path, kUtf8Error)};
  const std::string_view token = trim_unicode_whitespace(content);
  if (!is_token_form(token)) {
    return {false, "Token file at " + path + " has unexpected format (expected 64 hex chars)"};
  }
  return {true, std::string(token)};
}

}  // namespace velumo
