#include "core/download_name.h"

namespace velumo {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    name += c;
  }
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "download";
  if (name.size() > kMaxDownloadNameBytes) {
    // Cut at a character boundary: half a character would make the name invalid UTF-8, which
    // file managers show as garbage. No character has more than three continuation bytes.
    std::size_t cut = kMaxDownloadNameBytes;
    for (int back = 0; back < 3 && is_continuation(name[cut]); ++back) --cut;
    name.resize(cut);
    while (name.back() == ' ') name.pop_back();
  }
  return name;
}

std::string numbered_download_name(std::string_view name, int counter) {
  if (counter <= 0) return std::string(name);
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  // "archive.tar.gz" keeps ".tar.gz" together.
  if (dot != name.size()) {
    const auto before = name.substr(0, dot);
    const auto inner = before.rfind('.');
    if (inner != std::string_view::npos && inner > 0 && dot - inner <= 4 &&
        name.substr(inner, dot - inner) == ".tar") {
      dot = inner;
    }
  }
  return std::string(name.substr(0, dot)) + " (" + std::to_string(counter) + ")" +
         std::string(name.substr(dot));
}

}  // namespace velumo
