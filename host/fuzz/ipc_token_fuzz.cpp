// Fuzzes the token file rules with arbitrary file contents, through the real reading path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ipc_token.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (velumo::is_valid_utf8(input)) {
    const auto trimmed = velumo::trim_unicode_whitespace(input);
    // A slice of the input, and trimming again changes nothing.
    require(trimmed.data() >= input.data() &&
            trimmed.data() + trimmed.size() <= input.data() + input.size());
    require(velumo::trim_unicode_whitespace(trimmed) == trimmed);
  }

  static const int fd = memfd_create("ipc.token", 0);
  require(fd >= 0);
  // One memory file serves every run, so it is emptied first; a short input after a longer one
  // would otherwise keep the old tail.
  require(ftruncate(fd, 0) == 0);
  require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  // Opening this path gives a reader its own file offset starting at 0, and pwrite above leaves
  // the shared descriptor's offset alone.
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const auto result = velumo::read_ipc_token(path);
  if (result.ok) {
    require(velumo::is_token_form(result.text));
    // The token must occur in the input as one unbroken run, so a reader that altered its bytes
    // aborts here.
    require(input.find(result.text) != std::string_view::npos);
  } else {
    require(result.text.starts_with("Cannot read token file " + path + ": ") ||
            result.text == "Token file at " + path +
                               " has unexpected format (expected 64 hex chars)");
  }
  return 0;
}
